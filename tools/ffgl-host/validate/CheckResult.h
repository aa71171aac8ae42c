// What one validator check concluded, with the basis of the verdict:
//   pass  the check holds
//   fail  the plugin breaks the FFGL contract (what a host may rely on): counts in the exit status
//   warn  advice: the plugin keeps the contract but not what careful plugins do beyond it (restoring
//         a careless host's odd state, refusing a texture of the wrong target); counts only with
//         --strict
//   n/a   not applicable or cannot tell (a source has no input, a plugin without set-time gets no
//         time, pictures that differ run to run cannot be compared): neither good nor bad
// Each outcome has a one-line reason and may add one line per case it found.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ffglhost {

enum class Verdict { Pass, Warn, Fail, NotApplicable };

// "pass", "warn", "fail", "n/a".
const char* verdictName(Verdict verdict);
bool parseVerdict(const std::string& name, Verdict& verdict);

// What a check's verdict rests on: the contract or robustness beyond it (advice); nothing for n/a.
enum class Basis { Contract, Robustness, None };
// "contract", "robustness", "-".
const char* basisName(Basis basis);
bool parseBasis(const std::string& name, Basis& basis);

struct CheckOutcome {
    Verdict verdict = Verdict::Pass;
    Basis basis = Basis::Contract;
    std::string reason;
    // Every case behind the verdict, one a line (each changed state field, each parameter), when
    // there are more than the reason can name.
    std::vector<std::string> cases;

    // A pass of what the contract asks, or (`basis` robustness) of what careful plugins do beyond it.
    static CheckOutcome pass(std::string reason, Basis basis = Basis::Contract) {
        return {Verdict::Pass, basis, std::move(reason), {}};
    }
    // Advice: the contract holds, a careful plugin does more.
    static CheckOutcome warn(std::string reason, std::vector<std::string> cases = {}) {
        return {Verdict::Warn, Basis::Robustness, std::move(reason), std::move(cases)};
    }
    // The contract is broken.
    static CheckOutcome fail(std::string reason, std::vector<std::string> cases = {}) {
        return {Verdict::Fail, Basis::Contract, std::move(reason), std::move(cases)};
    }
    // Not applicable to this plugin, or the check cannot tell.
    static CheckOutcome notApplicable(std::string reason) {
        return {Verdict::NotApplicable, Basis::None, std::move(reason), {}};
    }
};

// What a check that looks at many cases (parameters, options) found in all of them: contract faults
// and advice. The outcome fails on a fault, else warns on advice, naming the first and listing all.
struct CheckFindings {
    std::vector<std::string> faults;
    std::vector<std::string> advice;
    CheckOutcome outcome(const std::string& passReason, Basis passBasis = Basis::Contract) const;
};

// One row of the report: the check's full name ("group.check"), its outcome, what the plugin said
// while it ran (its log lines and its standard output and error) and the command that runs it alone.
struct CheckResult {
    std::string check;
    CheckOutcome outcome;
    std::vector<std::string> pluginSaid;
    std::string reproduce;
};

// "1 parameter", "6 parameters": counts in reasons.
std::string countOf(std::size_t count, const std::string& noun);

}  // namespace ffglhost
