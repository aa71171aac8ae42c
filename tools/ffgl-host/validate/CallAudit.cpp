#include "tools/ffgl-host/validate/CallAudit.h"

#include <utility>

#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"

namespace ffglhost {
namespace {

// The first line of a multi-line difference list, and how many lines there were.
std::string firstLine(const std::string& text, int& lineCount) {
    lineCount = 0;
    for (char c : text) lineCount += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lineCount;
    return text.substr(0, text.find('\n'));
}

std::function<void(const std::string&)>& callObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

}  // namespace

void CallAudit::observeCalls(std::function<void(const std::string&)> observer) { callObserver() = std::move(observer); }

bool CallAudit::run(const std::string& what, const std::function<bool()>& call) {
    ++mCalls;
    if (callObserver()) callObserver()(what);
    takeGlErrors();
    GlStateSnapshot before;
    if (mCheckState) before = GlStateSnapshot::capture();
    const bool answer = call();
    const std::string errors = takeGlErrorText();
    if (!errors.empty()) mProblems.push_back(what + " left " + errors);
    if (mCheckState) {
        const std::string changed = describeDifferences(before, GlStateSnapshot::capture());
        if (!changed.empty()) {
            int lines = 0;
            const std::string first = firstLine(changed, lines);
            mProblems.push_back(what + " changed " + first +
                                (lines > 1 ? " (and " + std::to_string(lines - 1) + " more state fields)" : ""));
        }
    }
    return answer;
}

std::string CallAudit::summary() const {
    if (mProblems.empty()) return "";
    std::string text = mProblems.front();
    if (mProblems.size() > 1) text += " (and " + std::to_string(mProblems.size() - 1) + " more problems)";
    return text;
}

}  // namespace ffglhost
