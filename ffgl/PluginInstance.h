// One plugin object as the FFGL entry point sees it: its parameters, what the host told it (time,
// tempo, viewport, host information), and the GL life cycle the host drives.
//
// Objects are also built without GL as the prototype that answers the host's parameter queries,
// so constructors declare parameters and build text only and make no GL call.
#pragma once

#include "ffgl/FfglAbi.h"
#include "ffgl/ParameterSet.h"

#include <array>
#include <string>

namespace ffgl {

class PluginInstance {
public:
    PluginInstance() = default;
    virtual ~PluginInstance() = default;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // GL life cycle; the host's context is current for all three.
    virtual std::uint32_t InitGL(const FFGLViewportStruct& viewport) = 0;
    virtual std::uint32_t ProcessOpenGL(const ProcessOpenGLStruct& frame) = 0;
    virtual std::uint32_t DeInitGL() = 0;

    ParameterSet& parameters() { return mParameters; }
    const ParameterSet& parameters() const { return mParameters; }

    // Host notifications; none of them touches GL.
    bool setHostTime(double seconds);  // refuses non-finite times
    void setBeatInfo(float bpm, float barPhase);
    void setViewport(const FFGLViewportStruct& viewport) { mViewport = viewport; }
    // The host's name, version and audio sample rate are accepted; nothing here depends on them.

    double hostTime() const { return mHostTime; }
    float bpm() const { return mBpm; }
    float barPhase() const { return mBarPhase; }
    const FFGLViewportStruct& viewport() const { return mViewport; }

    // The current value of a parameter as display text, valid until the next call on this object.
    const char* displayValue(std::uint32_t index);

private:
    ParameterSet mParameters;
    double mHostTime = 0.0;
    float mBpm = 120.f;
    float mBarPhase = 0.f;
    FFGLViewportStruct mViewport{0, 0, 0, 0};
    std::array<char, 17> mDisplayBuffer{};
};

}  // namespace ffgl
