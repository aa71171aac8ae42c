// Every check the validator runs, by group. A group runs in one child process; its checks run in
// the order listed, each named "group.check" in the report and on the command line (--only).
#pragma once

#include <string>
#include <vector>

#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

class ValidationHost;

using CheckFunction = CheckOutcome (*)(ValidationHost& host);

struct Check {
    const char* name;
    CheckFunction run;
};

struct CheckGroup {
    const char* name;
    std::vector<Check> checks;
};

const std::vector<CheckGroup>& checkCatalogue();

// Finds "group.check"; false when there is no such check.
bool findCheck(const std::string& fullName, std::size_t& group, std::size_t& check);

// The groups, one file each.
std::vector<Check> describeChecks();
std::vector<Check> lifecycleChecks();
std::vector<Check> hostStateChecks();
std::vector<Check> badInputChecks();
std::vector<Check> parameterChecks();
std::vector<Check> instanceChecks();
std::vector<Check> timeChecks();
std::vector<Check> costChecks();

}  // namespace ffglhost
