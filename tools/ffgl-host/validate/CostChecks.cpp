// cost: what a frame costs, in copies of a one-pass texture copy drawn in the same run (so the
// figure travels between machines better than milliseconds do). Reported, never judged.
#include <chrono>
#include <cstdio>

#include "tools/ffgl-host/BenchCommand.h"
#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

// The first frame of the steady check is drawn but not timed, so one-off setup in the plugin's
// first process call stays out of the median; the remaining frames give five samples.
constexpr int kWarmupFrames = 1;
constexpr int kTimedFrames = 5;

// Waits for the GPU before starting the clock so earlier queued work is not counted, and again
// after `work` so the GL commands it issued finish inside the interval; returns wall time in
// milliseconds.
double millisecondsOf(const std::function<void()>& work) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    work();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Expresses a time as a multiple of one copy pass, e.g. 3 ms with a 0.25 ms copy gives "3.00 ms =
// 12 copies"; a copy time of zero or less reports 0 copies instead of dividing.
std::string inCopies(double milliseconds, double copy) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2f ms = %.0f copies", milliseconds, copy > 0.0 ? milliseconds / copy : 0.0);
    return text;
}

std::string sizeText(ValidationHost& host) {
    return std::to_string(host.width()) + "x" + std::to_string(host.height());
}

CheckOutcome checkFirstFrame(ValidationHost& host) {
    host.plugin();
    const double copy = host.copyMilliseconds();
    CallAudit audit;
    ffgl::FFInstanceID instance = nullptr;
    const double instantiateMs = millisecondsOf([&] { instance = host.instantiate(audit); });
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    bool drawn = false;
    host.input(0);  // the input picture is the host's work, made before the clock starts
    const double firstMs = millisecondsOf([&] { drawn = host.frame(audit, instance, 0, checkFrameSeconds(0)); });
    // Released before `drawn` is looked at, so a failed frame does not leave the instance alive.
    host.deinstantiate(audit, instance);
    if (!drawn) return CheckOutcome::notApplicable("cannot tell: the first frame answered failure");
    char copyText[48];
    std::snprintf(copyText, sizeof copyText, "; a copy takes %.3f ms", copy);
    return CheckOutcome::pass("at " + sizeText(host) + ": instantiate " + inCopies(instantiateMs, copy) +
                                  ", first frame " + inCopies(firstMs, copy) + copyText,
                              Basis::None);
}

CheckOutcome checkSteadyFrame(ValidationHost& host) {
    host.plugin();
    const double copy = host.copyMilliseconds();
    CallAudit audit;
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    std::vector<double> times;
    bool drawn = true;
    // Stops at the first frame that answers failure; i runs 0 to 5 and only i >= 1 is kept, so
    // `times` holds five values when every frame was drawn.
    for (int i = 0; i < kWarmupFrames + kTimedFrames && drawn; ++i) {
        host.input(i);
        const double ms = millisecondsOf([&] { drawn = host.frame(audit, instance, i, checkFrameSeconds(i)); });
        if (i >= kWarmupFrames) times.push_back(ms);
    }
    host.deinstantiate(audit, instance);
    if (!drawn) return CheckOutcome::notApplicable("cannot tell: a frame answered failure");
    return CheckOutcome::pass("at " + sizeText(host) + ": median of " + std::to_string(kTimedFrames) + " frames " +
                                  inCopies(percentile(times, 0.5), copy) + " (for real sizes: ffgl-host bench)",
                              Basis::None);
}

}  // namespace

std::vector<Check> costChecks() {
    return {
        {"first-frame", checkFirstFrame},
        {"steady-frame", checkSteadyFrame},
    };
}

}  // namespace ffglhost
