// The OpenGL state a host relies on between plugin calls, captured so a host can prove a plugin put
// everything back. A plugin must return with the state it found (FBO and viewport the host's,
// everything else at GL defaults); comparing a capture before a call with one after shows each leak.
#pragma once

#include <glad/gl.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace ffglhost {

struct GlStateSnapshot {
    // Texture units inspected; beyond this the per-call cost grows with no realistic benefit.
    static constexpr int kMaxTextureUnits = 32;

    struct TextureUnit {
        GLint texture1D = 0, texture1DArray = 0, texture2D = 0, texture2DArray = 0;
        GLint texture2DMultisample = 0, texture2DMultisampleArray = 0, texture3D = 0;
        GLint textureCube = 0, textureCubeArray = 0, textureRectangle = 0, textureBuffer = 0;
        GLint sampler = 0;
    };

    GLint drawFramebuffer = 0, readFramebuffer = 0;
    std::array<GLint, 4> viewport{};
    GLint program = 0, vertexArray = 0;
    GLint activeTexture = GL_TEXTURE0;
    std::vector<TextureUnit> units;  // index = unit number
    GLint arrayBuffer = 0, elementArrayBuffer = 0, uniformBuffer = 0;
    GLint pixelPackBuffer = 0, pixelUnpackBuffer = 0, drawIndirectBuffer = 0, transformFeedbackBuffer = 0;
    GLint renderbuffer = 0;
    GLint packAlignment = 4, unpackAlignment = 4, unpackRowLength = 0;
    // Blending and the colour mask of each draw buffer (GL guarantees at least eight).
    static constexpr int kDrawBuffers = 8;
    struct DrawBuffer {
        bool blend = false;
        GLint blendEquationRgb = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
        GLint blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
        std::array<bool, 4> colorMask{true, true, true, true};
    };
    std::array<DrawBuffer, kDrawBuffers> drawBuffers{};
    bool depthTest = false;
    GLint depthFunc = GL_LESS;
    bool depthMask = true;
    bool stencilTest = false;
    bool scissorTest = false;
    std::array<GLint, 4> scissorBox{};
    bool cullFace = false;
    GLint cullFaceMode = GL_BACK, frontFace = GL_CCW;
    GLint polygonMode = GL_FILL;
    bool rasterizerDiscard = false;
    bool logicOp = false;
    GLint logicOpMode = GL_COPY;
    GLint provokingVertex = GL_LAST_VERTEX_CONVENTION;
    bool framebufferSrgb = false;
    // The draw-buffer list of the bound draw framebuffer (framebuffer state a plugin may change to
    // draw its one output).
    std::array<GLint, kDrawBuffers> drawBufferList{};
    // Multisample state: what a multisampled host framebuffer does with each fragment's coverage.
    bool multisample = true, sampleAlphaToCoverage = false, sampleAlphaToOne = false;
    bool sampleCoverage = false, sampleMask = false, sampleShading = false, polygonSmooth = false;
    GLfloat sampleCoverageValue = 1.f;
    bool sampleCoverageInvert = false;
    GLint sampleMaskValue = -1;
    GLfloat minSampleShading = 0.f;
    // User clip planes (GL has at least eight), depth clamping and primitive restart.
    static constexpr int kClipDistances = 8;
    std::array<bool, kClipDistances> clipDistance{};
    bool depthClamp = false, primitiveRestart = false;

    // Reads the current context's state. Leaves every binding as it found it (the active texture
    // unit is switched while iterating and put back) and never calls glGetError, so a pending error
    // stays for the caller to attribute.
    static GlStateSnapshot capture();

    // Every field as (name, value), in a fixed order, values spelled with GL enum names where that
    // reads better. Comparison is defined on this list, so a field cannot be captured yet forgotten.
    std::vector<std::pair<std::string, std::string>> fields() const;
};

// One line per differing field, "name: before -> after"; empty when the snapshots match.
std::string describeDifferences(const GlStateSnapshot& before, const GlStateSnapshot& after);

inline bool operator==(const GlStateSnapshot& a, const GlStateSnapshot& b) { return describeDifferences(a, b).empty(); }
inline bool operator!=(const GlStateSnapshot& a, const GlStateSnapshot& b) { return !(a == b); }

}  // namespace ffglhost
