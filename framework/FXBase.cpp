#include "framework/FXBase.h"

#include "framework/FrameworkParameters.h"
#include "framework/ShaderAssembly.h"
#include "framework/ShaderErrorLocator.h"
#include "framework/gl/ScopedBindings.h"

#include <algorithm>

namespace fx {

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    mSwitches.preOn = true;
    mSwitches.preScale = scale;
    mSwitches.prePixelBudget = pixelBudget;
    mSwitches.preFixedWidth = fixedWidth;
    mSwitches.preFixedHeight = fixedHeight;
}

void FXBase::EnableState(float scale, int iterations) {
    mSwitches.stateOn = true;
    mSwitches.stateScale = scale;
    mSwitches.stateIterations = std::max(1, iterations);
}

void FXBase::EnableHistory(int count, float scale, float defaultDelay) {
    mSwitches.echoCount = std::clamp(count, 0, 4);
    mSwitches.echoScale = scale;
    mSwitches.echoDefaultDelay = defaultDelay;
}

void FXBase::Setup(const std::string& body, bool make3D, int defaultDebrisMaterial, int defaultsKind) {
    mSwitches.defaultDebrisMaterial = std::clamp(defaultDebrisMaterial, 0, 9);
    mSwitches.make3D = make3D;
    mSwitches.defaultsKind = defaultsKind;
    mSwitches.genericInertia = body.find("bodyVel") == std::string::npos && body.find("inertia") == std::string::npos;

    FrameworkParameterOptions options;
    options.make3D = make3D;
    options.defaultsKind = defaultsKind;
    mSwitches.frameworkMotion = declareFrameworkParameters(parameters(), options).frameworkMotion;

    AssemblyOptions assembly;
    assembly.genericInertia = mSwitches.genericInertia;
    assembly.make3D = make3D;
    assembly.motionReveal = mSwitches.frameworkMotion;
    assembly.brand = mSwitches.brand;
    assembly.pre = mSwitches.preOn;
    assembly.state = mSwitches.stateOn;
    AssembledSources sources = assembleSources(body, assembly);

    // Driver errors are reported against the piece of text they fall in. The FFGL layer puts its
    // preamble and one line per parameter in front of every source.
    const int prefixLines = fragmentPrefixLines();
    auto locatorFor = [prefixLines](std::vector<SourceFragment> fragments) {
        return gl::ErrorLocator([prefixLines, fragments = std::move(fragments)](std::string_view log) {
            return annotateShaderLog(fragments, prefixLines, log);
        });
    };
    setFragmentText(std::move(sources.main.text));
    setErrorLocator(locatorFor(std::move(sources.main.fragments)));
    mPreSource = std::move(sources.pre.text);
    mPreErrorLocator = locatorFor(std::move(sources.pre.fragments));
    mStateSource = std::move(sources.state.text);
    mStateErrorLocator = locatorFor(std::move(sources.state.fragments));
}

std::uint32_t FXBase::Init() {
    if (mSwitches.stateOn && !compileEffectProgram(mStateSource, mStateProgram, mStateErrorLocator)) return ffgl::kFail;
    if (mSwitches.preOn && !compileEffectProgram(mPreSource, mPreProgram, mPreErrorLocator)) return ffgl::kFail;

    if (!mNeutralField.create()) return ffgl::kFail;
    {
        gl::ScopedTexture2D bind(0, mNeutralField.id());
        gl::ScopedDefaultUnpack unpack;
        const unsigned char transparent[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparent);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    const GLuint program = mainProgram().id();
    mMainSamplers.maskField = glGetUniformLocation(program, "maskField");
    mMainSamplers.motionField = glGetUniformLocation(program, "motionField");
    mMainSamplers.preTex = glGetUniformLocation(program, "preTex");
    mMainSamplers.physField = glGetUniformLocation(program, "physField");
    mMainSamplers.revealField = glGetUniformLocation(program, "revealField");
    mMainSamplers.inertiaField = glGetUniformLocation(program, "inertiaField");
    return ffgl::kSuccess;
}

std::uint32_t FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) {
    const ffgl::FFGLTextureStruct* input = ffgl::usableInput(frame);
    if (input == nullptr) return ffgl::kFail;

    // Texture units shared by every pass that reads the fields.
    constexpr GLuint kMaskUnit = 1, kMotionUnit = 3, kPreUnit = 4, kPhysUnit = 5, kRevealUnit = 6, kInertiaUnit = 15;
    const GLuint neutral = mNeutralField.id();
    gl::ScopedTexture2D mask(kMaskUnit, neutral);
    gl::ScopedTexture2D motion(kMotionUnit, neutral);
    gl::ScopedTexture2D pre(kPreUnit, neutral);
    gl::ScopedTexture2D phys(kPhysUnit, neutral);
    gl::ScopedTexture2D reveal(kRevealUnit, neutral);
    gl::ScopedTexture2D inertia(kInertiaUnit, neutral);
    const std::pair<GLint, GLuint> samplers[] = {
        {mMainSamplers.maskField, kMaskUnit},     {mMainSamplers.motionField, kMotionUnit},
        {mMainSamplers.preTex, kPreUnit},         {mMainSamplers.physField, kPhysUnit},
        {mMainSamplers.revealField, kRevealUnit}, {mMainSamplers.inertiaField, kInertiaUnit},
    };
    for (const auto& [location, unit] : samplers) {
        if (location >= 0) glUniform1i(location, static_cast<GLint>(unit));
    }

    BeforeMainDraw();
    const std::uint32_t result = ffgl::Effect::Render(frame);
    AfterMainDraw();
    return result;
}

void FXBase::Clean() {
    mPreProgram.release();
    mStateProgram.release();
    mNeutralField.reset();
    mMainSamplers = MainPassSamplers();
}

}  // namespace fx
