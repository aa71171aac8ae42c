#include "debris/DebrisRenderer.h"

#include "gl/HostStateGuard.h"
#include "gl/ScopedRasterState.h"

#include "debris/DebrisLayout.h"
#include "debris/DebrisShaderSource.h"
#include "debris/ShaderTexts.h"
#include "gl/Bindings.h"
#include "gl/PassDraw.h"

namespace debris {
namespace {

constexpr GLsizei kVerticesPerPiece = 12;  // the reach quad, then the contact-shadow strip
constexpr GLuint kLayerCount = 4;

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
};

enum CompositeUniform {
    kCompositeFx,
    kCompositeFront,
    kCompositeBack,
    kCompositeGlowFront,
    kCompositeGlowBack,
    kCompositeViewport
};

// Texture units, fixed for the programs' lifetime.
constexpr GLuint kUnitFx = 0;
constexpr GLuint kUnitAtlas = 1;
constexpr GLuint kUnitState0 = 2;  // s0..s3 on 2..5
constexpr GLuint kUnitLayer0 = 1;  // the composite's four layers on 1..4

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

bool DebrisRenderer::init() {
    if (mPieces && mComposite) return true;
    const bool compiled =
        mPieces.compile(
            embedded::kDebrisPiecesVertex, withDebrisHelpers(embedded::kDebrisPieces),
            {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "lastDt", "aspect", "ptime", "mLife", "mStretch",
             "mExpand", "mTwinkle", "mAdditive", "mQuant", "mFlutA", "mFlutW", "mShape", "targetSize"}) &&
        mComposite.compile(embedded::kDebrisCompositeVertex, embedded::kDebrisComposite,
                           {"fxTex", "frontTex", "backTex", "glowFrontTex", "glowBackTex", "viewportRect"});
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
                                {kCompositeGlowBack, kUnitLayer0 + 3}});
    return true;
}

bool DebrisRenderer::prepare(int width, int height) {
    if (!mNoAttributes && !mNoAttributes.create()) return false;
    if (mLayers.valid() && mLayers.width() == width && mLayers.height() == height) return true;
    mLayers.destroy();
    // Half floats: the glow sums pass 1, and 8 bits would band soft edges piled over each other.
    return mLayers.create(width, height, GL_RGBA16F, static_cast<int>(kLayerCount));
}

void DebrisRenderer::render(const DebrisRenderInputs& inputs) {
    if (!mPieces || !mComposite || !mNoAttributes || !mLayers.valid()) return;
    if (inputs.viewport[2] != mLayers.width() || inputs.viewport[3] != mLayers.height()) return;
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
    gl::VertexArrayBinding vertexArray(mNoAttributes.id());
    glDrawArraysInstanced(GL_TRIANGLES, 0, kVerticesPerPiece, kPieceCount);
}

void DebrisRenderer::drawComposite(const DebrisRenderInputs& inputs) const {
    const std::array<GLint, 4>& v = inputs.viewport;
    gl::FramebufferBinding framebuffer(inputs.hostFramebuffer);
    gl::ViewportBinding viewport(v[0], v[1], v[2], v[3]);
    gl::ProgramBinding program(mComposite.id());
    gl::PassTextureBindings<5> textures(std::array<gl::PassTexture, 5>{{{kUnitFx, inputs.effectPicture},
                                                                        {kUnitLayer0, mLayers.texture(0)},
                                                                        {kUnitLayer0 + 1, mLayers.texture(1)},
                                                                        {kUnitLayer0 + 2, mLayers.texture(2)},
                                                                        {kUnitLayer0 + 3, mLayers.texture(3)}}});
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
}

}  // namespace debris
