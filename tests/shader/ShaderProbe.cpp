/*
 * Test helpers that compile a GL program directly, not through the program cache, and run a probe
 * function over a batch of input pairs on the GPU. libraryProbeSource wraps probe text in the
 * effects' common library, guarded maths and preamble, and adds a main that fetches each pixel's
 * two inputs from float textures. LinkedProgram compiles that text with effectVertexSource.
 * runProbe lays the cases out in a grid up to 32 wide, uploads them as RGBA32F textures on units
 * 14 and 15, and draws a screen quad into a float framebuffer. It then reads one Vec4 per case
 * back. Failures are reported through a string, and every call needs a current GL context.
 */
#include "shader/ShaderProbe.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "framework/EffectPreamble.h"
#include "framework/ShaderRewrite.h"
#include "framework/shaders/ShaderTexts.h"
#include "gl/Bindings.h"
#include "gl/ScreenQuad.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/Image.h"

namespace qivtest {
namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The buffer holds at least one byte even when the driver reports a zero length. Resizing to
    // written drops the terminating null.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    return log;
}

// On failure, appends what, then " stage: ", then the driver log to log, deletes the shader so it
// does not leak, and returns 0. Callers must check for 0.
GLuint compileStage(GLenum type, const std::string& text, const char* what, std::string& log) {
    const GLuint shader = glCreateShader(type);
    const GLchar* sources[] = {text.c_str()};
    // With an explicit length, GL reads exactly text.size() bytes of the text.
    const GLint lengths[] = {static_cast<GLint>(text.size())};
    glShaderSource(shader, 1, sources, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        log += std::string(what) + " stage: " + shaderLog(shader) + "\n";
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Fixed units for the two input textures; runProbe points probeA and probeB at them with
// setUniform1i.
constexpr GLuint kProbeUnitA = 14;
constexpr GLuint kProbeUnitB = 15;
// A 32 by 64 grid gives the 2048-case limit that runProbe enforces.
constexpr int kMaxProbeWidth = 32;
constexpr int kMaxProbeHeight = 64;

}  // namespace

// Both stages are compiled even if the first fails, so mLog gathers every stage error. The shaders
// are detached and deleted whatever the link result, and mProgram is set only after a successful
// link.
LinkedProgram::LinkedProgram(const std::string& vertex, const std::string& fragment) {
    const GLuint vs = compileStage(GL_VERTEX_SHADER, vertex, "vertex", mLog);
    const GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragment, "fragment", mLog);
    if (vs != 0 && fs != 0) {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        glDetachShader(program, vs);
        glDetachShader(program, fs);
        if (linked == GL_TRUE) {
            mProgram = program;
        } else {
            mLog += "link: " + programLog(program) + "\n";
            glDeleteProgram(program);
        }
    }
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
}

LinkedProgram::~LinkedProgram() {
    if (mProgram != 0) glDeleteProgram(mProgram);
}

// rgba must hold width × height × 4 floats. The texture is bound on unit 0 only for this
// constructor. A single level, MAX_LEVEL 0, makes it complete without mipmaps.
FloatTexture::FloatTexture(int width, int height, const std::vector<float>& rgba, GLenum filter) {
    glGenTextures(1, &mTexture);
    gl::TextureBinding bind(0, mTexture);
    // Default unpack state for the upload, so the float rows are read tightly as given.
    gl::ScopedDefaultUnpack unpack;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

FloatTexture::~FloatTexture() {
    if (mTexture != 0) glDeleteTextures(1, &mTexture);
}

std::string effectVertexSource() { return fx::effectVertexText(); }

// Each name becomes a range parameter in libraryProbeSource, so the preamble declares its uniform
// as it would for an effect.
const std::vector<std::string>& libraryParameters() {
    static const std::vector<std::string> names = {"Scope", "Mask_Source", "Luma_Key", "Inertia"};
    return names;
}

std::string libraryProbeSource(std::string_view probeText, const std::vector<std::string>& parameters) {
    // The effects' own preamble, so the probe sees exactly the declarations an effect sees.
    ffgl::ParameterSet prefixParameters;
    for (const std::string& name : parameters) prefixParameters.addRange(name, 0.f, 0.f, 1.f);

    std::string tail(embedded::kCommonLibrary);
    tail += "\n";
    tail += probeText;
    // main fetches the same integer cell from both inputs, so case k's result lands in the pixel
    // that holds case k's inputs.
    tail +=
        "\nuniform sampler2D probeA;\n"
        "uniform sampler2D probeB;\n"
        "void main() {\n"
        "  ivec2 cell = ivec2(gl_FragCoord.xy);\n"
        "  fragColor = probe(texelFetch(probeA, cell, 0), texelFetch(probeB, cell, 0));\n"
        "}\n";
    // The guarded-maths text goes in unrewritten. rewriteGuardedCalls is applied only to the
    // library, the probe and main.
    std::string text(embedded::kGuardedMath);
    text += "\n";
    text += fx::rewriteGuardedCalls(tail);
    return fx::completeFragmentSource(text, prefixParameters);
}

void setUniform1f(GLuint program, const char* name, float value) {
    const GLint location = glGetUniformLocation(program, name);
    // A location of -1 (a uniform absent or unused) is skipped, so setting it raises no GL error.
    if (location >= 0) glUniform1f(location, value);
}

void setUniform2f(GLuint program, const char* name, float x, float y) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform2f(location, x, y);
}

void setUniform1i(GLuint program, const char* name, int value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1i(location, value);
}

std::vector<Vec4> runProbe(const LinkedProgram& program, const std::vector<ProbeCase>& cases,
                           const std::function<void(GLuint program)>& setUniforms,
                           const std::vector<TextureBinding>& textures, std::string& error) {
    if (!program.ok()) {
        error = "probe program did not link: " + program.log();
        return {};
    }
    const int count = static_cast<int>(cases.size());
    // An empty batch or more than 32 × 64 cases is rejected before any GL object is made.
    if (count == 0 || count > kMaxProbeWidth * kMaxProbeHeight) {
        error = "probe needs 1 to 2048 cases";
        return {};
    }
    const int width = std::min(count, kMaxProbeWidth);
    // For example, 70 cases give width 32 and height (70 + 31) / 32 = 3. The last row holds 6
    // cases and the rest stays zero.
    const int height = (count + kMaxProbeWidth - 1) / kMaxProbeWidth;

    std::vector<float> a(ffglhost::rgbaCount(width, height), 0.f);
    std::vector<float> b(a.size(), 0.f);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Case k's four floats start at float 4k, filling rows of 32 from the first row uploaded,
        // which GL places at the bottom.
        std::copy(cases[k].a.begin(), cases[k].a.end(), a.begin() + static_cast<std::ptrdiff_t>(4 * k));
        std::copy(cases[k].b.begin(), cases[k].b.end(), b.begin() + static_cast<std::ptrdiff_t>(4 * k));
    }
    FloatTexture inputA(width, height, a);
    FloatTexture inputB(width, height, b);

    ffglhost::HostFramebuffer target;
    if (!target.create(width, height, GL_RGBA32F, error)) return {};
    target.clear(0.f, 0.f, 0.f, 0.f);

    gl::ScreenQuad quad;
    if (!quad.create()) {
        error = "no quad";
        // The framebuffer already exists, so it is released before returning the error.
        target.release();
        return {};
    }
    {
        gl::FramebufferBinding framebuffer(target.framebuffer());
        gl::ViewportBinding viewport(0, 0, width, height);
        // The bindings belong to this block and end with it, before the readback.
        gl::ProgramBinding use(program.id());
        // The preamble's maxUV and resolution get values for this grid, and are skipped if the
        // program does not use them.
        setUniform2f(program.id(), "maxUV", 1.f, 1.f);
        setUniform2f(program.id(), "resolution", static_cast<float>(width), static_cast<float>(height));
        setUniform1i(program.id(), "probeA", static_cast<int>(kProbeUnitA));
        setUniform1i(program.id(), "probeB", static_cast<int>(kProbeUnitB));
        // Runs while the program is bound and after the defaults, so the caller can set or
        // override any uniform before the draw.
        if (setUniforms) setUniforms(program.id());
        gl::TextureBinding bindA(kProbeUnitA, inputA.id());
        gl::TextureBinding bindB(kProbeUnitB, inputB.id());
        // Extra caller textures stay bound until the block ends, which covers the draw.
        std::vector<std::unique_ptr<gl::TextureBinding>> bound;
        for (const TextureBinding& t : textures)
            bound.push_back(std::make_unique<gl::TextureBinding>(t.unit, t.texture));
        quad.draw();
    }
    const ffglhost::FloatImage image = target.readRgba32f();
    quad.release();
    target.release();
    // Any GL error raised during the whole run fails the probe, even if pixels were read.
    const std::string glErrors = ffglhost::takeGlErrorText();
    if (!glErrors.empty()) {
        error = "GL errors while probing: " + glErrors;
        return {};
    }

    std::vector<Vec4> results(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int x = k % width;
        const int yFromBottom = k / width;
        // Image rows count from the top. With 70 cases, k = 33 gives x = 1 and yFromBottom = 1, so
        // image row 3 - 1 - 1 = 1.
        const float* p = image.pixel(x, height - 1 - yFromBottom);
        results[static_cast<std::size_t>(k)] = {p[0], p[1], p[2], p[3]};
    }
    return results;
}

std::string describe(const Vec4& v) {
    char text[160];
    // %.9g prints nine significant digits, enough to tell any two distinct floats apart.
    std::snprintf(text, sizeof(text), "(%.9g, %.9g, %.9g, %.9g)", v[0], v[1], v[2], v[3]);
    return text;
}

}  // namespace qivtest
