// lifecycle: instances made, used and removed again and again, and the library loaded and unloaded,
// leaving no GL error, no GL object and no memory behind.
#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/LiveGlObjects.h"
#include "tools/ffgl-host/validate/ProcessPlatform.h"
#include "tools/ffgl-host/validate/ShaderReplay.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

// GL names probed for live objects: names are handed out from 1 and reused, so a plugin with a
// few hundred objects stays well below.
constexpr GLuint kProbedNames = 4096;
constexpr int kLoadCycles = 4;
constexpr int kInstanceCycles = 5;
constexpr std::size_t kFramesPerCycle = 1;
constexpr int kLongRunFrames = 10;
constexpr int kLongRunSettle = 3;  // frames a plugin may spend creating what it keeps
// Resident memory is measured after warm-up cycles and around each of three blocks of cycles. The
// allocator's and the driver's pools grow for a while and then level off (here by some MiB over the
// first dozen cycles, in steps), and some drivers keep memory for every program linked (measured
// apart, see ShaderReplay); memory a plugin loses with every instance grows in every block.
constexpr int kMemoryWarmupCycles = 8;
constexpr int kMemoryBlocks = 3;
constexpr int kMemoryBlockCycles = 6;
constexpr std::size_t kMemoryGrowthLimit = 3 * 1024 * 1024;  // per block

// One instance's life: made, `frames` frames, removed. False when a call answered failure.
bool oneCycle(ValidationHost& host, CallAudit& audit, int frames) {
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return false;
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) ok = host.frame(audit, instance, i, checkFrameSeconds(i));
    return host.deinstantiate(audit, instance) && ok;
}

CheckOutcome checkLoadUnload(ValidationHost& host) {
    host.unloadPlugin();
    host.input(0);  // the host's own texture, made before counting
    const LiveGlObjects before = countLiveGlObjects(kProbedNames);
    CallAudit audit;
    LiveGlObjects afterFirst;
    for (int cycle = 0; cycle < kLoadCycles; ++cycle) {
        PluginLibrary& library = host.plugin();  // load, get-info, initialise
        if (!oneCycle(host, audit, 1))
            return CheckOutcome::fail("cycle " + std::to_string(cycle) + ": a call answered failure; " +
                                      audit.summary());
        (void)library;
        host.unloadPlugin();  // deinitialise, unload
        const LiveGlObjects after = countLiveGlObjects(kProbedNames);
        if (cycle == 0) {
            afterFirst = after;
        } else {
            const std::string growth = describeGrowth(afterFirst, after);
            if (!growth.empty())
                return CheckOutcome::fail("GL objects left by every load, use and unload: " + growth + " after " +
                                          std::to_string(cycle + 1) + " cycles");
        }
    }
    if (!audit.clean()) return audit.failure();
    const std::string left = describeGrowth(before, afterFirst);
    if (!left.empty())
        return CheckOutcome::warn("after deinitialise (2) and unloading the plugin, GL objects remain (" + left +
                                  "); they do not grow with more loads");
    return CheckOutcome::pass(std::to_string(kLoadCycles) +
                              " loads, each with an instance and a frame, then deinitialise and unload: nothing left");
}

CheckOutcome checkInstanceCycles(ValidationHost& host) {
    host.plugin();
    CallAudit audit;
    LiveGlObjects afterFirst;
    for (int cycle = 0; cycle < kInstanceCycles; ++cycle) {
        if (!oneCycle(host, audit, static_cast<int>(kFramesPerCycle)))
            return CheckOutcome::fail("cycle " + std::to_string(cycle) + ": a call answered failure; " +
                                      audit.summary());
        const LiveGlObjects after = countLiveGlObjects(kProbedNames);
        if (cycle == 0) {
            afterFirst = after;
        } else if (!describeGrowth(afterFirst, after).empty()) {
            return CheckOutcome::fail("GL objects grow with each instance: " + describeGrowth(afterFirst, after) +
                                      " after " + std::to_string(cycle + 1) +
                                      " instantiate-frames-deinstantiate cycles");
        }
    }
    if (!audit.clean()) return audit.failure();
    return CheckOutcome::pass(std::to_string(kInstanceCycles) + " cycles of instantiate, " +
                              countOf(kFramesPerCycle, "frame") + ", deinstantiate: no GL error, no object left");
}

CheckOutcome checkLongRun(ValidationHost& host) {
    CallAudit audit;
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    LiveGlObjects settled;
    std::string failure;
    for (int i = 0; i < kLongRunFrames && failure.empty(); ++i) {
        if (!host.frame(audit, instance, i, checkFrameSeconds(i)))
            failure = "process (17) at frame " + std::to_string(i) + " answered failure";
        if (i + 1 == kLongRunSettle) settled = countLiveGlObjects(kProbedNames);
    }
    const LiveGlObjects last = countLiveGlObjects(kProbedNames);
    host.deinstantiate(audit, instance);
    if (!failure.empty()) return CheckOutcome::fail(failure + (audit.clean() ? "" : "; " + audit.summary()));
    const std::string growth = describeGrowth(settled, last);
    if (!growth.empty())
        return CheckOutcome::fail("GL objects grow with frames: " + growth + " from frame " +
                                  std::to_string(kLongRunSettle) + " to frame " + std::to_string(kLongRunFrames));
    if (!audit.clean()) return audit.failure();
    return CheckOutcome::pass(std::to_string(kLongRunFrames) +
                              " frames of one instance: no GL error, no new object after frame " +
                              std::to_string(kLongRunSettle));
}

std::string kibText(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.0f", bytes / 1024.0);
    return text;
}

// Resident memory over blocks of instance cycles, each followed by a block in which the host alone
// compiles and links the programs an instance makes as often: a leak is what the plugin's blocks
// grow beyond the driver's, in every block.
CheckOutcome checkMemory(ValidationHost& host) {
    host.plugin();
    CallAudit audit;
    const auto cycles = [&](int count) {
        for (int cycle = 0; cycle < count; ++cycle) {
            if (!oneCycle(host, audit, 1)) return false;
        }
        return true;
    };
    if (!cycles(kMemoryWarmupCycles)) return audit.failure("a call answered failure; ");
    // The programs one instance makes, read while it is alive.
    const std::set<GLuint> before = livePrograms(kProbedNames);
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    const ShaderReplay driverWork = ShaderReplay::capture(before, kProbedNames);
    host.deinstantiate(audit, instance);
    const auto replays = [&](int count) {
        for (int cycle = 0; cycle < count; ++cycle) driverWork.replay();
    };
    replays(kMemoryWarmupCycles);
    if (residentMemoryBytes() == 0)
        return CheckOutcome::notApplicable("cannot tell: this system does not report the process's memory");
    std::string pluginGrowth, driverGrowth, ownGrowth;
    int growingBlocks = 0;
    for (int block = 0; block < kMemoryBlocks; ++block) {
        const double start = static_cast<double>(residentMemoryBytes());
        if (!cycles(kMemoryBlockCycles)) return audit.failure("a call answered failure; ");
        const double afterPlugin = static_cast<double>(residentMemoryBytes());
        replays(kMemoryBlockCycles);
        const double afterDriver = static_cast<double>(residentMemoryBytes());
        const double own = (afterPlugin - start) - std::max(0.0, afterDriver - afterPlugin);
        const std::string comma = block == 0 ? "" : ", ";
        pluginGrowth += comma + kibText(afterPlugin - start);
        driverGrowth += comma + kibText(afterDriver - afterPlugin);
        ownGrowth += comma + kibText(own);
        growingBlocks += own > static_cast<double>(kMemoryGrowthLimit);
    }
    const std::string blocks = std::to_string(kMemoryBlocks) + " blocks of " + std::to_string(kMemoryBlockCycles);
    std::string programs = countOf(static_cast<std::size_t>(driverWork.programs()), "program");
    if (driverWork.standIns() > 0)
        programs += " (" + std::to_string(driverWork.standIns()) +
                    " without readable sources, each replaced by a stand-in of medium size)";
    const std::string text =
        "resident memory of the process over " + blocks + " instance cycles " + pluginGrowth +
        " KiB; the host alone compiling and linking the " + programs + " an instance makes as often " + driverGrowth +
        " KiB (the GL driver's share); the plugin's own " + ownGrowth + " KiB (a leak grows more than " +
        std::to_string(kMemoryGrowthLimit / 1024) + " KiB in every block)";
    if (growingBlocks == kMemoryBlocks) return CheckOutcome::fail(text);
    if (!audit.clean()) return audit.failure();
    return CheckOutcome::pass(text);
}

}  // namespace

std::vector<Check> lifecycleChecks() {
    return {
        {"load-unload", checkLoadUnload},
        {"instance-cycles", checkInstanceCycles},
        {"long-run", checkLongRun},
        {"memory", checkMemory},
    };
}

}  // namespace ffglhost
