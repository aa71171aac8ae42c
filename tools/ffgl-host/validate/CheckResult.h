// What one validator check concluded: pass, warn (it could not tell, or something is odd but not
// wrong) or fail, with a one-line reason.
#pragma once

#include <string>
#include <utility>

namespace ffglhost {

enum class Verdict { Pass, Warn, Fail };

// "pass", "warn", "fail".
const char* verdictName(Verdict verdict);
bool parseVerdict(const std::string& name, Verdict& verdict);

struct CheckOutcome {
    Verdict verdict = Verdict::Pass;
    std::string reason;

    static CheckOutcome pass(std::string reason) { return {Verdict::Pass, std::move(reason)}; }
    static CheckOutcome warn(std::string reason) { return {Verdict::Warn, std::move(reason)}; }
    static CheckOutcome fail(std::string reason) { return {Verdict::Fail, std::move(reason)}; }
};

// One row of the report: the check's full name ("group.check"), its outcome and the command that
// runs it alone.
struct CheckResult {
    std::string check;
    CheckOutcome outcome;
    std::string reproduce;
};

// "1 parameter", "6 parameters": counts in reasons.
std::string countOf(std::size_t count, const std::string& noun);

}  // namespace ffglhost
