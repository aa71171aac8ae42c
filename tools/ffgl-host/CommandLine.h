// ffgl-host's command line: which command, its job, or help, the version, or what was wrong.
// Kept apart from main() so the parsing can be checked without running anything.
#pragma once

#include <string>
#include <vector>

#include "tools/ffgl-host/BenchCommand.h"
#include "tools/ffgl-host/InfoCommand.h"
#include "tools/ffgl-host/Renderer.h"
#include "tools/ffgl-host/validate/ValidateCommand.h"

namespace ffglhost {

// Exit statuses.
constexpr int kExitOk = 0;       // done; also --help and --version
constexpr int kExitFailure = 1;  // the run failed (plugin, GL, files)
constexpr int kExitUsage = 2;    // the command line was wrong

struct CommandLine {
    enum class Action {
        Run,         // run `command` with its job
        Help,        // print usageText(command) to stdout
        Version,     // print versionText() to stdout
        UsageError,  // print `error` and usageHint(command) to stderr; with no error, usageText(command)
    };
    Action action = Action::UsageError;
    std::string command;  // "info", "render", "bench", "validate"; empty when none was named
    InfoJob info;
    RenderJob render;
    BenchJob bench;
    ValidateJob validate;
    std::string error;
};

// `args` as main() gets them, the program name first. A --help or -h anywhere after the command
// asks for that command's usage, then a --version the version, whatever else is there.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage of one command ("info", "render", "bench", "validate"), or of all for any other name, with the
// exit statuses.
std::string usageText(const std::string& command);

// The line after a usage error: "see `ffgl-host render --help`", or `ffgl-host --help` without a command.
std::string usageHint(const std::string& command);

// "ffgl-host (Qiv Nimbra X.Y)" and a newline.
std::string versionText();

}  // namespace ffglhost
