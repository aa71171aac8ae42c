// How a child process running one group of checks tells the parent what it did: a "begin" line
// before each check, a "call" line before each plugin call and a "result" line after the check, on
// standard output. A check that crashes the
// child leaves a begin without a result, which is how the parent knows which check it was. Lines
// that are not ours (a plugin printing to standard output) are ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

std::string beginLine(const std::string& check);
// A plugin call about to be made, e.g. "process (17) with a NULL input".
std::string callLine(const std::string& call);
std::string resultLine(const std::string& check, const CheckOutcome& outcome);

struct ChildReport {
    std::vector<std::pair<std::string, CheckOutcome>> results;  // in the order they came
    std::string unfinished;  // a check that began and gave no result; empty when none
    std::string lastCall;    // the last call announced in the unfinished check
};

ChildReport parseChildOutput(const std::string& output);

}  // namespace ffglhost
