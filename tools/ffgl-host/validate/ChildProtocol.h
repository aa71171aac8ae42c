// How a child process running one group of checks tells the parent what it did: a "begin" line
// before each check, a "call" line before each plugin call, a "said" line for each message the
// plugin hands the host's log function, and "case" lines then a "result" line after the check, on
// standard output. A check that crashes the child leaves a begin without a result, which is how
// the parent knows which check it was. Every other line (the plugin printing to standard output or
// standard error, which the child shares with standard output) is the plugin's own words, kept
// with the check it came in.
#pragma once

#include <string>
#include <vector>

#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

std::string beginLine(const std::string& check);
// A plugin call about to be made, e.g. "process (17) with a NULL input".
std::string callLine(const std::string& call);
// A message the plugin gave the host's log function.
std::string saidLine(const std::string& message);
// The outcome's case lines, then its result line.
std::string resultLine(const std::string& check, const CheckOutcome& outcome);

struct ChildCheckReport {
    std::string check;
    CheckOutcome outcome;
    // In the order it came, each "(log) message" (the log function) or "(output) line" (standard
    // output or error).
    std::vector<std::string> pluginSaid;
};

struct ChildReport {
    std::vector<ChildCheckReport> results;    // in the order they came
    std::string unfinished;                   // a check that began and gave no result; empty when none
    std::string lastCall;                     // the last call announced in the unfinished check
    std::vector<std::string> unfinishedSaid;  // what the plugin said in the unfinished check
};

ChildReport parseChildOutput(const std::string& output);

// The check a begin line names, or "" when `line` (without its line end) is no begin line.
std::string begunCheck(const std::string& line);

}  // namespace ffglhost
