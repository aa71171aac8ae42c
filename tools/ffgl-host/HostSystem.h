// The few operating-system services the host's commands need beyond the GL context and the plugin
// module: the command line, whether stderr is a terminal and how wide, the process environment, and
// requests to stop (Ctrl-C and the like) that a command answers itself. One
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

// The width of the terminal stderr shows in, in columns; 0 when it is not a terminal or does not say.
int stderrColumns();

// From this call on, a request to stop the process no longer ends it on the spot: POSIX's SIGINT
// (Ctrl-C), SIGTERM and SIGPIPE (a closed pipe, which then fails the write instead), the Windows
// console's Ctrl-C and Ctrl-Break. The running command polls stopRequest() and winds down,
// keeping what it finished.
void catchStopRequests();

// The first request to stop since catchStopRequests(), as a user knows it ("Ctrl-C (SIGINT)",
// "SIGTERM", ...), or nullptr when none came.
const char* stopRequest();

// The process environment in UTF-8, as the plugin in the same process sees it.
std::optional<std::string> environmentValue(const std::string& name);
void setEnvironmentValue(const std::string& name, const std::string& value);
void clearEnvironmentValue(const std::string& name);

}  // namespace ffglhost
