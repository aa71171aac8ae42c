// What the validator needs from the operating system: running itself again as a child process
// (so a plugin that crashes takes down only the child), its own path, and its resident memory.
// ProcessPlatformPosix.cpp and ProcessPlatformWindows.cpp are the two implementations; nothing
// else in the validator calls the operating system directly.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ffglhost {

struct ChildRun {
    bool started = false;           // false: the child could not be started; `how` says why
    std::string output;             // everything it wrote to its standard output
    bool finishedNormally = false;  // returned from main or called exit
    bool timedOut = false;          // killed after writing nothing for the time allowed
    int exitCode = 0;               // when it finished normally
    std::string how;  // "exit code 3", "signal 11 (Segmentation fault)", "no sign of progress for 120 s", ...
};

// Runs `arguments[0]` with `arguments` (the program path first), its standard output captured and its
// standard error shared with ours. A child that writes nothing for `timeoutSeconds` is killed.
// `onOutput` (when given) hears each piece of output as it arrives.
ChildRun runChildProcess(const std::vector<std::string>& arguments, int timeoutSeconds,
                         const std::function<void(const std::string&)>& onOutput = {});

// Whether this process's standard error is a terminal (where progress can be shown in place).
bool standardErrorIsTerminal();

// The path of the running program, for starting it again; empty when it cannot be found.
std::string currentExecutablePath();

// The memory of this process held in RAM, in bytes; 0 when the platform does not tell.
std::size_t residentMemoryBytes();

// Called first in a child that runs checks: a crash in the plugin must end the child at once, as
// the exception or signal it is (on Windows no error box and no debugger waits for a user), and
// standard error joins standard output, so that the parent hears what the plugin writes to either.
void becomeCheckChild();

}  // namespace ffglhost
