#include "ffgl/Effect.h"

#include "ffgl/shaders/ShaderTexts.h"
#include "gl/Bindings.h"
#include "gl/HostStateGuard.h"

#include <algorithm>

namespace ffgl {
namespace {

// Declarations every effect fragment text can rely on, one a line, in this order.
constexpr const char* kPreambleLines[] = {
    "#version 410 core",
    "out vec4 fragColor;",
    "uniform vec2 resolution;",
    "uniform float time;",
    "uniform float deltaTime;",
    "uniform int frame;",
    "uniform float bpm;",
    "uniform float phase;",
    "in vec2 i_uv;",
    "uniform sampler2D inputTexture;",
};
constexpr int kPreambleLineCount = static_cast<int>(sizeof(kPreambleLines) / sizeof(kPreambleLines[0]));

}  // namespace

InputExtent inputExtent(const FFGLTextureStruct& texture) {
    InputExtent extent;
    if (texture.HardwareWidth > 0)
        extent.maxU = std::min(1.f, static_cast<float>(texture.Width) / static_cast<float>(texture.HardwareWidth));
    if (texture.HardwareHeight > 0)
        extent.maxV = std::min(1.f, static_cast<float>(texture.Height) / static_cast<float>(texture.HardwareHeight));
    return extent;
}

const FFGLTextureStruct* usableInput(const ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures < 1 || frame.inputTextures == nullptr) return nullptr;
    const FFGLTextureStruct* texture = frame.inputTextures[0];
    if (texture == nullptr || texture->Handle == 0) return nullptr;
    if (texture->Width == 0 || texture->Height == 0 || texture->HardwareWidth == 0 || texture->HardwareHeight == 0)
        return nullptr;
    return texture;
}

bool inputTextureExists(const FFGLTextureStruct& texture) { return glIsTexture(texture.Handle) == GL_TRUE; }

namespace {

bool createInputSampler(gl::Sampler& sampler) {
    if (!sampler.create()) return false;
    glSamplerParameteri(sampler.id(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

}  // namespace

Effect::Effect() = default;

Effect::~Effect() = default;

std::string Effect::completeFragmentSource(const std::string& fragmentText) const {
    std::string source;
    for (const char* line : kPreambleLines) {
        source += line;
        source += '\n';
    }
    for (const Parameter& p : parameters().all()) {
        source += "uniform float ";
        source += p.name;
        source += ";\n";
    }
    source += fragmentText;
    return source;
}

int Effect::fragmentPrefixLines() const { return kPreambleLineCount + static_cast<int>(parameters().size()); }

bool Effect::compileEffectProgram(const std::string& fragmentText, gl::SharedProgram& program,
                                  const gl::ErrorLocator& locator) const {
    return compileEffectProgram(std::string(embedded::kEffectVertex), fragmentText, program, locator);
}

bool Effect::compileEffectProgram(const std::string& vertexText, const std::string& fragmentText,
                                  gl::SharedProgram& program, const gl::ErrorLocator& locator) const {
    gl::ProgramSources sources;
    sources.vertex = vertexText;
    sources.fragment = completeFragmentSource(fragmentText);
    return program.compile(sources, locator);
}

std::uint32_t Effect::InitGL(const FFGLViewportStruct& viewport) {
    setViewport(viewport);
    gl::HostStateGuard guard;  // Init may create and clear targets
    if (!compileEffectProgram(mFragmentText, mProgram, mErrorLocator) || !mQuad.create() ||
        !createInputSampler(mInputSampler)) {
        releaseGL();
        return kFail;
    }
    mUniforms.lookUp(mProgram.id(), parameters());
    if (Init() != kSuccess) {
        releaseGL();
        return kFail;
    }
    return kSuccess;
}

std::uint32_t Effect::DeInitGL() {
    releaseGL();
    return kSuccess;
}

void Effect::releaseGL() {
    mProgram.release();
    mUniforms.clear();
    mQuad.release();
    mInputSampler.reset();
    Clean();
}

std::uint32_t Effect::ProcessOpenGL(const ProcessOpenGLStruct& frame) {
    // The clock counts every processed frame; a frame without a usable input then fails before any
    // GL call.
    mClock.update(hostTime());
    if (!mProgram || !mQuad.valid()) return kFail;
    const FFGLTextureStruct* input = usableInput(frame);
    if (input == nullptr || !inputTextureExists(*input)) {
        mMissingInputReport.report(
            "a frame came without a usable input texture (none, name 0, an empty picture, or a name that "
            "is not a texture of the current context); such frames are skipped");
        return kFail;
    }

    mFrameValues.time = mClock.time();
    mFrameValues.deltaTime = mClock.deltaTime();
    mFrameValues.frame = mClock.frame();
    mFrameValues.resolutionWidth = static_cast<float>(viewport().width);
    mFrameValues.resolutionHeight = static_cast<float>(viewport().height);
    mFrameValues.bpm = bpm();
    mFrameValues.phase = barPhase();

    gl::HostStateGuard guard;
    if (!guard.bindAs2D(0, input->Handle)) {
        mInputTargetReport.report(
            "a frame came with an input texture that is not a 2D texture (GL_TEXTURE_2D); such frames are "
            "skipped");
        return kFail;
    }
    // Nothing drawn into an incomplete framebuffer (a framebuffer 0 on a context without one, say)
    // would reach the host, and every draw there raises an error in the host's context.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        mIncompleteFramebufferReport.report(
            "a frame came with a draw framebuffer that is not complete; such frames are skipped");
        return kFail;
    }
    const ProgramUniforms chosen = programForFrame();
    if (chosen.program == 0 || chosen.uniforms == nullptr) return kFail;
    gl::ProgramBinding program(chosen.program);
    chosen.uniforms->setFrameValues(mFrameValues);
    chosen.uniforms->setParameterValues(parameters());
    return Render(frame);
}

std::uint32_t Effect::Render(const ProcessOpenGLStruct& frame) {
    const FFGLTextureStruct* input = usableInput(frame);
    if (input == nullptr) return kFail;
    const InputExtent extent = inputExtent(*input);
    gl::TextureBinding texture(0, input->Handle, mInputSampler.id());
    mUniforms.setInput(0, extent.maxU, extent.maxV);
    mQuad.draw();
    return kSuccess;
}

}  // namespace ffgl
