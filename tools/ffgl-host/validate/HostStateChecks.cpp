// host-state: every call leaves the host's GL state as it found it from the default state (the
// contract), and from the odd states careless hosts leave behind at its defaults or (beyond the
// contract) as it found it; the picture does not depend on that odd state (beyond the contract).
#include <functional>

#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/HostileStates.h"
#include "tools/ffgl-host/validate/Pictures.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

constexpr int kHostileFrames = 2;

CheckOutcome checkCleanState(ValidationHost& host) {
    CallAudit audit(true);
    PluginLibrary& plugin = host.plugin();
    host.prepareTarget();
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    for (const ParameterDescription& p : host.description().parameters) {
        const std::string at = " parameter " + std::to_string(p.index);
        if (p.defaultValue)
            audit.run("set-parameter (8)" + at,
                      [&] { return plugin.setParameter(instance, p.index, *p.defaultValue); });
        audit.run("get-parameter (9)" + at, [&] { return plugin.getParameter(instance, p.index).has_value(); });
        audit.run("parameter display (7)" + at,
                  [&] { return plugin.getParameterDisplay(instance, p.index).has_value(); });
    }
    bool drawn = true;
    for (int i = 0; i < 2; ++i) drawn = host.frame(audit, instance, i, checkFrameSeconds(i)) && drawn;
    const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<std::uint32_t>(host.width()),
                                            static_cast<std::uint32_t>(host.height())};
    audit.run("resize (23)", [&] { return plugin.resize(instance, viewport); });
    drawn = host.frame(audit, instance, 2, checkFrameSeconds(2)) && drawn;
    host.deinstantiate(audit, instance);
    if (!audit.clean()) return audit.failure();
    if (!drawn) return CheckOutcome::fail("process (17) answered failure on a plain frame");
    return CheckOutcome::pass(
        std::to_string(audit.calls()) +
        " calls from a clean state left every binding, the raster state and the error flag as found");
}

// What one odd incoming state led to: problems the contract forbids and, apart from them, advice
// (state fields put to the GL defaults instead of the host's odd values, GL errors and refusals
// under a state the contract never has the host call in).
struct StateFindings {
    std::vector<std::string> problems;
    std::vector<std::string> advice;
};

// Runs `findingsUnder` for the state with everything at once; only when that shows something, for
// each state alone, to name the ones behind it. Every finding comes back as a case "state: what".
StateFindings findingsByState(const std::vector<HostileState>& states,
                              const std::function<StateFindings(const HostileState&)>& findingsUnder) {
    const StateFindings together = findingsUnder(states.back());
    if (together.problems.empty() && together.advice.empty()) return together;
    StateFindings named;
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        const StateFindings alone = findingsUnder(states[i]);
        for (const std::string& problem : alone.problems) named.problems.push_back(states[i].name + ": " + problem);
        for (const std::string& advice : alone.advice) named.advice.push_back(states[i].name + ": " + advice);
    }
    // Something only the states together bring out is named as theirs.
    if (named.problems.empty())
        for (const std::string& problem : together.problems)
            named.problems.push_back(states.back().name + ": " + problem);
    if (named.advice.empty())
        for (const std::string& advice : together.advice) named.advice.push_back(states.back().name + ": " + advice);
    return named;
}

std::string firstAndCount(const std::vector<std::string>& cases, const std::string& noun) {
    return cases.front() + (cases.size() > 1 ? " (" + countOf(cases.size(), noun) + " in all, each listed)" : "");
}

// The cases to list under a reason that names the first: all of them when there is more than one.
std::vector<std::string> listed(const std::vector<std::string>& cases) {
    return cases.size() > 1 ? cases : std::vector<std::string>{};
}

// The contract has the host call in the default state and the plugin return to it; a careless host
// calls with its own odd state instead. A plugin that puts the defaults back keeps the contract; one
// that puts back the host's own state does what careful plugins do beyond it.
CheckOutcome checkHostileState(ValidationHost& host) {
    if (!host.reference().picture) {
        if (auto unusable = host.referenceUnusable()) return *unusable;
    }
    HostileObjects objects;
    const std::vector<HostileState> states = hostileStates(objects);
    resetHostileState();
    host.prepareTarget();
    const GlStateSnapshot defaults = GlStateSnapshot::capture();
    const StateFindings findings = findingsByState(states, [&](const HostileState& state) {
        CallAudit audit(true);
        audit.acceptDefaults(defaults);
        host.renderFresh(audit, kHostileFrames, state.apply);
        resetHostileState();
        StateFindings found{audit.stateChanges(), audit.otherProblems()};
        found.advice.insert(found.advice.end(), audit.resetToDefaults().begin(), audit.resetToDefaults().end());
        return found;
    });
    if (!findings.problems.empty()) {
        std::vector<std::string> cases = findings.problems;
        for (const std::string& advice : findings.advice) cases.push_back("advice: " + advice);
        return CheckOutcome::fail(firstAndCount(findings.problems, "problem"), listed(cases));
    }
    if (!findings.advice.empty())
        return CheckOutcome::warn(
            "calls from odd states keep the contract, but do not put back the state they found: " +
                firstAndCount(findings.advice, "finding"),
            listed(findings.advice));
    return CheckOutcome::pass("with all " + std::to_string(states.size() - 1) +
                                  " odd incoming states set at once, every call put back the state it found",
                              Basis::Robustness);
}

// The contract promises the default state on entry, so a picture that changes under a careless
// host's odd state is advice, not a fault.
CheckOutcome checkPictureUnchanged(ValidationHost& host) {
    if (auto unusable = host.referenceUnusable()) return *unusable;
    const Image clean = *host.reference().picture;
    HostileObjects objects;
    const std::vector<HostileState> states = hostileStates(objects);
    const StateFindings findings = findingsByState(states, [&](const HostileState& state) {
        CallAudit audit;
        const std::optional<Image> picture = host.renderFresh(audit, ValidationHost::kReferenceFrames, state.apply);
        resetHostileState();
        if (!picture) return StateFindings{{"no picture (" + audit.summary() + ")"}, {}};
        const PictureDifference difference = comparePictures(*picture, clean);
        if (difference.matches()) return StateFindings{};
        return StateFindings{{difference.describe()}, {}};
    });
    if (!findings.problems.empty())
        return CheckOutcome::warn(
            "the picture depends on the host's odd incoming state: " + firstAndCount(findings.problems, "state"),
            listed(findings.problems));
    return CheckOutcome::pass(
        "the same picture with all " + std::to_string(states.size() - 1) + " odd incoming states set at once",
        Basis::Robustness);
}

}  // namespace

std::vector<Check> hostStateChecks() {
    return {
        {"clean-state", checkCleanState},
        {"hostile-state", checkHostileState},
        {"picture-unchanged", checkPictureUnchanged},
    };
}

}  // namespace ffglhost
