// Turning a command-line "Name=value" into the value a host sends with set-parameter (code 8).
#pragma once

#include <cstdint>
#include <string>

#include "tools/ffgl-host/PluginDescription.h"

namespace ffglhost {

struct ParameterSetting {
    std::uint32_t index = 0;
    std::string name;
    bool isText = false;  // text/file parameters send a string
    float value = 0.0f;   // float bits sent otherwise
    std::string text;
    std::string warning;  // set when accepted but suspicious (a value outside the reported range)
    // For logs: "Mode = Hard (1)", "Amount = 0.5", "Caption = \"hi\"".
    std::string describe() const;
};

// Splits "Name=value" at the first '='; the name must not be empty.
bool splitAssignment(const std::string& argument, std::string& name, std::string& value, std::string& error);

// Finds the parameter by name (exact, then ignoring case) and converts `value` for its type:
// options take an element label (exact, then ignoring case) or an element index and send that
// element's value; booleans and events take true/false/on/off/yes/no or a number; text and file
// take the string as is; every other type takes a finite number. An unknown name or label is an
// error that lists the valid choices.
bool resolveParameterSetting(const PluginDescription& description, const std::string& name, const std::string& value,
                             ParameterSetting& out, std::string& error);

}  // namespace ffglhost
