// The few operating-system services the host's commands need beyond the GL context and the plugin
// module: the command line, whether stderr is a terminal, and the process environment. One
// implementation file per platform (HostSystemPosix.cpp, HostSystemWindows.cpp), chosen by the build.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ffglhost {

// The program's arguments in UTF-8, the program name first. Windows takes them from the wide
// command line, since argv is in the ANSI code page there; elsewhere they are argv as it is.
std::vector<std::string> programArguments(int argc, char** argv);

// Whether stderr is an interactive terminal (or console), where progress may be redrawn in place.
bool stderrIsTerminal();

// The process environment in UTF-8, as the plugin in the same process sees it.
std::optional<std::string> environmentValue(const std::string& name);
void setEnvironmentValue(const std::string& name, const std::string& value);
void clearEnvironmentValue(const std::string& name);

}  // namespace ffglhost
