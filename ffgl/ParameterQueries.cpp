// Codes that describe the parameter list. They are answered by the GL-free prototype, or by the
// host's instance where it names a live one (both declare the same list). The display name is an
// instance call: it needs a live instance, as every other call on an instance does.
#include "ffgl/EntryHandlers.h"
#include "ffgl/InstanceTable.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ffgl {
namespace {

const ParameterSet* describingParameters(FFInstanceID instance) {
    InstanceTable& table = InstanceTable::process();
    if (PluginInstance* live = table.find(instance)) return &live->parameters();
    PluginInstance* prototype = table.prototype();
    return prototype ? &prototype->parameters() : nullptr;
}

// Copies text into a host buffer: at most maxToWrite characters, and a terminating NUL only where
// the buffer has room for it.
bool copyToHostBuffer(const std::string& text, GetStringStruct* request) {
    if (request == nullptr || request->stringBuffer.maxToWrite == 0) return false;
    char* buffer = request->stringBuffer.address;
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    if (address < 0x10000) return false;
    const size_t room = request->stringBuffer.maxToWrite;
    const size_t count = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), count);
    if (count < room) buffer[count] = '\0';
    return true;
}

}  // namespace

bool answerParameterQuery(std::uint32_t code, FFMixed input, FFInstanceID instance, FFMixed& result) {
    switch (code) {
        case fn::kGetNumParameters:
        case fn::kGetParameterName:
        case fn::kGetParameterDefault:
        case fn::kGetParameterType:
        case fn::kGetNumParameterElements:
        case fn::kGetParameterUsage:
        case fn::kGetParameterElementName:
        case fn::kGetParameterElementValue:
        case fn::kGetRange:
        case fn::kGetNumFileParameterExtensions:
        case fn::kGetFileParameterExtension:
        case fn::kGetParameterVisibility:
        case fn::kGetNumElementSeparators:
        case fn::kGetSeparatorElementIndex:
        case fn::kGetParamGroup:
        case fn::kGetParamDisplayName:
            break;
        default:
            return false;
    }

    if (code == fn::kGetParamDisplayName && InstanceTable::process().find(instance) == nullptr) {
        result = integerResult(kFail);
        return true;
    }
    const ParameterSet* parameters = describingParameters(instance);
    const bool pointerAnswer =
        code == fn::kGetParameterName || code == fn::kGetParameterElementName || code == fn::kGetFileParameterExtension;
    if (parameters == nullptr) {
        result = pointerAnswer ? pointerResult(nullptr) : integerResult(kFail);
        return true;
    }
    const Parameter* p = parameters->at(input.UIntValue);

    switch (code) {
        case fn::kGetNumParameters:
            result = integerResult(parameters->size());
            break;
        case fn::kGetParameterName:
            result = pointerResult(p ? p->fixedName.data() : nullptr);
            break;
        case fn::kGetParameterDefault:
            result = p ? floatResult(p->defaultValue) : integerResult(kFail);
            break;
        case fn::kGetParameterType:
            result = integerResult(p ? (p->kind == ParameterKind::Option ? ptype::kOption : ptype::kStandard) : kFail);
            break;
        case fn::kGetNumParameterElements:
            result = integerResult(p ? parameters->elementCount(input.UIntValue) : kFail);
            break;
        case fn::kGetParameterUsage:
        case fn::kGetNumElementSeparators:
        case fn::kGetNumFileParameterExtensions:
            result = integerResult(p ? 0u : kFail);
            break;
        case fn::kGetParameterVisibility:
            result = integerResult(p ? kTrue : kFail);
            break;
        case fn::kGetFileParameterExtension:
            result = pointerResult(nullptr);
            break;
        case fn::kGetSeparatorElementIndex:
            result = integerResult(kFail);
            break;
        case fn::kGetParameterElementName:
        case fn::kGetParameterElementValue: {
            const auto* request = recordPointer<GetParameterElementNameStruct>(input);
            const Parameter* owner = request ? parameters->at(request->ParameterNumber) : nullptr;
            const bool valid = owner && request->ElementNumber < parameters->elementCount(request->ParameterNumber);
            if (code == fn::kGetParameterElementName) {
                const char* name = nullptr;
                if (valid)
                    name = owner->kind == ParameterKind::Option ? owner->labels[request->ElementNumber].c_str()
                                                                : owner->name.c_str();
                result = pointerResult(name);
            } else {
                // An option's elements are worth their index; a range's single element its default.
                if (!valid)
                    result = integerResult(kFail);
                else if (owner->kind == ParameterKind::Option)
                    result = floatResult(static_cast<float>(request->ElementNumber));
                else
                    result = floatResult(owner->defaultValue);
            }
            break;
        }
        case fn::kGetRange: {
            auto* request = recordPointer<GetRangeStruct>(input);
            if (request == nullptr) {
                result = integerResult(kFail);
                break;
            }
            const Parameter* owner = parameters->at(request->parameterNumber);
            request->range.min = owner ? owner->minimum : 0.f;
            request->range.max = owner ? owner->maximum : 1.f;
            result = integerResult(kSuccess);
            break;
        }
        case fn::kGetParamGroup:
        case fn::kGetParamDisplayName: {
            auto* request = recordPointer<GetStringStruct>(input);
            const Parameter* owner = request ? parameters->at(request->parameterNumber) : nullptr;
            if (owner == nullptr) {
                result = integerResult(kFail);
                break;
            }
            // No parameter carries a group: an empty group is written as nothing.
            const std::string text = code == fn::kGetParamDisplayName ? owner->displayName : std::string();
            result = integerResult(copyToHostBuffer(text, request) ? kSuccess : kFail);
            break;
        }
        default:
            result = integerResult(kFail);
            break;
    }
    return true;
}

}  // namespace ffgl
