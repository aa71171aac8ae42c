// Runs plugin calls the way a careful host would watch them: the GL errors each call left and,
// when asked, the GL state captured before and after it, so every call that left an error or
// changed the host's state is named with what it did.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ffglhost {

class CallAudit {
public:
    // `checkState`: also compare the state around each call. Only the checks about the host's
    // state ask for it, so that a plugin leaking state fails those and not every other check too.
    explicit CallAudit(bool checkState = false) : mCheckState(checkState) {}

    // Runs `call` (which returns the plugin's answer) and returns that answer. Errors pending
    // before the call are the host's and are dropped first. `what` names the call in problems,
    // e.g. "process (17) at frame 2".
    bool run(const std::string& what, const std::function<bool()>& call);

    // `observer` hears the name of every call about to be made, in every audit of the process (the
    // validator's child processes report them, to name the call a crash happened in).
    static void observeCalls(std::function<void(const std::string&)> observer);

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
    bool mCheckState = false;
    int mCalls = 0;
};

}  // namespace ffglhost
