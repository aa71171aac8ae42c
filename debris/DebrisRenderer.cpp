#include "debris/DebrisRenderer.h"

#include "gl/HostStateGuard.h"
#include "gl/ScopedRasterState.h"

#include "debris/DebrisLayout.h"
#include "debris/DebrisShaderSource.h"
#include "debris/ShaderTexts.h"
#include "gl/Bindings.h"
#include "gl/PassDraw.h"

#include <algorithm>
#include <cmath>

namespace debris {
namespace {

constexpr GLsizei kVerticesPerPiece = 12;  // the reach quad, then the contact-shadow strip
constexpr GLsizei kQuadVertices = 6;
constexpr GLuint kLayerCount = 4;
constexpr GLuint kShadowOutput = 3;  // the fragment output that holds the floor contact shadow
// The floor contact shadow lies below uv.y 0.08. Its height is a fifth of its width, far from soft:
// with smaller layers it is drawn at the full size into a band along the bottom of the viewport,
// as high as that plus two rows (the strips reach a pixel beyond).
constexpr float kShadowTop = 0.08f;

enum PieceUniform {
    kPieceFx,
    kPieceAtlas,
    kPieceS0,
    kPieceS1,
    kPieceS2,
    kPieceS3,
    kPieceLastDt,
    kPieceAspect,
    kPiecePtime,
    kPieceLife,
    kPieceStretch,
    kPieceExpand,
    kPieceTwinkle,
    kPieceAdditive,
    kPieceQuant,
    kPieceFlutA,
    kPieceFlutW,
    kPieceShape,
    kPieceTargetSize,
    kPieceTargetTop,
};

enum CompositeUniform {
    kCompositeFx,
    kCompositeFront,
    kCompositeBack,
    kCompositeGlowFront,
    kCompositeGlowBack,
    kCompositeShadow,
    kCompositeViewport
};

// Texture units, fixed for the programs' lifetime.
constexpr GLuint kUnitFx = 0;
constexpr GLuint kUnitAtlas = 1;
constexpr GLuint kUnitState0 = 2;  // s0..s3 on 2..5
constexpr GLuint kUnitLayer0 = 1;  // the composite's four layers on 1..4
constexpr GLuint kUnitShadow = 5;  // and the shadow band on 5

// How each layer accumulates: the piece layers "over" in piece order, the glows added, the floor
// shadow (alpha of the last layer) as a maximum.
struct LayerBlend {
    GLenum srcRgb, dstRgb, srcAlpha, dstAlpha, equationRgb, equationAlpha;
};
constexpr LayerBlend kLayerBlend[kLayerCount] = {
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, GL_MAX},
};

// The blend state of draw buffers 0..3 for the layers: the functions and equations are the host's,
// read once when the render starts, set for the layers and put back exactly (only what was changed)
// at the end. Inside a host call the call's raster guard has already turned blending off and the
// colour masks full on these buffers (and puts the host's back when the call ends), so they are
// not read again; outside one they are read and restored here too. Draw buffers beyond 3 are never
// touched.
class LayerBlending {
public:
    LayerBlending() {
        static_assert(kLayerCount <= gl::ScopedRasterState::kDrawBuffers, "the call's guard covers every layer");
        const bool guarded = gl::HostStateGuard::active() != nullptr;
        for (GLuint i = 0; i < kLayerCount; ++i) {
            Saved& s = mSaved[i];
            if (!guarded) {
                s.enabled = glIsEnabledi(GL_BLEND, i) == GL_TRUE;
                glGetBooleani_v(GL_COLOR_WRITEMASK, i, s.mask);
            }
            GLint v[6] = {};
            glGetIntegeri_v(GL_BLEND_SRC_RGB, i, &v[0]);
            glGetIntegeri_v(GL_BLEND_DST_RGB, i, &v[1]);
            glGetIntegeri_v(GL_BLEND_SRC_ALPHA, i, &v[2]);
            glGetIntegeri_v(GL_BLEND_DST_ALPHA, i, &v[3]);
            glGetIntegeri_v(GL_BLEND_EQUATION_RGB, i, &v[4]);
            glGetIntegeri_v(GL_BLEND_EQUATION_ALPHA, i, &v[5]);
            s.blend = {static_cast<GLenum>(v[0]), static_cast<GLenum>(v[1]), static_cast<GLenum>(v[2]),
                       static_cast<GLenum>(v[3]), static_cast<GLenum>(v[4]), static_cast<GLenum>(v[5])};

            const LayerBlend& want = kLayerBlend[i];
            s.funcChanged = s.blend.srcRgb != want.srcRgb || s.blend.dstRgb != want.dstRgb ||
                            s.blend.srcAlpha != want.srcAlpha || s.blend.dstAlpha != want.dstAlpha;
            s.equationChanged = s.blend.equationRgb != want.equationRgb || s.blend.equationAlpha != want.equationAlpha;
            s.maskChanged = !(s.mask[0] && s.mask[1] && s.mask[2] && s.mask[3]);
            if (s.funcChanged) glBlendFuncSeparatei(i, want.srcRgb, want.dstRgb, want.srcAlpha, want.dstAlpha);
            if (s.equationChanged) glBlendEquationSeparatei(i, want.equationRgb, want.equationAlpha);
            if (s.maskChanged) glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            if (!s.enabled) glEnablei(GL_BLEND, i);
            mEnabledNow[i] = true;
        }
    }

    // The composite replaces the host's pixels in draw buffer 0: no blending there.
    void stopForComposite() {
        glDisablei(GL_BLEND, 0);
        mEnabledNow[0] = false;
    }

    ~LayerBlending() {
        for (GLuint i = 0; i < kLayerCount; ++i) {
            const Saved& s = mSaved[i];
            if (s.funcChanged)
                glBlendFuncSeparatei(i, s.blend.srcRgb, s.blend.dstRgb, s.blend.srcAlpha, s.blend.dstAlpha);
            if (s.equationChanged) glBlendEquationSeparatei(i, s.blend.equationRgb, s.blend.equationAlpha);
            if (s.maskChanged) glColorMaski(i, s.mask[0], s.mask[1], s.mask[2], s.mask[3]);
            if (s.enabled != mEnabledNow[i]) {
                if (s.enabled)
                    glEnablei(GL_BLEND, i);
                else
                    glDisablei(GL_BLEND, i);
            }
        }
    }

    LayerBlending(const LayerBlending&) = delete;
    LayerBlending& operator=(const LayerBlending&) = delete;

private:
    struct Saved {
        bool enabled = false;
        LayerBlend blend{};
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        bool funcChanged = false, equationChanged = false, maskChanged = false;
    };
    Saved mSaved[kLayerCount];
    bool mEnabledNow[kLayerCount] = {};
};

}  // namespace

namespace {

// A 1 x 1 transparent texture for a sampler the draw has but does not read.
bool createStandIn(gl::Texture& texture) {
    if (!texture.create()) return false;
    {
        gl::TextureBinding bind(0, texture.id());
        gl::ScopedDefaultUnpack unpack;
        static constexpr GLubyte kTransparent[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTransparent);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    { gl::TextureBinding none(0, 0); }
    return true;
}

}  // namespace

bool DebrisRenderer::init() {
    if (mPieces && mComposite) return true;
    const bool compiled =
        mPieces.compile(embedded::kDebrisPiecesVertex, withDebrisHelpers(embedded::kDebrisPieces),
                        {"fxTex",  "atlasTex", "s0Tex",  "s1Tex",    "s2Tex",      "s3Tex",    "lastDt",
                         "aspect", "ptime",    "mLife",  "mStretch", "mExpand",    "mTwinkle", "mAdditive",
                         "mQuant", "mFlutA",   "mFlutW", "mShape",   "targetSize", "targetTop"}) &&
        mComposite.compile(
            embedded::kDebrisCompositeVertex, embedded::kDebrisComposite,
            {"fxTex", "frontTex", "backTex", "glowFrontTex", "glowBackTex", "shadowTex", "viewportRect"});
    if (!compiled) {
        mPieces.release();
        mComposite.release();
        return false;
    }
    mPieces.setSamplerUnits({{kPieceFx, kUnitFx},
                             {kPieceAtlas, kUnitAtlas},
                             {kPieceS0, kUnitState0},
                             {kPieceS1, kUnitState0 + 1},
                             {kPieceS2, kUnitState0 + 2},
                             {kPieceS3, kUnitState0 + 3}});
    mComposite.setSamplerUnits({{kCompositeFx, kUnitFx},
                                {kCompositeFront, kUnitLayer0},
                                {kCompositeBack, kUnitLayer0 + 1},
                                {kCompositeGlowFront, kUnitLayer0 + 2},
                                {kCompositeGlowBack, kUnitLayer0 + 3},
                                {kCompositeShadow, kUnitShadow}});
    return true;
}

bool DebrisRenderer::prepare(int width, int height, LayerSize size) {
    if (!mNoAttributes && !mNoAttributes.create()) return false;
    if (mLayers.valid() && mViewportWidth == width && mViewportHeight == height && mLayerSize == size) return true;
    mLayers.destroy();
    mShadowBand.destroy();
    mViewportWidth = 0;
    mViewportHeight = 0;
    const int divisor = layerDivisor(size);
    const bool smaller = divisor > 1;
    const int layerWidth = smaller && width > 0 ? (width + divisor - 1) / divisor : width;
    const int layerHeight = smaller && height > 0 ? (height + divisor - 1) / divisor : height;
    // Half floats: the glow sums pass 1, and 8 bits would band soft edges piled over each other.
    // Full-size layers are read texel for texel, smaller ones filtered.
    if (!mLayers.create(layerWidth, layerHeight, GL_RGBA16F, static_cast<int>(kLayerCount),
                        smaller ? GL_LINEAR : GL_NEAREST))
        return false;
    // The shadow only needs a maximum of values up to 0.5: 8 bits hold it to a 510th.
    const int bandRows = std::min(height, static_cast<int>(std::ceil(kShadowTop * static_cast<float>(height))) + 2);
    if (smaller && !mShadowBand.create(width, bandRows, GL_RGBA8, 1, GL_NEAREST, static_cast<int>(kShadowOutput))) {
        mLayers.destroy();
        return false;
    }
    if (smaller) {
        mShadowStandIn.reset();
    } else if (!mShadowStandIn && !createStandIn(mShadowStandIn)) {
        mLayers.destroy();
        return false;
    }
    mViewportWidth = width;
    mViewportHeight = height;
    mLayerSize = size;
    return true;
}

void DebrisRenderer::render(const DebrisRenderInputs& inputs) {
    if (!mPieces || !mComposite || !mNoAttributes || !mLayers.valid()) return;
    if (inputs.viewport[2] != mViewportWidth || inputs.viewport[3] != mViewportHeight) return;
    LayerBlending blending;
    drawPieces(inputs);
    blending.stopForComposite();
    drawComposite(inputs);
}

void DebrisRenderer::drawPieces(const DebrisRenderInputs& inputs) const {
    const int width = mLayers.width();
    const int height = mLayers.height();
    gl::FramebufferBinding framebuffer(mLayers.framebuffer());
    gl::ViewportBinding viewport(0, 0, width, height);
    static constexpr GLfloat kClear[4] = {0.f, 0.f, 0.f, 0.f};
    for (GLuint layer = 0; layer < kLayerCount; ++layer) glClearBufferfv(GL_COLOR, static_cast<GLint>(layer), kClear);

    gl::ProgramBinding program(mPieces.id());
    gl::PassTextureBindings<6> textures(std::array<gl::PassTexture, 6>{{{kUnitFx, inputs.effectPicture},
                                                                        {kUnitAtlas, inputs.atlas},
                                                                        {kUnitState0, inputs.state[0]},
                                                                        {kUnitState0 + 1, inputs.state[1]},
                                                                        {kUnitState0 + 2, inputs.state[2]},
                                                                        {kUnitState0 + 3, inputs.state[3]}}});
    const RenderMaterial& m = inputs.material;
    glUniform1f(mPieces[kPieceLastDt], inputs.lastDt);
    glUniform1f(mPieces[kPieceAspect], inputs.aspect);
    glUniform1f(mPieces[kPiecePtime], inputs.ptime);
    glUniform1f(mPieces[kPieceLife], m.mLife);
    glUniform1f(mPieces[kPieceStretch], m.mStretch);
    glUniform1f(mPieces[kPieceExpand], m.mExpand);
    glUniform1f(mPieces[kPieceTwinkle], m.mTwinkle);
    glUniform1f(mPieces[kPieceAdditive], m.mAdditive);
    glUniform1f(mPieces[kPieceQuant], m.mQuant);
    glUniform1f(mPieces[kPieceFlutA], m.mFlutA);
    glUniform1f(mPieces[kPieceFlutW], m.mFlutW);
    glUniform1i(mPieces[kPieceShape], m.mShape);
    glUniform2f(mPieces[kPieceTargetSize], static_cast<float>(width), static_cast<float>(height));
    glUniform1f(mPieces[kPieceTargetTop], 1.f);
    gl::VertexArrayBinding vertexArray(mNoAttributes.id());
    if (!mShadowBand.valid()) {
        glDrawArraysInstanced(GL_TRIANGLES, 0, kVerticesPerPiece, kPieceCount);
        return;
    }
    // Smaller layers: the pieces there, the shadow strips at the full size into the band.
    glDrawArraysInstanced(GL_TRIANGLES, 0, kQuadVertices, kPieceCount);
    gl::FramebufferBinding band(mShadowBand.framebuffer());
    gl::ViewportBinding bandViewport(0, 0, mShadowBand.width(), mShadowBand.height());
    glClearBufferfv(GL_COLOR, static_cast<GLint>(kShadowOutput), kClear);
    glUniform2f(mPieces[kPieceTargetSize], static_cast<float>(mViewportWidth), static_cast<float>(mViewportHeight));
    glUniform1f(mPieces[kPieceTargetTop],
                static_cast<float>(mShadowBand.height()) / static_cast<float>(mViewportHeight));
    glDrawArraysInstanced(GL_TRIANGLES, kQuadVertices, kVerticesPerPiece - kQuadVertices, kPieceCount);
}

void DebrisRenderer::drawComposite(const DebrisRenderInputs& inputs) const {
    const std::array<GLint, 4>& v = inputs.viewport;
    gl::FramebufferBinding framebuffer(inputs.hostFramebuffer);
    gl::ViewportBinding viewport(v[0], v[1], v[2], v[3]);
    gl::ProgramBinding program(mComposite.id());
    gl::PassTextureBindings<6> textures(std::array<gl::PassTexture, 6>{
        {{kUnitFx, inputs.effectPicture},
         {kUnitLayer0, mLayers.texture(0)},
         {kUnitLayer0 + 1, mLayers.texture(1)},
         {kUnitLayer0 + 2, mLayers.texture(2)},
         {kUnitLayer0 + 3, mLayers.texture(3)},
         {kUnitShadow, mShadowBand.valid() ? mShadowBand.texture(0) : mShadowStandIn.id()}}});
    glUniform4f(mComposite[kCompositeViewport], static_cast<float>(v[0]), static_cast<float>(v[1]),
                static_cast<float>(v[2]), static_cast<float>(v[3]));
    gl::VertexArrayBinding vertexArray(mNoAttributes.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void DebrisRenderer::release() {
    mPieces.release();
    mComposite.release();
    mNoAttributes.reset();
    mLayers.destroy();
    mShadowBand.destroy();
    mShadowStandIn.reset();
}

}  // namespace debris
