#include "tools/ffgl-host/PluginDescription.h"

#include <cstring>

namespace ffglhost {
namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string pluginTypeName(std::uint32_t type) {
    switch (type) {
        case ffgl::kTypeEffect:
            return "effect";
        case ffgl::kTypeSource:
            return "source";
        case ffgl::kTypeMixer:
            return "mixer";
        default:
            return "unknown";
    }
}

std::string parameterTypeName(std::uint32_t type) {
    switch (type) {
        case ffgl::ptype::kBoolean:
            return "boolean";
        case ffgl::ptype::kEvent:
            return "event";
        case 2:
            return "red";
        case 3:
            return "green";
        case 4:
            return "blue";
        case 5:
            return "x position";
        case 6:
            return "y position";
        case ffgl::ptype::kStandard:
            return "standard";
        case ffgl::ptype::kOption:
            return "option";
        case ffgl::ptype::kBuffer:
            return "buffer";
        case ffgl::ptype::kInteger:
            return "integer";
        case ffgl::ptype::kFile:
            return "file";
        case ffgl::ptype::kText:
            return "text";
        case 200:
            return "hue";
        case 201:
            return "saturation";
        case 202:
            return "brightness";
        case 203:
            return "alpha";
        default:
            return "unknown";
    }
}

bool isTextParameterType(std::uint32_t type) { return type == ffgl::ptype::kText || type == ffgl::ptype::kFile; }

PluginDescription describePlugin(const PluginLibrary& library, ffgl::FFInstanceID instance) {
    PluginDescription d;
    if (auto info = library.getInfo()) {
        d.hasInfo = true;
        d.identifier.assign(info->PluginUniqueID, strnlen(info->PluginUniqueID, sizeof info->PluginUniqueID));
        d.name.assign(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
        d.type = info->PluginType;
        d.apiMajor = info->APIMajorVersion;
        d.apiMinor = info->APIMinorVersion;
    } else {
        d.warnings.push_back("get-info (0) failed");
    }
    d.extended = library.getExtendedInfo();
    if (!d.extended) d.warnings.push_back("extended info (13) failed");
    d.capSetTime = library.capability(ffgl::cap::kSetTime);
    d.capMinInputs = library.capability(ffgl::cap::kMinInputFrames);
    d.capMaxInputs = library.capability(ffgl::cap::kMaxInputFrames);
    d.capTopLeft = library.capability(ffgl::cap::kTopLeftTextureOrientation);

    std::uint32_t count = library.numParameters();
    if (count > kMaxDescribedParameters) {
        d.warnings.push_back("parameter count " + std::to_string(count) + " is implausible; describing the first " +
                             std::to_string(kMaxDescribedParameters));
        count = kMaxDescribedParameters;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ParameterDescription p;
        p.index = i;
        if (auto name = library.parameterName(i)) {
            p.name = *name;
        } else {
            d.warnings.push_back("parameter " + std::to_string(i) + ": name (5) failed");
        }
        p.type = library.parameterType(i);
        if (!p.type) d.warnings.push_back("parameter " + std::to_string(i) + ": type (15) failed");
        if (p.type && isTextParameterType(*p.type)) {
            p.defaultText = library.parameterDefaultText(i);
        } else {
            p.defaultValue = library.parameterDefault(i);
        }
        p.range = library.parameterRange(i);
        p.usage = library.parameterUsage(i);
        p.visible = library.parameterVisible(i);
        p.group = library.parameterGroup(i);
        p.displayName = library.parameterDisplayName(i, instance);
        if (p.type && *p.type == ffgl::ptype::kOption) {
            std::uint32_t elements = library.numParameterElements(i).value_or(0);
            if (elements > kMaxDescribedElements) {
                d.warnings.push_back("parameter " + std::to_string(i) + ": element count " + std::to_string(elements) +
                                     " is implausible");
                elements = kMaxDescribedElements;
            }
            for (std::uint32_t e = 0; e < elements; ++e) {
                OptionElement option;
                option.label = library.parameterElementName(i, e).value_or("");
                if (auto value = library.parameterElementValue(i, e)) {
                    option.value = *value;
                } else {
                    // Hosts of the quick-start era send the index when a plugin reports no value.
                    option.value = static_cast<float>(e);
                    d.warnings.push_back("parameter " + std::to_string(i) + " element " + std::to_string(e) +
                                         ": value (36) failed");
                }
                p.options.push_back(option);
            }
        }
        d.parameters.push_back(std::move(p));
    }
    return d;
}

int findParameter(const PluginDescription& description, const std::string& name) {
    for (const ParameterDescription& p : description.parameters) {
        if (p.name == name) return static_cast<int>(p.index);
    }
    for (const ParameterDescription& p : description.parameters) {
        if (equalsIgnoringCase(p.name, name)) return static_cast<int>(p.index);
    }
    return -1;
}

}  // namespace ffglhost
