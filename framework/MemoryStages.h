// The effect's optional services beyond one stateless pass: the pre-pass (expensive smooth content
// at reduced size), state memory (a ping-pong pair the effect reads back every frame) and the echo
// history (past input frames).
#pragma once

#include "framework/EffectPassProgram.h"
#include "framework/FieldTargets.h"
#include "framework/FrameContext.h"
#include "framework/PassProgram.h"
#include "framework/SharedFields.h"

#include <array>

namespace fx {

class PreStage {
public:
    EffectPassProgram& program() { return mProgram; }
    void release();
    // Draws fxPre into the pre target, creating it at `size` (RGBA16F, or RGBA32F for an effect's
    // fixed-size pre target). `shared` holds the shared fields as they stand when the pass runs.
    void run(const FrameContext& frame, Size size, bool fullFloat, SharedFieldTextures shared);
    bool ready() const { return mTarget.valid() && mSize.width > 0; }
    GLuint texture() const { return mTarget.texture(); }
    Size size() const { return mSize; }

private:
    EffectPassProgram mProgram;
    gl::RenderTarget mTarget;
    Size mSize;
};

class StateStage {
public:
    EffectPassProgram& program() { return mProgram; }
    void release();
    // Runs the state iterations; each reads the newest state and this frame's pre target over the
    // shared fields in `shared`.
    void run(const FrameContext& frame, Size size, int iterations, const PreStage* pre, SharedFieldTextures shared);
    bool ready() const { return mSize.width > 0 && mPair[0].valid(); }
    GLuint newest() const { return mPair[static_cast<size_t>(mIndex)].texture(); }
    Size size() const { return mSize; }
    float interval() const { return mInterval; }

private:
    EffectPassProgram mProgram;
    std::array<gl::RenderTarget, 2> mPair;
    Size mSize;
    int mIndex = 0;
    double mLastTime = -1.0;
    float mInterval = 1.f / 60.f;
};

class EchoStage {
public:
    bool compile();
    void release();
    // Captures the frame's input into `count` slots of `size` when due. delaySeconds is the capture
    // interval.
    void run(const FrameContext& frame, int count, Size size, double delaySeconds);
    bool ready() const { return mSize.width > 0 && mSlots[0].valid(); }
    // The slot shown as echoTex<i> (newest first) and its age in seconds at time now.
    GLuint texture(int i) const;
    float age(int i, double now) const;

private:
    PassProgram mProgram;
    std::array<gl::RenderTarget, 4> mSlots;
    std::array<double, 4> mCaptureTime{};
    Size mSize;
    int mCount = 0;
    int mNextSlot = 0;
    double mLastCapture = -1.0;
};

}  // namespace fx
