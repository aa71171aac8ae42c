// The effect framework: the base of every effect in the family.
//
// An effect's constructor declares its own parameters, sets its switches (EnablePre, EnableState,
// EnableHistory) and then calls Setup with its GLSL body. Setup declares the framework's
// parameter block after the effect's and builds the shader sources. Init, Render and Clean run the
// framework's GL work; the five hooks let an effect add to the main pass.
#pragma once

#include "debris/DebrisPieces.h"
#include "ffgl/Effect.h"
#include "framework/FieldStage.h"
#include "framework/FramePlan.h"
#include "framework/FrameworkParameters.h"
#include "framework/FrameworkSwitches.h"
#include "framework/MainPrograms.h"
#include "framework/MemoryStages.h"
#include "framework/MotionStage.h"
#include "framework/PerformanceLog.h"
#include "framework/PhysicsStage.h"
#include "framework/ScaledOutput.h"
#include "framework/SharedFields.h"
#include "framework/StabilisationStage.h"
#include "gl/GlObject.h"
#include "gl/ProgramCache.h"

#include <optional>
#include <string>
#include <vector>

namespace fx {

class FXBase : public ffgl::Effect {
public:
    ~FXBase() override;

    const FrameworkSwitches& switches() const { return mSwitches; }
    const std::string& mainSource() const { return fragmentText(); }
    const std::string& preSource() const { return mPreSource; }
    const std::string& stateSource() const { return mStateSource; }
    // The main source specialised to each set of optional steps short of every one (MainSteps.h).
    const std::vector<MainVariantText>& mainVariantSources() const { return mMainVariantSources; }
    // The optional steps compiled into the program the last frame's main pass drew with.
    MainSteps mainStepsDrawn() const { return mMainPrograms.forSteps(mFrameSteps).steps(); }
    // Size of the pre target drawn in the last frame; 0 x 0 when there is none.
    Size preTargetSize() const { return mPre.ready() ? mPre.size() : Size{}; }
    // The debris pieces, for tests and tools (their state textures, frame count and clock).
    const debris::DebrisPieces& debrisPieces() const { return mDebris; }

protected:
    FXBase();

    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnableHistory(int count, float scale = 0.5f, float defaultDelay = 0.1f);
    void EnableBrand() { mSwitches.brand = true; }

    // The framework's setup call, once, at the end of the effect's constructor.
    void Setup(const std::string& body, bool make3D, int defaultDebrisMaterial, int defaultsKind);

    std::uint32_t Init() override;
    // Reads this frame's framework parameters and picks the main program for the steps they switch on.
    ProgramUniforms programForFrame() override;
    std::uint32_t Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Hooks, empty here.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void OnBrandUniforms(GLuint mainProgram) {}
    virtual void AfterBrandDraw() {}

private:
    // What this frame's plan depends on.
    FrameInputs frameInputs(const ffgl::FFGLTextureStruct& input, const GLint hostViewport[4]) const;
    FrameContext beginFrame(const ffgl::FFGLTextureStruct& input, const GLint hostViewport[4], GLuint hostFramebuffer,
                            const FramePlan& plan);
    // Walks the plan: each planned pass in order (the frame clock among them), with OnFieldsReady
    // when the field group ends. A timing group begins where a pass's group differs from the one
    // before. When the debris setup fails, the frame goes on from the main pass of the plan
    // without debris for the same inputs.
    void execute(const FramePlan& plan, const FrameInputs& inputs, FrameContext& frame);
    // Starts the pass-time groups after `last` up to `next` (each group every frame, in order).
    static void beginTimingGroups(std::optional<PassGroup> last, PassGroup next);
    // Binds the host framebuffer and viewport for a pass that draws into them.
    static void bindHostFramebuffer();
    // After the field passes: the fields as later passes see them, then the hook.
    void finishFields(FrameContext& frame);
    // Every shared field as it stands now: its producer's newest target, or a stand-in.
    SharedFieldTextures sharedFieldsNow(const FrameContext& frame) const;
    void drawMainPass(const FrameContext& frame, bool offscreen);

    FrameworkSwitches mSwitches;
    FrameworkParameterIndices mParameterIndices;
    PerfMonitor mPerf;
    std::string mPreSource;
    std::string mStateSource;
    std::vector<MainVariantText> mMainVariantSources;
    gl::ErrorLocator mPreErrorLocator;
    gl::ErrorLocator mStateErrorLocator;

    StabilisationStage mStabilisation;
    FieldStage mFields;
    MotionStage mMotion;
    PhysicsStage mPhysics;
    PreStage mPre;
    StateStage mState;
    EchoStage mEcho;
    ScaledOutput mScaledOutput;
    debris::DebrisPieces mDebris;
    // A 1 x 1 transparent texture read where a field has no producing pass this frame, so the
    // main program sees "nothing there" instead of whatever a host left on that unit.
    gl::RenderTarget mNeutralField;
    // A 1 x 1 opaque white texture read as the reveal field in frames where no reveal pass produced
    // one (its program or targets could not be had): "everything moves", so Motion_Mode shows the
    // whole effect instead of the plain source.
    gl::RenderTarget mFullReveal;
    MainPrograms mMainPrograms;
    // This frame's framework parameters, read once in programForFrame, and the steps they switch on.
    FrameworkValues mFrameParameters;
    MainSteps mFrameSteps = 0;

    double mLastFrameTime = -1.0;
    float mDt = 1.f / 60.f;
    BarClock mBarClock;
};

}  // namespace fx
