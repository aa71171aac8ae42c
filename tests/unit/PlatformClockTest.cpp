// The platform clocks read the clocks they promise: the monotonic time is the steady clock, which a
// change of the system time never moves, and the wall time is the system clock. Each reading must
// fall between two readings of the standard clock it stands for, taken just before and just after;
// read from the other clock it lands far outside (the steady clock does not count from the epoch).
#include "framework/PerformanceLog.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace {

template <typename Clock>
std::int64_t standardNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
}

TEST(PlatformClock, EachClockReadsTheStandardClockItStandsFor) {
    struct Case {
        const char* name;
        std::function<std::int64_t()> platformNanoseconds;
        std::function<std::int64_t()> standard;
    };
    const Case cases[] = {
        {"monotonic: the steady clock", platform::monotonicNanoseconds, standardNanoseconds<std::chrono::steady_clock>},
        {"wall: the system clock", platform::wallClockNanoseconds, standardNanoseconds<std::chrono::system_clock>},
    };
    for (const Case& c : cases) {
        const std::int64_t before = c.standard();
        const std::int64_t reading = c.platformNanoseconds();
        const std::int64_t after = c.standard();
        EXPECT_LE(before, reading) << c.name;
        EXPECT_LE(reading, after) << c.name;
    }
}

// The performance log's windows and scans run on the monotonic clock, in seconds.
TEST(PlatformClock, ThePerformanceLogRunsOnTheMonotonicClock) {
    const std::function<double()> now = fx::systemPerfEnvironment().now;
    const double before = static_cast<double>(standardNanoseconds<std::chrono::steady_clock>()) / 1e9;
    const double reading = now();
    const double after = static_cast<double>(standardNanoseconds<std::chrono::steady_clock>()) / 1e9;
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
}

}  // namespace
