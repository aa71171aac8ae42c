// RGBA8 render targets shared by the instances on one GL context, by size, with reference counts.
// Users clear and redraw a shared target completely before reading it in the same frame, so
// instances of the same size take turns with one target.
#pragma once

#include "gl/RenderTarget.h"

namespace gl {

struct SharedTarget;

// One instance's hold on a shared target; empty or pointing at a live cache entry.
class SharedTargetReference {
public:
    SharedTargetReference() = default;
    ~SharedTargetReference();
    SharedTargetReference(const SharedTargetReference&) = delete;
    SharedTargetReference& operator=(const SharedTargetReference&) = delete;

    // Points this reference at a valid RGBA8 target of the size on the current context: the one
    // already held, another instance's, or a new one. False when it cannot be created (the
    // reference is then empty).
    bool acquire(int width, int height);
    // Drops the reference; the last user deletes the target (its context must be current).
    void release();

    const RenderTarget* target() const;
    explicit operator bool() const { return mEntry != nullptr; }

private:
    SharedTarget* mEntry = nullptr;
};

// Diagnostics for tests: entries currently in the cache.
int sharedTargetCount();

}  // namespace gl
