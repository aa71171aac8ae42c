#include "tools/ffgl-host/PluginLog.h"

#include <cstdio>

namespace ffglhost {

void forwardPluginLog(const char* message) {
    if (message == nullptr) return;
    std::fprintf(stderr, "[plugin] %s\n", message);
}

}  // namespace ffglhost
