// The file side of the platform interface that is the same everywhere: the local time stamp.
#include "platform/Platform.h"

#include <ctime>

namespace platform {

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace platform
