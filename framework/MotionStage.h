// The motion passes: the motion history at the field resolution (motionField: r history, g raw
// change, b luma) and the motion reveal at the stabilised input's resolution (revealField: r
// history, g raw change), which lets only the moving parts of the picture carry the effect.
#pragma once

#include "framework/FieldLowPass.h"
#include "framework/FieldTargets.h"
#include "framework/FrameContext.h"
#include "framework/StabilisationStage.h"
#include "gl/PassProgram.h"
#include "gl/TargetGroup.h"

namespace fx {

class MotionStage {
public:
    // The motion program, at initialisation. The reveal program is compiled on first need.
    bool compileMotion();
    // Programs and reveal targets; a reveal program that failed to compile is tried again after.
    void release();

    // The motion pass: reads the newest member of `motion`, writes the other and commits. sens is
    // Motion_Sens, decay the per-frame history factor.
    void drawMotion(const FrameContext& frame, gl::PingPongPair& motion, float sens, float decay) const;

    // Frames where the reveal does not run.
    void deactivateReveal() { mRevealActive = false; }
    // The stabilised input after its pass this frame: targets made at a new size release the
    // reveal targets (made again at the new size when the reveal next runs).
    void stabilised(const StabilisationStage::Result& stabilised);
    // The reveal pass right after the stabilisation pass, at the stabilised input's size. Returns
    // the new reveal field, or 0 when there is none this frame (no stabilised input, no program or
    // no targets).
    GLuint runReveal(const FrameContext& frame, const StabilisationStage::Result& stabilised, Size size,
                     float threshold, float decay);

    // The wide reveal: `revealField` (laid out like the host texture) low-passed with a Gaussian of
    // kRevealSpreadSigma picture heights into a target of `size` (lowPassSize of the field), in
    // picture uv. Returns it, or 0 when its targets cannot be had this frame. The main pass lights
    // the effect where 2.5 times this is high (and on the performer's own pixels where the reveal
    // is), so the effect shows around a moving part, its halo too, with a soft edge, instead of
    // stopping at the part's own changed pixels.
    GLuint spreadReveal(const FrameContext& frame, GLuint revealField, Size size);

    // How far the reveal reaches past the moving parts: beside a large moving region the effect is
    // at full strength up to 0.08 picture heights away, at half 0.13 away, and gone from 0.2 on.
    static constexpr float kRevealSpreadSigma = 0.1f;

    bool revealProgramFailed() const { return mRevealFailed; }

private:
    gl::PassProgram mMotion;
    gl::PassProgram mReveal;
    FieldLowPass mRevealLowPass;
    gl::TargetGroup<2> mRevealWide;
    bool mRevealFailed = false;
    gl::PingPongPair mRevealPair;
    bool mRevealActive = false;
};

}  // namespace fx
