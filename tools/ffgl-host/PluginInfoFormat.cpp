#include "tools/ffgl-host/PluginInfoFormat.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "tools/ffgl-host/TextFormat.h"

namespace ffglhost {
namespace {

std::string typeLabel(const ParameterDescription& p) {
    if (!p.type) return "-";
    return parameterTypeName(*p.type) + " (" + std::to_string(*p.type) + ")";
}

std::string defaultLabel(const ParameterDescription& p) {
    if (p.defaultText) return "\"" + *p.defaultText + "\"";
    if (!p.defaultValue) return "-";
    std::string text = formatFloat(*p.defaultValue);
    for (const OptionElement& option : p.options) {
        if (option.value == *p.defaultValue) return text + " (" + option.label + ")";
    }
    return text;
}

std::string optionsLabel(const ParameterDescription& p) {
    std::string text;
    for (const OptionElement& option : p.options) {
        if (!text.empty()) text += ", ";
        text += option.label + "=" + formatFloat(option.value);
    }
    return text;
}

// Plugin text is free-form: continuation lines are indented under the value column and other
// control characters shown as '?', so a stray byte cannot garble the terminal or the layout.
std::string indentedValue(const std::string& text, std::size_t indent) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\n" + std::string(indent, ' ');
        } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

std::string versionText(std::uint32_t major, std::uint32_t minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

std::string formatPluginText(const PluginDescription& d) {
    std::ostringstream out;
    constexpr std::size_t kLabelWidth = 14;
    const auto line = [&out](const std::string& label, const std::string& value) {
        out << padRight(label, kLabelWidth) << indentedValue(value, kLabelWidth) << "\n";
    };
    line("Name", d.hasInfo ? d.name : "-");
    line("Identifier", d.hasInfo ? d.identifier : "-");
    line("Type", d.hasInfo ? pluginTypeName(d.type) + " (" + std::to_string(d.type) + ")" : "-");
    line("API version", d.hasInfo ? versionText(d.apiMajor, d.apiMinor) : "-");
    line("Version", d.extended ? versionText(d.extended->majorVersion, d.extended->minorVersion) : "-");
    line("Description", d.extended ? d.extended->description : "-");
    line("About", d.extended ? d.extended->about : "-");
    line("Capabilities", "set-time=" + std::to_string(d.capSetTime) + " min-inputs=" + std::to_string(d.capMinInputs) +
                             " max-inputs=" + std::to_string(d.capMaxInputs) +
                             " top-left=" + std::to_string(d.capTopLeft));
    line("Parameters", std::to_string(d.parameters.size()));

    std::vector<std::vector<std::string>> rows;
    rows.push_back({"#", "name", "display name", "type", "default", "min", "max", "options"});
    for (const ParameterDescription& p : d.parameters) {
        rows.push_back({std::to_string(p.index), p.name.empty() ? "-" : p.name,
                        p.displayName && !p.displayName->empty() ? *p.displayName : "-", typeLabel(p), defaultLabel(p),
                        p.range ? formatFloat(p.range->min) : "-", p.range ? formatFloat(p.range->max) : "-",
                        optionsLabel(p)});
    }
    if (!d.parameters.empty()) {
        std::vector<std::size_t> widths(rows.front().size(), 0);
        for (const auto& row : rows) {
            for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
        }
        out << "\n";
        for (const auto& row : rows) {
            std::string text;
            for (std::size_t c = 0; c < row.size(); ++c) {
                text += c + 1 == row.size() ? row[c] : padRight(row[c], widths[c] + 2);
            }
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out << "  " << text << "\n";
        }
    }
    if (!d.warnings.empty()) {
        out << "\nWarnings\n";
        for (const std::string& w : d.warnings) out << "  " << w << "\n";
    }
    return out.str();
}

std::string formatPluginJson(const PluginDescription& d) {
    std::ostringstream out;
    const auto optionalString = [](const std::optional<std::string>& s) { return s ? jsonString(*s) : "null"; };
    const auto optionalNumber = [](const std::optional<float>& v) { return v ? jsonNumber(*v) : "null"; };

    out << "{\n";
    out << "  \"name\": " << (d.hasInfo ? jsonString(d.name) : "null") << ",\n";
    out << "  \"identifier\": " << (d.hasInfo ? jsonString(d.identifier) : "null") << ",\n";
    out << "  \"type\": " << (d.hasInfo ? std::to_string(d.type) : "null") << ",\n";
    out << "  \"typeName\": " << (d.hasInfo ? jsonString(pluginTypeName(d.type)) : "null") << ",\n";
    out << "  \"apiVersion\": " << (d.hasInfo ? jsonString(versionText(d.apiMajor, d.apiMinor)) : "null") << ",\n";
    out << "  \"pluginVersion\": "
        << (d.extended ? jsonString(versionText(d.extended->majorVersion, d.extended->minorVersion)) : "null") << ",\n";
    out << "  \"description\": " << (d.extended ? jsonString(d.extended->description) : "null") << ",\n";
    out << "  \"about\": " << (d.extended ? jsonString(d.extended->about) : "null") << ",\n";
    out << "  \"capabilities\": {\"setTime\": " << d.capSetTime << ", \"minInputs\": " << d.capMinInputs
        << ", \"maxInputs\": " << d.capMaxInputs << ", \"topLeft\": " << d.capTopLeft << "},\n";
    out << "  \"parameters\": [";
    for (std::size_t i = 0; i < d.parameters.size(); ++i) {
        const ParameterDescription& p = d.parameters[i];
        out << (i ? ",\n" : "\n") << "    {\"index\": " << p.index << ", \"name\": " << jsonString(p.name)
            << ", \"displayName\": " << optionalString(p.displayName)
            << ", \"type\": " << (p.type ? std::to_string(*p.type) : "null")
            << ", \"typeName\": " << (p.type ? jsonString(parameterTypeName(*p.type)) : "null")
            << ", \"default\": " << (p.defaultText ? jsonString(*p.defaultText) : optionalNumber(p.defaultValue))
            << ", \"min\": " << (p.range ? jsonNumber(p.range->min) : "null")
            << ", \"max\": " << (p.range ? jsonNumber(p.range->max) : "null")
            << ", \"usage\": " << (p.usage ? std::to_string(*p.usage) : "null")
            << ", \"visible\": " << (p.visible ? (*p.visible ? "true" : "false") : "null")
            << ", \"group\": " << optionalString(p.group) << ", \"options\": [";
        for (std::size_t e = 0; e < p.options.size(); ++e) {
            out << (e ? ", " : "") << "{\"label\": " << jsonString(p.options[e].label)
                << ", \"value\": " << jsonNumber(p.options[e].value) << "}";
        }
        out << "]}";
    }
    out << (d.parameters.empty() ? "],\n" : "\n  ],\n");
    out << "  \"warnings\": [";
    for (std::size_t i = 0; i < d.warnings.size(); ++i) out << (i ? ", " : "") << jsonString(d.warnings[i]);
    out << "]\n}\n";
    return out.str();
}

}  // namespace ffglhost
