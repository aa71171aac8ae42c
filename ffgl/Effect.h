// A GL effect in the quick-start style: one input texture, a fragment program built from a fixed
// preamble, one float uniform per parameter and the effect's own text, drawn over a screen quad.
//
// Host instantiation compiles the program (through the process-wide program cache), creates the
// quad and calls Init; every processed frame advances the clock, binds the program, sets the
// per-frame and parameter uniforms and calls Render; de-instantiation releases the program and
// quad and calls Clean. Subclasses override the three hooks.
#pragma once

#include "ffgl/EffectClock.h"
#include "ffgl/EffectUniforms.h"
#include "ffgl/PluginInstance.h"
#include "gl/ProgramCache.h"
#include "gl/ScreenQuad.h"
#include "platform/Diagnostics.h"

#include <string>

namespace ffgl {

// The picture's extent inside a possibly padded input texture: (Width / HardwareWidth,
// Height / HardwareHeight), never above 1.
struct InputExtent {
    float maxU = 1.f;
    float maxV = 1.f;
};
InputExtent inputExtent(const FFGLTextureStruct& texture);

// The first input texture of a frame when it can be drawn from (present, a non-zero name, a
// non-empty picture); nullptr otherwise. Needs no GL.
const FFGLTextureStruct* usableInput(const ProcessOpenGLStruct& frame);
// Whether the input's name is a texture of the current context (a deleted or never-created name
// is not); one GL query.
bool inputTextureExists(const FFGLTextureStruct& texture);

class Effect : public PluginInstance {
public:
    Effect();
    ~Effect() override;

    std::uint32_t InitGL(const FFGLViewportStruct& viewport) final;
    std::uint32_t ProcessOpenGL(const ProcessOpenGLStruct& frame) final;
    std::uint32_t DeInitGL() final;

    // The text that reaches the compiler for a fragment text of this effect: the preamble, one
    // uniform per parameter, then the text.
    std::string completeFragmentSource(const std::string& fragmentText) const;
    // Number of lines completeFragmentSource puts in front of the text.
    int fragmentPrefixLines() const;

protected:
    virtual std::uint32_t Init() { return kSuccess; }
    // Called with the frame's program (see programForFrame) bound and its per-frame and parameter
    // uniforms set, the host framebuffer bound and the host viewport set. The default draws the
    // input through the main program.
    virtual std::uint32_t Render(const ProcessOpenGLStruct& frame);
    // Releases the subclass's GL objects. May run twice (a failed Init is followed by a release).
    virtual void Clean() {}

    // The effect's fragment text (after the preamble and parameter uniforms). Set in the
    // constructor; never changes afterwards.
    void setFragmentText(std::string text) { mFragmentText = std::move(text); }
    const std::string& fragmentText() const { return mFragmentText; }
    // Where compile errors are reported for the main program; optional.
    void setErrorLocator(gl::ErrorLocator locator) { mErrorLocator = std::move(locator); }
    // Replaces where the shader clock reads the time from, restarting it (tests script the clock).
    void setClockSources(ffgl::ClockSources sources) { mClock = ffgl::EffectClock(std::move(sources)); }

    // Compiles another program from a fragment text of this effect, with the same vertex stage and
    // prefix as the main program.
    bool compileEffectProgram(const std::string& fragmentText, gl::SharedProgram& program,
                              const gl::ErrorLocator& locator = {}) const;
    // The same with a vertex stage of the caller's (which sets i_uv as the effect vertex stage does).
    bool compileEffectProgram(const std::string& vertexText, const std::string& fragmentText,
                              gl::SharedProgram& program, const gl::ErrorLocator& locator = {}) const;

    // A linked program and the locations of the uniforms this layer sets on it.
    struct ProgramUniforms {
        GLuint program = 0;
        const EffectUniforms* uniforms = nullptr;
    };
    // The program this frame draws with, asked once per frame before the per-frame and parameter
    // uniforms are set on it and before Render: an effect that built variants of its main program
    // picks one here. The default is the main program.
    virtual ProgramUniforms programForFrame() { return {mProgram.id(), &mUniforms}; }

    const gl::SharedProgram& mainProgram() const { return mProgram; }
    const gl::ScreenQuad& screenQuad() const { return mQuad; }
    // Linear filtering, clamp to edge, no mipmaps: bound with the host's input texture wherever a
    // pass reads it, so the host texture's own sampling settings never matter.
    GLuint inputSampler() const { return mInputSampler.id(); }
    // The per-frame values of the current frame, as set on the main program.
    const FrameValues& frameValues() const { return mFrameValues; }

private:
    void releaseGL();

    std::string mFragmentText;
    gl::ErrorLocator mErrorLocator;
    gl::SharedProgram mProgram;
    EffectUniforms mUniforms;
    gl::ScreenQuad mQuad;
    gl::Sampler mInputSampler;
    platform::ReportOnce mMissingInputReport;
    platform::ReportOnce mInputTargetReport;
    platform::ReportOnce mIncompleteFramebufferReport;
    ffgl::EffectClock mClock;
    FrameValues mFrameValues;
};

}  // namespace ffgl
