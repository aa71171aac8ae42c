// Helpers for running one framework pass on tiny textures: the pass program built on the framework
// vertex stage, float input textures, a float target drawn with the screen quad, and small CPU
// models of texture sampling to compare against.
#pragma once

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/PassRecord.h"
#include "framework/shaders/ShaderTexts.h"
#include "gl/Bindings.h"
#include "gl/ProgramCache.h"
#include "gl/ScreenQuad.h"
#include "gl/shaders/ShaderTexts.h"
#include "tools/ffgl-host/HostTextures.h"

namespace qivtest::fieldpass {

using Rgba = std::array<float, 4>;

// A picture of float texels, bottom row first (GL order), as uploaded and as read back.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> texels;

    Picture() = default;
    Picture(int w, int h, const Rgba& fill = {0.f, 0.f, 0.f, 0.f})
        : width(w), height(h), texels(static_cast<std::size_t>(w * h), fill) {}

    Rgba& at(int x, int y) { return texels[static_cast<std::size_t>(y * width + x)]; }
    const Rgba& at(int x, int y) const { return texels[static_cast<std::size_t>(y * width + x)]; }
};

// Clamp-to-edge texel fetch, the CPU side of GL_CLAMP_TO_EDGE.
inline Rgba texelClamped(const Picture& p, int x, int y) {
    return p.at(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1));
}

// GL_LINEAR sampling with clamp to edge at a texture coordinate (0..1 over the whole texture).
inline Rgba sampleBilinear(const Picture& p, float u, float v) {
    const double x = static_cast<double>(u) * p.width - 0.5;
    const double y = static_cast<double>(v) * p.height - 0.5;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    const Rgba a = texelClamped(p, x0, y0), b = texelClamped(p, x0 + 1, y0);
    const Rgba c = texelClamped(p, x0, y0 + 1), d = texelClamped(p, x0 + 1, y0 + 1);
    Rgba out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double bottom = a[i] + (b[i] - a[i]) * fx;
        const double top = c[i] + (d[i] - c[i]) * fx;
        out[i] = static_cast<float>(bottom + (top - bottom) * fy);
    }
    return out;
}

// Centre of texel i of n, in 0..1 coordinates.
inline float texelCentre(int i, int n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); }

// A deterministic value stream in [0, 1), so fixtures are the same on every run.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : mState(seed * 2654435761u + 1u) {}
    float next() {
        mState = mState * 1664525u + 1013904223u;
        return static_cast<float>(mState >> 8) / 16777216.0f;
    }
    float between(float lo, float hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t mState;
};

// A GL_RGBA32F texture with linear filtering and clamp to edge, like the framework's targets.
class FloatTexture {
public:
    explicit FloatTexture(const Picture& picture) {
        std::vector<float> data;
        data.reserve(picture.texels.size() * 4);
        for (const Rgba& t : picture.texels) data.insert(data.end(), t.begin(), t.end());
        gl::TextureBinding binding(0, 0);
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, picture.width, picture.height, 0, GL_RGBA, GL_FLOAT, data.data());
    }
    ~FloatTexture() {
        if (mTexture != 0) glDeleteTextures(1, &mTexture);
    }
    FloatTexture(const FloatTexture&) = delete;
    FloatTexture& operator=(const FloatTexture&) = delete;

    GLuint id() const { return mTexture; }

private:
    GLuint mTexture = 0;
};

struct Binding {
    GLuint unit;
    GLuint texture;
};

// One framework pass program: the screen-quad vertex stage plus a pass fragment text; made from a
// pass record, its samplers are on the units the record gives them, as the pipeline has them.
class PassProgram {
public:
    explicit PassProgram(std::string_view fragment) {
        gl::ProgramSources sources;
        sources.vertex = std::string(embedded::kScreenQuadVertex);
        sources.fragment = std::string(fragment);
        mProgram.compile(sources);
    }
    explicit PassProgram(fx::Pass pass) : PassProgram(*fx::describe(pass).fragment) {
        mRecord = &fx::describe(pass);
        gl::ProgramBinding bound(mProgram.id());
        for (const fx::PassRead& read : mRecord->reads)
            if (read.sampler != nullptr) glUniform1i(location(read.sampler), static_cast<GLint>(read.unit));
    }
    ~PassProgram() { mProgram.release(); }
    PassProgram(const PassProgram&) = delete;
    PassProgram& operator=(const PassProgram&) = delete;

    GLuint id() const { return mProgram.id(); }
    bool ok() const { return static_cast<bool>(mProgram); }

    // A texture for the sampler `sampler` on the unit the pass record reads it on.
    Binding read(const char* sampler, GLuint texture) const {
        if (mRecord != nullptr)
            for (const fx::PassRead& r : mRecord->reads)
                if (r.sampler != nullptr && std::string_view(r.sampler) == sampler) return {r.unit, texture};
        ADD_FAILURE() << "the pass record reads no sampler " << sampler;
        return {0, texture};
    }

    // Uniform setters by name; a name the program does not have is a test failure, since every
    // uniform of a pass is part of the interface the pipeline relies on.
    void set1f(const char* name, float v) const { glUniform1f(location(name), v); }
    void set2f(const char* name, float x, float y) const { glUniform2f(location(name), x, y); }
    void set1i(const char* name, int v) const { glUniform1i(location(name), v); }

private:
    GLint location(const char* name) const {
        const GLint where = glGetUniformLocation(mProgram.id(), name);
        EXPECT_GE(where, 0) << "the pass has no active uniform " << name;
        return where;
    }

    gl::SharedProgram mProgram;
    const fx::PassRecord* mRecord = nullptr;
};

// Draws `program` once over a fresh RGBA32F target of the given size with the textures bound and the
// uniforms set by `setUniforms` (program bound), and returns the target's texels bottom row first.
// Empty picture (and a test failure) when the target cannot be made.
inline Picture drawPass(const PassProgram& program, int width, int height, const std::vector<Binding>& textures,
                        const std::function<void()>& setUniforms) {
    ffglhost::HostFramebuffer target;
    std::string error;
    if (!target.create(width, height, GL_RGBA32F, error)) {
        ADD_FAILURE() << "target: " << error;
        return {};
    }
    target.clear(-1.f, -1.f, -1.f, -1.f);  // a value no pass writes, so an undrawn texel shows
    gl::ScreenQuad quad;
    if (!quad.create()) {
        ADD_FAILURE() << "no screen quad";
        target.release();
        return {};
    }
    {
        gl::FramebufferBinding framebuffer(target.framebuffer());
        gl::ViewportBinding viewport(0, 0, width, height);
        gl::ProgramBinding bound(program.id());
        std::vector<std::unique_ptr<gl::TextureBinding>> units;
        for (const Binding& b : textures) units.push_back(std::make_unique<gl::TextureBinding>(b.unit, b.texture));
        setUniforms();
        quad.draw();
    }
    quad.release();
    const ffglhost::FloatImage image = target.readRgba32f();
    target.release();

    Picture out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.pixel(x, image.height - 1 - y);  // read back top row first
            out.at(x, y) = {p[0], p[1], p[2], p[3]};
        }
    }
    return out;
}

// Draws `program` once into `outputs` fresh RGBA32F textures of the given size at once (fragment
// output location i to texture i) and returns each, bottom row first. Empty pictures (and a test
// failure) when the framebuffer cannot be made.
inline std::vector<Picture> drawPassOutputs(const PassProgram& program, int width, int height, int outputs,
                                            const std::vector<Binding>& textures,
                                            const std::function<void()>& setUniforms) {
    std::vector<GLuint> targets(static_cast<std::size_t>(outputs), 0);
    GLuint framebuffer = 0;
    glGenTextures(outputs, targets.data());
    glGenFramebuffers(1, &framebuffer);
    std::vector<Picture> out(static_cast<std::size_t>(outputs));
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<GLenum> buffers;
    for (int i = 0; i < outputs; ++i) {
        glBindTexture(GL_TEXTURE_2D, targets[static_cast<std::size_t>(i)]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, targets[static_cast<std::size_t>(i)], 0);
        buffers.push_back(attachment);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDrawBuffers(outputs, buffers.data());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        ADD_FAILURE() << "the output framebuffer is incomplete";
    } else {
        const float undrawn[4] = {-1.f, -1.f, -1.f, -1.f};  // a value no pass writes
        for (int i = 0; i < outputs; ++i) glClearBufferfv(GL_COLOR, i, undrawn);
        gl::ScreenQuad quad;
        if (!quad.create()) {
            ADD_FAILURE() << "no screen quad";
        } else {
            {
                gl::ViewportBinding viewport(0, 0, width, height);
                gl::ProgramBinding bound(program.id());
                std::vector<std::unique_ptr<gl::TextureBinding>> units;
                for (const Binding& b : textures)
                    units.push_back(std::make_unique<gl::TextureBinding>(b.unit, b.texture));
                setUniforms();
                quad.draw();
            }
            quad.release();
            std::vector<float> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            for (int i = 0; i < outputs; ++i) {
                glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
                glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
                Picture& picture = out[static_cast<std::size_t>(i)];
                picture = Picture(width, height);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const float* p = &texels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                  static_cast<std::size_t>(x)) *
                                                 4];
                        picture.at(x, y) = {p[0], p[1], p[2], p[3]};
                    }
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(outputs, targets.data());
    return out;
}

inline std::string describe(const Rgba& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.6f, %.6f, %.6f, %.6f)", v[0], v[1], v[2], v[3]);
    return text;
}

// Compares every texel of `actual` with `expected`, channel by channel; reports the first few misses
// with the case name, texel and both values.
inline void expectPicturesNear(const char* caseName, const Picture& actual, const Picture& expected, float tolerance) {
    ASSERT_EQ(actual.width, expected.width) << caseName;
    ASSERT_EQ(actual.height, expected.height) << caseName;
    int misses = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const Rgba& a = actual.at(x, y);
            const Rgba& e = expected.at(x, y);
            bool near = true;
            for (std::size_t i = 0; i < 4; ++i) near = near && std::fabs(a[i] - e[i]) <= tolerance;
            if (!near && misses++ < 5) {
                ADD_FAILURE() << caseName << ": texel (" << x << ", " << y << ") is " << describe(a) << ", expected "
                              << describe(e) << " within " << tolerance;
            }
        }
    }
    if (misses > 5) ADD_FAILURE() << caseName << ": " << misses << " texels off in all";
}

}  // namespace qivtest::fieldpass
