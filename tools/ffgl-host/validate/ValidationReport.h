// The validator's report: a table for people, JSON for machines.
#pragma once

#include <string>
#include <vector>

#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

struct ValidationSummary {
    std::string pluginPath;
    int width = 0, height = 0;
    bool strict = false;  // warnings (advice beyond the contract) count as failures
    std::vector<CheckResult> results;
    int count(Verdict verdict) const;
    // Whether the run fails: a check failed or, when strict, warned.
    bool failed() const;
};

// One row per check: verdict, name, basis, reason; under it each case, what the plugin said, and
// under each warn and fail the command that runs it alone.
std::string formatValidationTable(const ValidationSummary& summary);
std::string formatValidationJson(const ValidationSummary& summary);

}  // namespace ffglhost
