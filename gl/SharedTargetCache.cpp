/*
 * Shares RGBA8 render targets among references that ask for the same size on the same context,
 * keeping a reference count per entry in a never-destroyed list guarded by one mutex; acquire
 * reuses or creates an entry and release destroys it when its last reference goes.
 */
#include "gl/SharedTargetCache.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>
#include <vector>

namespace gl {

struct SharedTarget {
    platform::ContextKey context = 0;
    int width = 0;
    int height = 0;
    int refs = 1;
    RenderTarget target;
};

namespace {

// Instances render one at a time, but a host may drive instances on different contexts from
// different threads; a mutex keeps the list itself consistent. Never destroyed.
struct Cache {
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedTarget>> entries;
};

Cache& cache() {
    static auto* shared = new Cache();
    return *shared;
}

// Only valid RGBA8 targets match, so entries are never handed out in another format or after being
// destroyed.
bool matches(const SharedTarget& entry, platform::ContextKey context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.target.internalFormat() == GL_RGBA8 && entry.target.valid();
}

}  // namespace

SharedTargetReference::~SharedTargetReference() { assert(mEntry == nullptr && "shared target not released"); }

bool SharedTargetReference::acquire(int width, int height) {
    const platform::ContextKey context = platform::currentGlContext();
    // A reference already holding a matching target keeps it without taking the lock or changing
    // the count.
    if (mEntry && matches(*mEntry, context, width, height)) return true;
    release();
    Cache& shared = cache();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (const auto& entry : shared.entries) {
        if (matches(*entry, context, width, height)) {
            ++entry->refs;
            mEntry = entry.get();
            return true;
        }
    }
    auto entry = std::make_unique<SharedTarget>();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    // The target is created while the mutex is held; on failure the new entry is freed and this
    // reference stays empty, as release already ran.
    if (!entry->target.create(width, height, GL_RGBA8)) {
        entry->target.destroy();
        return false;
    }
    mEntry = entry.get();
    shared.entries.push_back(std::move(entry));
    return true;
}

void SharedTargetReference::release() {
    SharedTarget* entry = mEntry;
    mEntry = nullptr;
    if (entry == nullptr) return;
    Cache& shared = cache();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // The count drops either way: from 2 it becomes 1 and the entry stays, from 1 it becomes 0 and
    // the target is destroyed.
    if (entry->refs-- >= 2) return;
    auto& entries = shared.entries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [entry](const std::unique_ptr<SharedTarget>& e) { return e.get() == entry; });
    if (it == entries.end()) return;
    (*it)->target.destroy();
    entries.erase(it);
}

const RenderTarget* SharedTargetReference::target() const { return mEntry ? &mEntry->target : nullptr; }

int sharedTargetCount() {
    Cache& shared = cache();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return static_cast<int>(shared.entries.size());
}

}  // namespace gl
