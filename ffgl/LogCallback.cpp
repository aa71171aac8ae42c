#include "ffgl/LogCallback.h"

#include <atomic>

namespace ffgl {
namespace {
std::atomic<LogCallbackFunc> gCallback{nullptr};
}

void storeLogCallback(LogCallbackFunc callback) { gCallback.store(callback); }
LogCallbackFunc storedLogCallback() { return gCallback.load(); }

}  // namespace ffgl
