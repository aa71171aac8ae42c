/*
 * Carries out CallAudit. Each plugin call goes through run, which first drops the GL errors the
 * host left behind, then times the call and turns an exception that escapes it into PluginThrew.
 * Afterwards it records new GL errors as problems and, while state checking is on, each changed
 * state field too. The call observer, the slow-call threshold and the slow-call list are
 * function-local statics shared by every audit in the process; the threshold starts at 0, which
 * turns slow-call noting off. Problems keep their first-seen order without repeats, and summary
 * and failure turn them into a report line and a CheckOutcome.
 */
#include "tools/ffgl-host/validate/CallAudit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <utility>

#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/validate/CurrentException.h"

namespace ffglhost {
namespace {

std::function<void(const std::string&)>& callObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

double& slowCallSeconds() {
    static double seconds = 0.0;
    return seconds;
}

std::vector<std::string>& slowCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// A linear search keeps first-seen order and drops a repeat, so the same problem raised on many
// frames is listed once.
void addOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Whether a difference line "field: before -> after" ends at the field's value in `defaults`.
bool changedToDefault(const std::string& change, const GlStateSnapshot& defaults) {
    // The last " -> " is used so the value after it is taken whole; a line with no arrow never
    // counts as a change to a default.
    const std::size_t arrow = change.rfind(" -> ");
    if (arrow == std::string::npos) return false;
    const std::string after = change.substr(arrow + 4);
    std::size_t longest = 0;
    bool isDefault = false;
    for (const auto& [name, value] : defaults.fields()) {
        // The longest field name that starts the line followed by ": " wins, so when one name
        // begins another (say "x" and "x y"), a line about "x y" is not judged by the shorter
        // name's default.
        if (name.size() > longest && change.compare(0, name.size() + 2, name + ": ") == 0) {
            longest = name.size();
            isDefault = value == after;
        }
    }
    return isDefault;
}

}  // namespace

void CallAudit::observeCalls(std::function<void(const std::string&)> observer) { callObserver() = std::move(observer); }

void CallAudit::setSlowCallSeconds(double seconds) { slowCallSeconds() = seconds; }

std::vector<std::string> CallAudit::takeSlowCalls() {
    std::vector<std::string> calls;
    // Swapping empties the shared list, so each slow call is handed out by one take only.
    calls.swap(slowCalls());
    return calls;
}

bool CallAudit::run(const std::string& what, const std::function<bool()>& call) {
    ++mCalls;
    if (callObserver()) callObserver()(what);
    // Errors pending at this point were made before the call, by the host, so they are cleared
    // rather than charged to the plugin.
    takeGlErrors();
    GlStateSnapshot before;
    if (mCheckState) before = GlStateSnapshot::capture();
    const auto start = std::chrono::steady_clock::now();
    bool answer = false;
    try {
        answer = call();
    } catch (...) {
        throw PluginThrew("plugMain let an exception out: " + describeCurrentException() + " in " + what);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (slowCallSeconds() > 0.0 && seconds > slowCallSeconds())
        slowCalls().push_back(what + " took " + secondsText(seconds));
    const std::string errors = takeGlErrorText();
    if (!errors.empty()) note(what + " left " + errors);
    if (mCheckState) {
        std::istringstream changes(describeDifferences(before, GlStateSnapshot::capture()));
        std::string change;
        while (std::getline(changes, change)) {
            // A change to the accepted default goes only to mResets, as advice. Any other change
            // is both a problem and a state change with the same text, and otherProblems separates
            // the two by that exact text.
            if (mDefaults && changedToDefault(change, *mDefaults)) {
                addOnce(mResets, change + " (the default, not the value found)");
            } else {
                note(what + " changed " + change);
                addOnce(mStateChanges, what + " changed " + change);
            }
        }
    }
    return answer;
}

void CallAudit::note(const std::string& problem) { addOnce(mProblems, problem); }

std::vector<std::string> CallAudit::otherProblems() const {
    std::vector<std::string> others;
    for (const std::string& problem : mProblems)
        if (std::find(mStateChanges.begin(), mStateChanges.end(), problem) == mStateChanges.end())
            others.push_back(problem);
    return others;
}

std::string CallAudit::summary() const {
    if (mProblems.empty()) return "";
    std::string text = mProblems.front();
    if (mProblems.size() > 1) text += " (" + std::to_string(mProblems.size()) + " problems in all, each listed)";
    return text;
}

CheckOutcome CallAudit::failure(const std::string& prefix) const {
    // A prefix written to run into the summary ("...; ") stands alone when there is none.
    std::string reason = prefix + summary();
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == ';')) reason.pop_back();
    return CheckOutcome::fail(reason, mProblems.size() > 1 ? mProblems : std::vector<std::string>{});
}

}  // namespace ffglhost
