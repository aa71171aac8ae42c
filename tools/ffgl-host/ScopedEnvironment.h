// One environment variable set (or cleared) for the plugin to read, and put back as it was after.
// The plugin reads its switches from the process environment, so the host changes that one.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "tools/ffgl-host/HostSystem.h"

namespace ffglhost {

class ScopedEnvironment {
public:
    // `value` empty (std::nullopt) clears the variable for the scope.
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : mName(std::move(name)), mOld(environmentValue(mName)) {
        if (value) {
            setEnvironmentValue(mName, *value);
        } else {
            clearEnvironmentValue(mName);
        }
    }
    ~ScopedEnvironment() {
        if (mOld) {
            setEnvironmentValue(mName, *mOld);
        } else {
            clearEnvironmentValue(mName);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

}  // namespace ffglhost
