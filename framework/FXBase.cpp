#include "framework/FXBase.h"

#include "framework/FrameworkParameters.h"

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

    // Until the shader assembly lands, the body is compiled as the whole fragment text.
    setFragmentText(body);
}

std::uint32_t FXBase::Init() { return ffgl::kSuccess; }

std::uint32_t FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) { return ffgl::Effect::Render(frame); }

void FXBase::Clean() {}

}  // namespace fx
