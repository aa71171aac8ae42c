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

void* InstanceTable::add(std::unique_ptr<PluginInstance>& instance) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInstances.reserve(mInstances.size() + 1);  // the only step that can throw
    // Above the range of small integers a host might pass by mistake, and a multiple of 16, so
    // never the odd FF_FAIL pattern.
    const std::uintptr_t id = 0x10000u + 16u * static_cast<std::uintptr_t>(++mIdsIssued);
    mInstances.push_back(Entry{id, std::move(instance)});
    return reinterpret_cast<void*>(id);
}

PluginInstance* InstanceTable::find(const void* id) {
    const auto key = reinterpret_cast<std::uintptr_t>(id);
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Entry& entry : mInstances) {
        if (entry.id == key) return entry.instance.get();
    }
    return nullptr;
}

std::unique_ptr<PluginInstance> InstanceTable::remove(const void* id) {
    const auto key = reinterpret_cast<std::uintptr_t>(id);
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = std::find_if(mInstances.begin(), mInstances.end(), [key](const Entry& entry) { return entry.id == key; });
    if (it == mInstances.end()) return nullptr;
    std::unique_ptr<PluginInstance> instance = std::move(it->instance);
    mInstances.erase(it);
    return instance;
}

}  // namespace ffgl
