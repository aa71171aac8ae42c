// Render targets that live together: created at one size and format, re-created together when the
// size changes or any member went missing, and released together. One failure behaviour for all:
// when a member cannot be created the whole group is released and is not ready, and the next
// ensure() tries again.
#pragma once

#include "gl/RenderTarget.h"
#include "gl/Size.h"

#include <array>

namespace gl {

enum class Ensured { Unchanged, Recreated, Failed };

// Warm-up: a pass blends with its previous output only when its counter is below 1. Counters are
// set to 2 when targets are (re)created or the pass switches on, so the first two frames carry no
// history.
class WarmUp {
public:
    float warm() const { return mCounter < 1 ? 1.f : 0.f; }
    void restart() { mCounter = 2; }
    void ranOnce() {
        if (mCounter > 0) --mCounter;
    }

private:
    int mCounter = 2;
};

template <std::size_t N>
class TargetGroup {
public:
    // Makes sure the first `count` members exist at `size` in `format`; the others stay empty.
    // Members made anew are cleared to transparent black when `cleared` is set.
    Ensured ensure(Size size, GLenum format, bool cleared = false, std::size_t count = N) {
        if (ready() && size == mSize && format == mFormat && count == mCount) return Ensured::Unchanged;
        release();
        for (std::size_t i = 0; i < count && i < N; ++i) {
            if (!mTargets[i].create(size.width, size.height, format)) {
                release();
                return Ensured::Failed;
            }
            if (cleared) mTargets[i].clear();
        }
        mSize = size;
        mFormat = format;
        mCount = count;
        return Ensured::Recreated;
    }

    void release() {
        for (RenderTarget& target : mTargets) target.destroy();
        mSize = Size{};
        mCount = 0;
    }

    bool ready() const {
        if (mCount == 0) return false;
        for (std::size_t i = 0; i < mCount; ++i)
            if (!mTargets[i].valid()) return false;
        return true;
    }
    Size size() const { return mSize; }
    std::size_t count() const { return mCount; }
    // Clears every member to transparent black.
    void clear() const {
        for (std::size_t i = 0; i < mCount; ++i) mTargets[i].clear();
    }
    const RenderTarget& operator[](std::size_t i) const { return mTargets[i]; }

private:
    std::array<RenderTarget, N> mTargets;
    Size mSize;
    GLenum mFormat = GL_RGBA8;
    std::size_t mCount = 0;
};

// A ping-pong pair for a pass that reads its own previous output: it reads newest() and writes
// writeTarget(); commit() then makes the written member the newest and counts the warm-up down.
// Re-creation restarts the warm-up.
class PingPongPair {
public:
    Ensured ensure(Size size, GLenum format, bool cleared = false) {
        const Ensured result = mPair.ensure(size, format, cleared);
        if (result == Ensured::Recreated) mWarmUp.restart();
        return result;
    }
    void release() { mPair.release(); }
    void clear() const { mPair.clear(); }
    bool ready() const { return mPair.ready(); }
    Size size() const { return mPair.size(); }

    const RenderTarget& newest() const { return mPair[mNewest]; }
    const RenderTarget& writeTarget() const { return mPair[mNewest ^ 1u]; }
    void commit() {
        mNewest ^= 1u;
        mWarmUp.ranOnce();
    }
    float warm() const { return mWarmUp.warm(); }
    void restartWarmUp() { mWarmUp.restart(); }

private:
    TargetGroup<2> mPair;
    std::size_t mNewest = 0;
    WarmUp mWarmUp;
};

// The size and format of a target.
struct TargetShape {
    Size size;
    GLenum format = GL_RGBA8;
    bool operator==(const TargetShape& o) const { return size == o.size && format == o.format; }
    bool operator!=(const TargetShape& o) const { return !(*this == o); }
};

// Ping-pong pairs that take turns together, each pair at its own size and format: pair i reads
// newest(i) and writes writeTarget(i), and one commit() makes the written member of every pair the
// newest. The pairs are made, re-made and released as one, with the group's failure behaviour: when
// any member cannot be created, every pair is released and not ready.
template <std::size_t N>
class PingPongPairs {
public:
    // Makes sure pair i exists at shapes[i]. When any pair is missing or asked for at another shape,
    // all are made anew, cleared to transparent black when `cleared` is set.
    Ensured ensure(const std::array<TargetShape, N>& shapes, bool cleared = false) {
        if (ready() && shapes == mShapes) return Ensured::Unchanged;
        release();
        for (std::size_t i = 0; i < N; ++i) {
            if (mPairs[i].ensure(shapes[i].size, shapes[i].format, cleared) == Ensured::Failed) {
                release();
                return Ensured::Failed;
            }
        }
        mShapes = shapes;
        return Ensured::Recreated;
    }

    void release() {
        for (TargetGroup<2>& pair : mPairs) pair.release();
    }

    bool ready() const {
        for (const TargetGroup<2>& pair : mPairs)
            if (!pair.ready()) return false;
        return true;
    }

    const RenderTarget& newest(std::size_t pair) const { return mPairs[pair][mNewest]; }
    const RenderTarget& writeTarget(std::size_t pair) const { return mPairs[pair][mNewest ^ 1u]; }
    void commit() { mNewest ^= 1u; }

private:
    std::array<TargetGroup<2>, N> mPairs;
    std::array<TargetShape, N> mShapes{};
    std::size_t mNewest = 0;
};

}  // namespace gl
