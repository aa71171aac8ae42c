// The clocks of the platform interface: the C++ standard library provides them on every system.
#include "platform/Platform.h"

#include <chrono>

namespace platform {

std::int64_t wallClockNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t monotonicNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
