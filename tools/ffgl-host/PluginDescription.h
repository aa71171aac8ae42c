// Everything a host can learn about a plugin without rendering: identity, capabilities and the
// parameter table, gathered once so the info command and the renderer read the same answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FfglAbi.h"
#include "tools/ffgl-host/PluginLibrary.h"

namespace ffglhost {

struct OptionElement {
    std::string label;
    float value = 0.0f;  // what the host sends with code 8 to choose this element
};

struct ParameterDescription {
    std::uint32_t index = 0;
    std::string name;                        // empty when code 5 failed
    std::optional<std::string> displayName;  // code 51; needs an instance, so often absent
    std::optional<std::uint32_t> type;
    std::optional<float> defaultValue;       // float types
    std::optional<std::string> defaultText;  // text and file types
    std::optional<ffgl::RangeStruct> range;
    std::optional<std::uint32_t> usage;
    std::optional<bool> visible;
    std::optional<std::string> group;
    std::vector<OptionElement> options;  // option parameters only
};

struct PluginDescription {
    bool hasInfo = false;    // code 0 answered
    std::string identifier;  // 4 characters at most
    std::string name;        // 16 characters at most
    std::uint32_t type = 0;
    std::uint32_t apiMajor = 0, apiMinor = 0;
    std::optional<ExtendedInfo> extended;
    std::uint32_t capSetTime = 0, capMinInputs = 0, capMaxInputs = 0, capTopLeft = 0;
    std::vector<ParameterDescription> parameters;
    std::vector<std::string> warnings;  // answers that break the binary interface's rules
};

// Limits that keep a broken plugin (say, a parameter count of 0xFFFFFFFE) from stalling the host.
constexpr std::uint32_t kMaxDescribedParameters = 1024;
constexpr std::uint32_t kMaxDescribedElements = 1024;

// Asks codes 0, 13, 10, 4 and the per-parameter queries. Code 51 is asked with `instance`, which
// may be null (plugins then usually decline). Call after initialise (34).
PluginDescription describePlugin(const PluginLibrary& library, ffgl::FFInstanceID instance = nullptr);

// "effect", "source", "mixer", or "unknown".
std::string pluginTypeName(std::uint32_t type);
// "standard", "option", "boolean", ..., or "unknown".
std::string parameterTypeName(std::uint32_t type);
// Text and file parameters exchange strings instead of float bits.
bool isTextParameterType(std::uint32_t type);

// Index of the parameter called `name` (exact match first, then ignoring ASCII case), or -1.
int findParameter(const PluginDescription& description, const std::string& name);

}  // namespace ffglhost
