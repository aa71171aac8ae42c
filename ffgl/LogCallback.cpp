#include "ffgl/LogCallback.h"

#include "ffgl/PluginRegistry.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace ffgl {
namespace {

std::atomic<LogCallbackFunc> gCallback{nullptr};

// Host logs gather many plugins' lines: each of ours says whose it is.
void sendToHost(const char* line) {
    const LogCallbackFunc callback = gCallback.load();
    if (callback == nullptr) return;
    const RegisteredPlugin* plugin = registeredPlugin();
    std::string message;
    if (plugin != nullptr) {
        const char* name = plugin->info.PluginName;
        message.assign(name, std::find(name, name + sizeof(plugin->info.PluginName), '\0'));
        message += ": ";
    }
    message += line;
    callback(message.c_str());
}

}  // namespace

void storeLogCallback(LogCallbackFunc callback) {
    gCallback.store(callback);
    platform::setDiagnosticSink(callback != nullptr ? sendToHost : nullptr);
}

}  // namespace ffgl
