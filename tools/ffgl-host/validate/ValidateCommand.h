// `ffgl-host validate PLUGIN`: a conformance check of an FFGL 2 plugin, as a table (or JSON) of
// checks that pass, fail (the contract is broken), warn (advice beyond the contract) or cannot tell. Each group of checks runs in a child process (this program run
// again with the hidden --run-group), so a plugin that crashes fails the check it crashed in and
// the other checks still run.
#pragma once

#include <ostream>
#include <string>

namespace ffglhost {

struct ValidateJob {
    std::string pluginPath;
    int width = 64;
    int height = 48;
    bool json = false;
    bool strict = false;  // robustness warnings fail too
    std::string only;     // "group.check": run that check alone
    // Set in the child processes: the group to run and the first of its checks to run.
    std::string runGroup;
    int firstCheck = 0;
    int timeoutSeconds = 120;  // a child process silent this long (one call this long) is hung
    int slowCallSeconds = 0;   // a call this long is slow; 0: 60,000 one-pass copies, held to 1.5..2.5 s
};

bool validateValidateJob(const ValidateJob& job, std::string& error);

// The names of every check, "group.check", one a line (for the usage text).
std::string checkNamesText();

// Runs the checks and writes the report to `out`. Returns the exit status: 0 when no check failed
// (with `strict`, also none warned), 1 otherwise (or when the checks could not run; `log` says why).
int runValidate(const ValidateJob& job, std::ostream& out, std::ostream& log);

}  // namespace ffglhost
