// The effect's optional services beyond one stateless pass: the pre-pass (expensive smooth content
// at reduced size), state memory (a ping-pong pair the effect reads back every frame) and the echo
// history (past input frames).
#pragma once

#include "framework/EffectPassProgram.h"
#include "framework/FrameContext.h"
#include "framework/SharedFields.h"
#include "gl/PassProgram.h"
#include "gl/TargetGroup.h"

#include <array>

namespace fx {

class PreStage {
public:
    EffectPassProgram& program() { return mProgram; }
    void release();
    // Draws fxPre into the pre target, creating it at `size` (RGBA16F, or RGBA32F for an effect's
    // fixed-size pre target). `shared` holds the shared fields as they stand when the pass runs.
    void run(const FrameContext& frame, Size size, bool fullFloat, SharedFieldTextures shared);
    bool ready() const { return mTarget.ready(); }
    GLuint texture() const { return mTarget[0].texture(); }
    Size size() const { return mTarget.size(); }

private:
    EffectPassProgram mProgram;
    gl::TargetGroup<1> mTarget;
};

class StateStage {
public:
    EffectPassProgram& program() { return mProgram; }
    void release();
    // Runs the state iterations; each reads the newest state and this frame's pre target over the
    // shared fields in `shared`.
    void run(const FrameContext& frame, Size size, int iterations, const PreStage* pre, SharedFieldTextures shared);
    bool ready() const { return mPair.ready(); }
    GLuint newest() const { return mPair.newest().texture(); }
    Size size() const { return mPair.size(); }
    float interval() const { return mInterval; }

private:
    EffectPassProgram mProgram;
    gl::PingPongPair mPair;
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
    bool ready() const { return mSlots.ready(); }
    // The slot shown as echoTex<i> (newest first) and its age in seconds at time now.
    GLuint texture(int i) const;
    float age(int i, double now) const;

private:
    gl::PassProgram mProgram;
    gl::TargetGroup<4> mSlots;  // the ring of history slots; mSlots.count() of them in use
    std::array<double, 4> mCaptureTime{};
    int mNextSlot = 0;
    double mLastCapture = -1.0;
};

}  // namespace fx
