// The plugin objects alive in this process: the GL-free prototype that answers the host's queries,
// and the instances the host created with GL. Host instance ids are checked against this table, so
// a stale or made-up id is refused instead of dereferenced.
#pragma once

#include "ffgl/PluginInstance.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ffgl {

class InstanceTable {
public:
    static InstanceTable& process();

    // The prototype, built on first need with the registered factory; nullptr when that fails.
    PluginInstance* prototype();
    // Drops the prototype unless instances are still alive (some hosts deinitialise per instance).
    void releasePrototypeIfIdle();

    // Takes the instance over; when that throws (no memory) the caller still owns it.
    PluginInstance* add(std::unique_ptr<PluginInstance>& instance);
    // The live instance with this id, or nullptr.
    PluginInstance* find(const void* id);
    // Takes a live instance out of the table; nullptr when the id is unknown.
    std::unique_ptr<PluginInstance> remove(const void* id);

private:
    std::mutex mMutex;
    std::unique_ptr<PluginInstance> mPrototype;
    std::vector<std::unique_ptr<PluginInstance>> mInstances;
};

}  // namespace ffgl
