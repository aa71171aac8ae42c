// The effect framework: the base of every effect in the family.
//
// An effect's constructor declares its own parameters, sets its switches (EnablePre, EnableState,
// EnableHistory) and then calls Setup with its GLSL body. Setup declares the framework's
// parameter block after the effect's and builds the shader sources. Init, Render and Clean run the
// framework's GL work; the five hooks let an effect add to the main pass.
#pragma once

#include "ffgl/Effect.h"
#include "framework/gl/GlObject.h"
#include "framework/gl/ProgramCache.h"

#include <string>

namespace fx {

// Switches an effect sets before Setup, and what Setup derived from them and from the body.
struct FrameworkSwitches {
    bool preOn = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;

    bool stateOn = false;
    float stateScale = 1.0f;
    int stateIterations = 1;

    int echoCount = 0;  // 0 to 4; 0 = history off
    float echoScale = 0.5f;
    float echoDefaultDelay = 0.1f;

    bool brand = false;

    // Set by Setup.
    bool make3D = false;
    int defaultDebrisMaterial = 0;  // 0..9
    int defaultsKind = 0;
    bool frameworkMotion = false;   // the framework owns the motion parameters and runs the motion pass
    bool genericInertia = false;    // the body does not handle inertia itself
};

class FXBase : public ffgl::Effect {
public:
    ~FXBase() override;

    const FrameworkSwitches& switches() const { return mSwitches; }
    const std::string& mainSource() const { return fragmentText(); }
    const std::string& preSource() const { return mPreSource; }
    const std::string& stateSource() const { return mStateSource; }

protected:
    FXBase();

    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnableHistory(int count, float scale = 0.5f, float defaultDelay = 0.1f);
    void EnableBrand() { mSwitches.brand = true; }

    // The framework's setup call, once, at the end of the effect's constructor.
    void Setup(const std::string& body, bool make3D, int defaultDebrisMaterial, int defaultsKind);

    std::uint32_t Init() override;
    std::uint32_t Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Hooks, empty here.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void OnBrandUniforms(GLuint mainProgram) {}
    virtual void AfterBrandDraw() {}

    const gl::SharedProgram& preProgram() const { return mPreProgram; }
    const gl::SharedProgram& stateProgram() const { return mStateProgram; }

private:
    struct MainPassSamplers {
        GLint maskField = -1, motionField = -1, preTex = -1, physField = -1, revealField = -1, inertiaField = -1;
    };

    FrameworkSwitches mSwitches;
    std::string mPreSource;
    std::string mStateSource;
    gl::ErrorLocator mPreErrorLocator;
    gl::ErrorLocator mStateErrorLocator;
    gl::SharedProgram mPreProgram;
    gl::SharedProgram mStateProgram;
    // A 1 x 1 transparent texture read wherever a field has no producing pass yet, so the main
    // program sees "nothing there" (no mask, no motion, no displacement) instead of the input.
    gl::Texture mNeutralField;
    MainPassSamplers mMainSamplers;
};

}  // namespace fx
