#include "ffgl/InstanceTable.h"

#include "ffgl/PluginRegistry.h"

#include <algorithm>

namespace ffgl {

InstanceTable& InstanceTable::process() {
    // Never destroyed: hosts may call in while the process is exiting.
    static InstanceTable* table = new InstanceTable();
    return *table;
}

PluginInstance* InstanceTable::prototype() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPrototype) {
        const RegisteredPlugin* plugin = registeredPlugin();
        if (plugin == nullptr || plugin->factory == nullptr) return nullptr;
        mPrototype = plugin->factory();
    }
    return mPrototype.get();
}

void InstanceTable::releasePrototypeIfIdle() {
    std::unique_ptr<PluginInstance> released;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mInstances.empty()) released = std::move(mPrototype);
    }
}

PluginInstance* InstanceTable::add(std::unique_ptr<PluginInstance>& instance) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInstances.reserve(mInstances.size() + 1);  // the only step that can throw
    mInstances.push_back(std::move(instance));
    return mInstances.back().get();
}

PluginInstance* InstanceTable::find(const void* id) {
    if (id == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& instance : mInstances) {
        if (instance.get() == id) return instance.get();
    }
    return nullptr;
}

std::unique_ptr<PluginInstance> InstanceTable::remove(const void* id) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = std::find_if(mInstances.begin(), mInstances.end(),
                           [id](const std::unique_ptr<PluginInstance>& instance) { return instance.get() == id; });
    if (it == mInstances.end()) return nullptr;
    std::unique_ptr<PluginInstance> instance = std::move(*it);
    mInstances.erase(it);
    return instance;
}

}  // namespace ffgl
