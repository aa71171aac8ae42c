/*
 * Builds the check catalogue once, on first use, as a function-local static, and finds checks by
 * their "group.check" name.
 */
#include "tools/ffgl-host/validate/CheckCatalogue.h"

namespace ffglhost {

const std::vector<CheckGroup>& checkCatalogue() {
    static const std::vector<CheckGroup> groups = {
        {"describe", describeChecks()},
        {"lifecycle", lifecycleChecks()},
        {"host-state", hostStateChecks()},
        {"bad-input", badInputChecks()},
        {"parameters", parameterChecks()},
        {"instances", instanceChecks()},
        {"time", timeChecks()},
        {"cost", costChecks()},
    };
    return groups;
}

// Searches every group and check in turn. `group` and `check` are written only on a match:
// "bad-input.zero-size" gives the bad-input group's index and zero-size's index within it.
bool findCheck(const std::string& fullName, std::size_t& group, std::size_t& check) {
    const std::vector<CheckGroup>& groups = checkCatalogue();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t c = 0; c < groups[g].checks.size(); ++c) {
            if (fullName == std::string(groups[g].name) + "." + groups[g].checks[c].name) {
                group = g;
                check = c;
                return true;
            }
        }
    }
    return false;
}

}  // namespace ffglhost
