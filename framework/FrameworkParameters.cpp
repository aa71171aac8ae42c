#include "framework/FrameworkParameters.h"

#include <algorithm>

namespace fx {

std::string displayNameFor(const std::string& name) {
    std::string display = name;
    std::replace(display.begin(), display.end(), '_', ' ');
    return display;
}

FrameworkParameterResult declareFrameworkParameters(ffgl::ParameterSet& parameters,
                                                    const FrameworkParameterOptions& options) {
    FrameworkParameterResult result;
    result.frameworkMotion = !parameters.contains("Motion_Sens");
    if (result.frameworkMotion) {
        parameters.addOption("Motion_Mode", {"No Motion", "Motion"}, 0);
        parameters.addRange("Motion", 1.0f, 0.f, 1.f);
        parameters.addRange("Motion_Sens", 0.6f, 0.f, 1.f);
        parameters.addRange("Motion_Decay", 0.92f, 0.f, 0.99f);
    }
    if (options.make3D) parameters.addRange("Studio_3D", 0.0f, 0.f, 1.f);
    parameters.addRange("Debris", 0.35f, 0.f, 1.f);
    parameters.addRange("Collide", 1.0f, 0.f, 1.f);
    parameters.addRange("Ground", 1.0f, 0.f, 1.f);
    parameters.addOption("Material",
                         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                          "Sparks", "Sand Dust", "Digital"},
                         0);
    parameters.addRange("Edge_Smooth", 0.8f, 0.f, 1.f);
    parameters.addRange("Inertia", 1.0f, 0.f, 2.f);
    parameters.addOption("Scope", {"Full Frame", "Person"}, options.defaultsKind == 2 ? 0u : 1u);
    parameters.addOption("Mask_Source", {"Alpha (QivAlpha)", "Luma Key"}, options.defaultsKind == 1 ? 1u : 0u);
    parameters.addRange("Luma_Key", 0.12f, 0.f, 1.f);
    parameters.addOption("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0);

    for (std::uint32_t i = 0; i < parameters.size(); ++i)
        parameters.setDisplayName(i, displayNameFor(parameters.at(i)->name));
    return result;
}

void FrameworkParameterIndices::resolve(const ffgl::ParameterSet& parameters) {
    mScope = parameters.indexOf("Scope");
    mMaskSource = parameters.indexOf("Mask_Source");
    mLumaKey = parameters.indexOf("Luma_Key");
    mEdgeSmooth = parameters.indexOf("Edge_Smooth");
    mMotionMode = parameters.indexOf("Motion_Mode");
    mMotion = parameters.indexOf("Motion");
    mMotionSens = parameters.indexOf("Motion_Sens");
    mMotionDecay = parameters.indexOf("Motion_Decay");
    mInertia = parameters.indexOf("Inertia");
    mStudio3D = parameters.indexOf("Studio_3D");
    mDebris = parameters.indexOf("Debris");
    mCollide = parameters.indexOf("Collide");
    mGround = parameters.indexOf("Ground");
    mMaterial = parameters.indexOf("Material");
    mRenderScale = parameters.indexOf("Render_Scale");
    mDelay = parameters.indexOf("Delay");
}

FrameworkValues FrameworkParameterIndices::read(const ffgl::ParameterSet& parameters) const {
    FrameworkValues values;
    auto read = [&parameters](int index, float& value) {
        if (index < 0) return false;
        value = parameters.at(static_cast<std::uint32_t>(index))->value;
        return true;
    };
    read(mScope, values.scope);
    read(mMaskSource, values.maskSource);
    read(mLumaKey, values.lumaKey);
    read(mEdgeSmooth, values.edgeSmooth);
    values.hasMotion = read(mMotionMode, values.motionMode) && read(mMotion, values.motion);
    read(mMotionSens, values.motionSens);
    read(mMotionDecay, values.motionDecay);
    read(mInertia, values.inertia);
    values.hasStudio3D = read(mStudio3D, values.studio3D);
    read(mDebris, values.debris);
    read(mCollide, values.collide);
    read(mGround, values.ground);
    read(mMaterial, values.material);
    values.hasRenderScale = read(mRenderScale, values.renderScale);
    values.hasDelay = read(mDelay, values.delay);
    return values;
}

}  // namespace fx
