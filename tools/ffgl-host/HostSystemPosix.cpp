#include <unistd.h>

#include <cstdlib>

#include "tools/ffgl-host/HostSystem.h"

namespace ffglhost {

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::optional<std::string> environmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void setEnvironmentValue(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void clearEnvironmentValue(const std::string& name) { unsetenv(name.c_str()); }

}  // namespace ffglhost
