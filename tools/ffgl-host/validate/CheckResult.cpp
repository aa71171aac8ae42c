/*
 * Turns verdicts and bases to and from their report names, and builds an outcome from findings
 * over many cases. Parsing goes through the naming functions, so each name is written once and the
 * two directions always agree.
 */
#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return "pass";
        case Verdict::Warn:
            return "warn";
        case Verdict::Fail:
            return "fail";
        case Verdict::NotApplicable:
            return "n/a";
    }
    // Reached only for a value outside the enum, which is reported as fail.
    return "fail";
}

bool parseVerdict(const std::string& name, Verdict& verdict) {
    for (Verdict v : {Verdict::Pass, Verdict::Warn, Verdict::Fail, Verdict::NotApplicable}) {
        if (name == verdictName(v)) {
            verdict = v;
            return true;
        }
    }
    return false;
}

const char* basisName(Basis basis) {
    switch (basis) {
        case Basis::Contract:
            return "contract";
        case Basis::Robustness:
            return "robustness";
        case Basis::None:
            return "-";
    }
    return "-";
}

bool parseBasis(const std::string& name, Basis& basis) {
    for (Basis b : {Basis::Contract, Basis::Robustness, Basis::None}) {
        if (name == basisName(b)) {
            basis = b;
            return true;
        }
    }
    return false;
}

namespace {

std::string firstOf(const std::vector<std::string>& cases) {
    // For example, three cases give "first (3 in all, each listed)", while one case gives just the
    // first.
    return cases.front() + (cases.size() > 1 ? " (" + std::to_string(cases.size()) + " in all, each listed)" : "");
}

}  // namespace

CheckOutcome CheckFindings::outcome(const std::string& passReason, Basis passBasis) const {
    if (!faults.empty()) {
        // Advice is not lost on a fault: it is added to the cases with the prefix "advice: ",
        // while the reason names only the first fault. Cases are filled only when there is more
        // than one.
        std::vector<std::string> cases = faults;
        for (const std::string& a : advice) cases.push_back("advice: " + a);
        return CheckOutcome::fail(firstOf(faults), cases.size() > 1 ? cases : std::vector<std::string>{});
    }
    if (!advice.empty())
        return CheckOutcome::warn(firstOf(advice), advice.size() > 1 ? advice : std::vector<std::string>{});
    return CheckOutcome::pass(passReason, passBasis);
}

std::string countOf(std::size_t count, const std::string& noun) {
    // A count of 1 takes the singular and every other count, 0 included, the plural: "1 frame", "0
    // frames".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace ffglhost
