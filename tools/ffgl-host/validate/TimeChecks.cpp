// time: the host's clock as hosts really send it: running backwards (a loop point, a scrub), jumping
// far, standing still, and the odd value that is no time at all.
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/Pictures.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

// Formats each time with %g, separated by commas. For example, {0, 3600, 1e6} becomes "0, 3600,
// 1e+06".
std::string joinTimes(const std::vector<double>& times) {
    std::string text;
    char one[32];
    for (double t : times) {
        std::snprintf(one, sizeof one, "%g", t);
        text += (text.empty() ? "" : ", ") + std::string(one);
    }
    return text;
}

// Draws one frame at each time of `times` with one instance; fails on a failed frame or an audit
// problem, warns when the picture of a frame went flat after a first one that was not.
CheckOutcome playTimes(ValidationHost& host, const std::vector<double>& times, const std::string& what) {
    // Without declared set-time support, the check reports not applicable rather than failing.
    if (host.description().capSetTime == 0)
        return CheckOutcome::notApplicable("the plugin does not declare set-time (capability 5), so hosts send none");
    CallAudit audit;
    ffgl::FFInstanceID instance = host.instantiate(audit);
    // A null instance ends the check at once with the audit's failure.
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    std::vector<std::string> failures, flat;
    bool firstFlat = true;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The frame number is the index into times. A failed frame is recorded and the loop goes
        // on, so every time is tried.
        if (!host.frame(audit, instance, static_cast<int>(i), times[i]))
            failures.push_back("process (17) answered failure after set-time " + joinTimes({times[i]}));
        const bool isFlatNow = isFlat(host.readTarget());
        // Flatness is judged against the first frame. A plugin whose first frame is already flat
        // is never flagged, but one that drew something and later goes flat is.
        if (i == 0) firstFlat = isFlatNow;
        if (!firstFlat && isFlatNow) flat.push_back(joinTimes({times[i]}));
    }
    host.deinstantiate(audit, instance);
    // Audit problems come first, then failed frames, then flat pictures; only the first kind found
    // is reported.
    if (!audit.clean()) return audit.failure();
    if (!failures.empty())
        return CheckOutcome::fail(failures.front() + " (times " + joinTimes(times) + ")",
                                  failures.size() > 1 ? failures : std::vector<std::string>{});
    if (!flat.empty()) {
        std::string at;
        for (const std::string& time : flat) at += (at.empty() ? "" : ", ") + time;
        return CheckOutcome::warn("the picture went flat at time " + at + " (times " + joinTimes(times) +
                                  "): a step computed from the time?");
    }
    return CheckOutcome::pass(what + " (" + joinTimes(times) + "): every frame drawn");
}

CheckOutcome checkBackwards(ValidationHost& host) {
    // Times 10, 5 and 0 step back twice, down to zero, before one step forward to 3.
    return playTimes(host, {10.0, 5.0, 0.0, 3.0}, "time running backwards");
}

CheckOutcome checkJumps(ValidationHost& host) {
    // 1.0e6 s is about eleven and a half days and 3.15e7 s about a year, before the time comes
    // back to 1.
    return playTimes(host, {0.0, 3600.0, 1.0e6, 3.15e7, 1.0}, "jumps of an hour, days and a year");
}

CheckOutcome checkRepeats(ValidationHost& host) {
    // Three equal times give two zero steps, then one step of 1/30 s.
    return playTimes(host, {2.0, 2.0, 2.0, 2.0 + 1.0 / 30.0}, "the same time sent again");
}

CheckOutcome checkNotATime(ValidationHost& host) {
    if (host.description().capSetTime == 0)
        return CheckOutcome::notApplicable("the plugin does not declare set-time (capability 5), so hosts send none");
    CallAudit audit;
    PluginLibrary& plugin = host.plugin();
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    // NaN, positive infinity and a negative time are sent in turn to the same instance.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0};
    int refused = 0;
    // One ordinary frame is drawn first; each later process result is folded into drawn.
    bool drawn = host.frame(audit, instance, 0, checkFrameSeconds(0));
    for (double value : values) {
        // A set-time that answers failure only counts as refused. Refusing is allowed, and only
        // the frames decide failure.
        refused +=
            audit.run("set-time (20) " + joinTimes({value}), [&] { return plugin.setTime(instance, value); }) ? 0 : 1;
        // A frame without a new set-time: the odd value stays the host's last word.
        ffgl::FFGLTextureStruct record = host.input(1);
        // Both input slots point at the same record. process gets null instead when the host has
        // no inputs to give.
        ffgl::FFGLTextureStruct* inputs[2] = {&record, &record};
        host.prepareTarget();
        const std::uint32_t count = host.inputCount();
        // drawn sits on the right of the &&, so process is still called after an earlier failure.
        drawn = host.process(audit, instance, count == 0 ? nullptr : inputs, count,
                             "after set-time " + joinTimes({value})) &&
                drawn;
    }
    host.deinstantiate(audit, instance);
    if (!audit.clean()) return audit.failure();
    if (!drawn) return CheckOutcome::fail("process (17) answered failure after set-time NaN, infinity or -1");
    return CheckOutcome::pass(
        "set-time NaN, infinity and -1: " + std::to_string(refused) + " refused, the frames after them drawn",
        Basis::Robustness);
}

}  // namespace

// Each entry pairs a check's name with the function that runs it.
std::vector<Check> timeChecks() {
    return {
        {"backwards", checkBackwards},
        {"jumps", checkJumps},
        {"repeats", checkRepeats},
        {"not-a-time", checkNotATime},
    };
}

}  // namespace ffglhost
