// Codes that act on one instance: GL life cycle, frames, host notifications, parameter values.
// The instance id must name a live instance; anything else fails without being dereferenced.
#include "ffgl/EntryHandlers.h"
#include "ffgl/InstanceTable.h"
#include "ffgl/PluginRegistry.h"
#include "gl/GlLoader.h"

#include <cstring>

namespace ffgl {
namespace {

FFMixed instantiateGL(FFMixed input) {
    const auto* viewport = recordPointer<FFGLViewportStruct>(input);
    InstanceTable& table = InstanceTable::process();
    PluginInstance* prototype = table.prototype();
    const RegisteredPlugin* plugin = registeredPlugin();
    if (viewport == nullptr || prototype == nullptr || plugin == nullptr) return pointerResult(failPointer());
    const FFGLViewportStruct size = *viewport;  // the record lives only during the call

    std::unique_ptr<PluginInstance> instance = plugin->factory();
    if (!instance) return pointerResult(failPointer());
    const auto& defaults = prototype->parameters().all();
    for (std::uint32_t i = 0; i < defaults.size(); ++i) {
        if (!instance->parameters().setFromHost(i, defaults[i].defaultValue)) return pointerResult(failPointer());
    }
    if (!gl::ensureGlLoaded()) return pointerResult(failPointer());
    if (instance->InitGL(size) != kSuccess) {
        instance->DeInitGL();
        return pointerResult(failPointer());
    }
    try {
        return pointerResult(table.add(instance));
    } catch (...) {
        // The table could not take it: release its GL objects while the context is current.
        instance->DeInitGL();
        return pointerResult(failPointer());
    }
}

FFMixed deinstantiateGL(FFInstanceID id) {
    std::unique_ptr<PluginInstance> instance = InstanceTable::process().remove(id);
    if (!instance) return integerResult(kFail);
    instance->DeInitGL();
    return integerResult(kSuccess);
}

FFMixed setParameter(PluginInstance& instance, FFMixed input) {
    const auto* record = recordPointer<SetParameterStruct>(input);
    if (record == nullptr) return integerResult(kFail);
    float value = 0.f;
    const std::uint32_t bits = record->NewParameterValue.UIntValue;
    std::memcpy(&value, &bits, sizeof(value));
    return integerResult(instance.parameters().setFromHost(record->ParameterNumber, value) ? kSuccess : kFail);
}

FFMixed getParameterEvents(FFMixed input) {
    // The plugin never changes its own parameters, so no event is ever pending.
    auto* request = recordPointer<GetParamEventsStruct>(input);
    if (request == nullptr) return integerResult(kFail);
    request->numEvents = 0;
    return integerResult(kSuccess);
}

}  // namespace

bool answerInstanceCall(std::uint32_t code, FFMixed input, FFInstanceID id, FFMixed& result) {
    if (code == fn::kInstantiateGL) {
        result = instantiateGL(input);
        return true;
    }
    if (code == fn::kDeinstantiateGL) {
        result = deinstantiateGL(id);
        return true;
    }

    switch (code) {
        case fn::kGetParameterDisplay:
        case fn::kSetParameter:
        case fn::kGetParameter:
        case fn::kGetInputStatus:
        case fn::kProcessOpenGL:
        case fn::kSetTime:
        case fn::kConnect:
        case fn::kDisconnect:
        case fn::kResize:
        case fn::kSetParameterElementValue:
        case fn::kSetBeatInfo:
        case fn::kSetHostInfo:
        case fn::kSetSampleRate:
        case fn::kGetParameterEvents:
        case fn::kEnablePluginCap:
            break;
        default:
            return false;
    }

    PluginInstance* instance = InstanceTable::process().find(id);
    if (instance == nullptr) {
        result = code == fn::kGetParameterDisplay ? pointerResult(failPointer()) : integerResult(kFail);
        return true;
    }

    switch (code) {
        case fn::kProcessOpenGL: {
            const auto* frame = recordPointer<ProcessOpenGLStruct>(input);
            result = integerResult(frame ? instance->ProcessOpenGL(*frame) : kFail);
            break;
        }
        case fn::kSetParameter:
            result = setParameter(*instance, input);
            break;
        case fn::kGetParameter: {
            const Parameter* p = instance->parameters().at(input.UIntValue);
            result = p ? floatResult(p->value) : integerResult(kFail);
            break;
        }
        case fn::kGetParameterDisplay:
            result = instance->parameters().at(input.UIntValue) ? pointerResult(instance->displayValue(input.UIntValue))
                                                                : pointerResult(failPointer());
            break;
        case fn::kSetTime: {
            const auto* seconds = recordPointer<double>(input);
            result = integerResult(seconds && instance->setHostTime(*seconds) ? kSuccess : kFail);
            break;
        }
        case fn::kSetBeatInfo: {
            const auto* beat = recordPointer<SetBeatInfoStruct>(input);
            if (beat) instance->setBeatInfo(beat->bpm, beat->barPhase);
            result = integerResult(beat ? kSuccess : kFail);
            break;
        }
        case fn::kResize: {
            const auto* viewport = recordPointer<FFGLViewportStruct>(input);
            if (viewport) instance->setViewport(*viewport);
            result = integerResult(viewport ? kSuccess : kFail);
            break;
        }
        case fn::kSetHostInfo: {
            result = integerResult(recordPointer<SetHostinfoStruct>(input) ? kSuccess : kFail);
            break;
        }
        case fn::kSetSampleRate:
            result = integerResult(kSuccess);
            break;
        case fn::kGetInputStatus:
            result = integerResult(input.UIntValue < 1 ? 1u : kFail);
            break;
        case fn::kConnect:
        case fn::kDisconnect:
            result = integerResult(kSuccess);
            break;
        case fn::kGetParameterEvents:
            result = getParameterEvents(input);
            break;
        default:  // no buffer parameters; top-left orientation is not offered
            result = integerResult(kFail);
            break;
    }
    return true;
}

}  // namespace ffgl
