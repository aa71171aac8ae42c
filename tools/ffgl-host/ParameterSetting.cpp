#include "tools/ffgl-host/ParameterSetting.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/ffgl-host/TextFormat.h"

namespace ffglhost {
namespace {

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool parseFiniteFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseIndex(const std::string& text, std::size_t& out) {
    if (text.empty() || text.size() > 9) return false;
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    out = v;
    return true;
}

std::string listNames(const PluginDescription& description) {
    std::string names;
    for (const ParameterDescription& p : description.parameters) {
        if (!names.empty()) names += ", ";
        names += p.name;
    }
    return names.empty() ? "(the plugin has no parameters)" : names;
}

std::string listLabels(const ParameterDescription& p) {
    std::string labels;
    for (const OptionElement& option : p.options) {
        if (!labels.empty()) labels += ", ";
        labels += option.label;
    }
    return labels;
}

}  // namespace

std::string ParameterSetting::describe() const {
    if (isText) return name + " = \"" + text + "\"";
    if (!text.empty()) return name + " = " + text + " (" + formatFloat(value) + ")";
    return name + " = " + formatFloat(value);
}

bool splitAssignment(const std::string& argument, std::string& name, std::string& value, std::string& error) {
    const std::size_t eq = argument.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "expected Name=value, got \"" + argument + "\"";
        return false;
    }
    name = argument.substr(0, eq);
    value = argument.substr(eq + 1);
    return true;
}

bool resolveParameterSetting(const PluginDescription& description, const std::string& name, const std::string& value,
                             ParameterSetting& out, std::string& error) {
    const int index = findParameter(description, name);
    if (index < 0) {
        error = "unknown parameter \"" + name + "\"; parameters are: " + listNames(description);
        return false;
    }
    const ParameterDescription& p = description.parameters[static_cast<std::size_t>(index)];
    ParameterSetting s;
    s.index = p.index;
    s.name = p.name;
    const std::uint32_t type = p.type.value_or(ffgl::ptype::kStandard);

    if (isTextParameterType(type)) {
        s.isText = true;
        s.text = value;
    } else if (type == ffgl::ptype::kBuffer) {
        error = "parameter \"" + p.name + "\" is a buffer; it has no single value to set";
        return false;
    } else if (type == ffgl::ptype::kOption) {
        if (p.options.empty()) {
            error = "option parameter \"" + p.name + "\" reports no elements";
            return false;
        }
        const OptionElement* chosen = nullptr;
        for (const OptionElement& option : p.options) {
            if (option.label == value) {
                chosen = &option;
                break;
            }
        }
        if (chosen == nullptr) {
            for (const OptionElement& option : p.options) {
                if (lowerAscii(option.label) == lowerAscii(value)) {
                    chosen = &option;
                    break;
                }
            }
        }
        std::size_t elementIndex = 0;
        if (chosen == nullptr && parseIndex(value, elementIndex) && elementIndex < p.options.size()) {
            chosen = &p.options[elementIndex];
        }
        if (chosen == nullptr) {
            error = "unknown choice \"" + value + "\" for \"" + p.name + "\"; choose one of: " + listLabels(p) +
                    " (or an index 0.." + std::to_string(p.options.size() - 1) + ")";
            return false;
        }
        s.value = chosen->value;
        s.text = chosen->label;
    } else if (type == ffgl::ptype::kBoolean || type == ffgl::ptype::kEvent) {
        const std::string v = lowerAscii(value);
        if (v == "true" || v == "on" || v == "yes") {
            s.value = 1.0f;
        } else if (v == "false" || v == "off" || v == "no") {
            s.value = 0.0f;
        } else if (!parseFiniteFloat(value, s.value)) {
            error =
                "\"" + p.name + "\" is a boolean; use true/false, on/off, yes/no or a number, not \"" + value + "\"";
            return false;
        }
    } else {
        if (!parseFiniteFloat(value, s.value)) {
            error = "\"" + p.name + "\" takes a number, not \"" + value + "\"";
            return false;
        }
        if (p.range && (s.value < p.range->min || s.value > p.range->max)) {
            s.warning = p.name + " = " + formatFloat(s.value) + " is outside the reported range [" +
                        formatFloat(p.range->min) + ", " + formatFloat(p.range->max) + "]";
        }
    }
    out = s;
    return true;
}

}  // namespace ffglhost
