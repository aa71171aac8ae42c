// host-state: every call leaves the host's GL state as it found it, from a clean state and from the
// odd states careless hosts leave behind, and the picture does not depend on that state.
#include <functional>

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
    if (instance == nullptr) return CheckOutcome::fail("instantiate (18) answered failure; " + audit.summary());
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
    if (!audit.clean()) return CheckOutcome::fail(audit.summary());
    if (!drawn) return CheckOutcome::fail("process (17) answered failure on a plain frame");
    return CheckOutcome::pass(
        std::to_string(audit.calls()) +
        " calls from a clean state left every binding, the raster state and the error flag as found");
}

// Runs `problemUnder` for the state with everything at once; only when that shows a problem, for
// each state alone, to name the ones that cause it. Returns the outcome's reason for a problem, or
// "" when there is none.
std::string findProblemStates(const std::vector<HostileState>& states,
                              const std::function<std::string(const HostileState&)>& problemUnder) {
    const std::string together = problemUnder(states.back());
    if (together.empty()) return "";
    int culprits = 0;
    std::string first;
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        const std::string problem = problemUnder(states[i]);
        if (problem.empty()) continue;
        if (++culprits == 1) first = states[i].name + ": " + problem;
    }
    if (culprits == 0) return states.back().name + ": " + together;
    return first + (culprits > 1 ? " (and " + std::to_string(culprits - 1) + " more states)" : "");
}

CheckOutcome checkHostileState(ValidationHost& host) {
    host.plugin();
    HostileObjects objects;
    const std::vector<HostileState> states = hostileStates(objects);
    const std::string problem = findProblemStates(states, [&](const HostileState& state) {
        CallAudit audit(true);
        host.renderFresh(audit, kHostileFrames, state.apply);
        resetHostileState();
        return audit.summary();
    });
    if (!problem.empty()) return CheckOutcome::fail(problem);
    return CheckOutcome::pass("with all " + std::to_string(states.size() - 1) +
                              " odd incoming states set at once, every call put back the state it found");
}

CheckOutcome checkPictureUnchanged(ValidationHost& host) {
    bool failed = false;
    if (auto why = host.referenceUnusable(failed)) return failed ? CheckOutcome::fail(*why) : CheckOutcome::warn(*why);
    const Image clean = *host.reference().picture;
    HostileObjects objects;
    const std::vector<HostileState> states = hostileStates(objects);
    const std::string problem = findProblemStates(states, [&](const HostileState& state) -> std::string {
        CallAudit audit;
        const std::optional<Image> picture = host.renderFresh(audit, ValidationHost::kReferenceFrames, state.apply);
        resetHostileState();
        if (!picture) return "no picture (" + audit.summary() + ")";
        const PictureDifference difference = comparePictures(*picture, clean);
        return difference.matches() ? "" : difference.describe();
    });
    if (!problem.empty()) return CheckOutcome::fail("the picture depends on the incoming state: " + problem);
    return CheckOutcome::pass("the same picture with all " + std::to_string(states.size() - 1) +
                              " odd incoming states set at once");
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
