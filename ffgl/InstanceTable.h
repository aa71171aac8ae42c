// The plugin objects alive in this process: the GL-free prototype that answers the host's queries,
// and the instances the host created with GL. Host instance ids are checked against this table, so
// a stale or made-up id is refused instead of dereferenced. Ids are handed out once for the life of
// the process: a host still holding the id of a removed instance cannot reach one created later,
// even when the new object lands at the same address.
#pragma once

#include "ffgl/PluginInstance.h"

#include <cstdint>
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

    // Takes the instance over and returns its new id (never NULL, never the FF_FAIL pattern); when
    // that throws (no memory) the caller still owns it.
    void* add(std::unique_ptr<PluginInstance>& instance);
    // The live instance with this id, or nullptr.
    PluginInstance* find(const void* id);
    // Takes a live instance out of the table; nullptr when the id is unknown.
    std::unique_ptr<PluginInstance> remove(const void* id);

private:
    std::mutex mMutex;
    std::unique_ptr<PluginInstance> mPrototype;
    struct Entry {
        std::uintptr_t id;
        std::unique_ptr<PluginInstance> instance;
    };
    std::vector<Entry> mInstances;
    std::uint64_t mIdsIssued = 0;
};

}  // namespace ffgl
