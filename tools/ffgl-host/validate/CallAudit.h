// Runs plugin calls the way a careful host would watch them: the GL state captured before and after
// each call, and the GL errors it left, so every call that changed the host's state or left an
// error is named with what it did.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ffglhost {

class CallAudit {
public:
    // Runs `call` (which returns the plugin's answer) and returns that answer. Errors pending
    // before the call are the host's and are dropped first. `what` names the call in problems,
    // e.g. "process (17) at frame 2".
    bool run(const std::string& what, const std::function<bool()>& call);

    // Whether the state is compared around each call (errors are always looked at).
    void setCheckState(bool checkState) { mCheckState = checkState; }

    bool clean() const { return mProblems.empty(); }
    // The first problem, and how many more there were: "process (17) at frame 0 left GL_INVALID_ENUM
    // (and 3 more problems)". Empty when clean.
    std::string summary() const;
    // Notes a problem the caller found itself (a picture, a count).
    void note(const std::string& problem) { mProblems.push_back(problem); }
    int calls() const { return mCalls; }

private:
    std::vector<std::string> mProblems;
    bool mCheckState = true;
    int mCalls = 0;
};

}  // namespace ffglhost
