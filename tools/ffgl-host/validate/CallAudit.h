// Runs plugin calls the way a careful host would watch them: the GL errors each call left, the
// time it took, an exception it let out and, when asked, the GL state captured before and after
// it, so every call that left an error or changed the host's state is named with what it did.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

// An exception that came out of the plugin's plugMain: the check fails with it, naming the call.
struct PluginThrew : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CallAudit {
public:
    // `checkState`: also compare the state around each call. Only the checks about the host's
    // state ask for it, so that a plugin leaking state fails those and not every other check too.
    explicit CallAudit(bool checkState = false) : mCheckState(checkState) {}

    // Runs `call` (which returns the plugin's answer) and returns that answer. Errors pending
    // before the call are the host's and are dropped first. `what` names the call in problems,
    // e.g. "process (17) at frame 2". An exception out of the call is thrown on as PluginThrew.
    bool run(const std::string& what, const std::function<bool()>& call);

    // `observer` hears the name of every call about to be made, in every audit of the process (the
    // validator's child processes report them, to name the call a crash happened in).
    static void observeCalls(std::function<void(const std::string&)> observer);

    // Whether the state is compared around each call (errors are always looked at).
    void setCheckState(bool checkState) { mCheckState = checkState; }
    // The GL defaults with the host's framebuffer and viewport: a state field a call changed to
    // its value here is what the contract asks (the plugin returns to the defaults), so it is
    // noted as advice, not as a problem. Without it every change is a problem.
    void acceptDefaults(const GlStateSnapshot& defaults) { mDefaults = defaults; }

    bool clean() const { return mProblems.empty(); }
    // The first problem and how many there were in all: "process (17) at frame 0 left
    // GL_INVALID_ENUM (3 problems in all, each listed)". Empty when clean.
    std::string summary() const;
    // Every problem, one a line, repeats dropped.
    const std::vector<std::string>& problems() const { return mProblems; }
    // A fail with `prefix` and the summary as its reason and, when there is more than one, every
    // problem as its cases.
    CheckOutcome failure(const std::string& prefix = "") const;
    // The problems that are state left changed (the rest are GL errors and notes).
    const std::vector<std::string>& stateChanges() const { return mStateChanges; }
    // The problems that are not state changes.
    std::vector<std::string> otherProblems() const;
    // State fields the calls changed to their defaults (see acceptDefaults).
    const std::vector<std::string>& resetToDefaults() const { return mResets; }
    // Notes a problem the caller found itself (a picture, a count).
    void note(const std::string& problem);
    int calls() const { return mCalls; }

    // Calls taking longer than `seconds` are noted as slow, in every audit of the process.
    static void setSlowCallSeconds(double seconds);
    // The slow calls since the last take, each "process (17) at frame 0 took 3.02 s".
    static std::vector<std::string> takeSlowCalls();

private:
    std::vector<std::string> mProblems;
    std::vector<std::string> mStateChanges;
    std::vector<std::string> mResets;
    std::optional<GlStateSnapshot> mDefaults;
    bool mCheckState = false;
    int mCalls = 0;
};

}  // namespace ffglhost
