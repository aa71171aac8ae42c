#include "framework/gl/SharedTargetCache.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cassert>
#include <memory>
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

// No lock: instances render one at a time on the host's GL thread. Never destroyed.
std::vector<std::unique_ptr<SharedTarget>>& cache() {
    static auto* entries = new std::vector<std::unique_ptr<SharedTarget>>();
    return *entries;
}

bool matches(const SharedTarget& entry, platform::ContextKey context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.target.internalFormat() == GL_RGBA8 && entry.target.valid();
}

}  // namespace

SharedTargetReference::~SharedTargetReference() { assert(mEntry == nullptr && "shared target not released"); }

bool SharedTargetReference::acquire(int width, int height) {
    const platform::ContextKey context = platform::currentGlContext();
    if (mEntry && matches(*mEntry, context, width, height)) return true;
    release();
    for (const auto& entry : cache()) {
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
    if (!entry->target.create(width, height, GL_RGBA8)) {
        entry->target.destroy();
        return false;
    }
    mEntry = entry.get();
    cache().push_back(std::move(entry));
    return true;
}

void SharedTargetReference::release() {
    SharedTarget* entry = mEntry;
    mEntry = nullptr;
    if (entry == nullptr) return;
    if (entry->refs-- >= 2) return;
    auto& entries = cache();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [entry](const std::unique_ptr<SharedTarget>& e) { return e.get() == entry; });
    if (it == entries.end()) return;
    (*it)->target.destroy();
    entries.erase(it);
}

const RenderTarget* SharedTargetReference::target() const { return mEntry ? &mEntry->target : nullptr; }

int sharedTargetCount() { return static_cast<int>(cache().size()); }

}  // namespace gl
