// Draws the living debris pieces over the effect picture into the host's framebuffer.
//
// The cost follows the pieces' area on screen, not output pixels x pieces: one instanced draw of a
// quad per piece (sized by the piece's conservative reach, plus a floor contact-shadow strip for
// pieces near the floor) accumulates four half-float layers with per-attachment blending (front and
// back pieces "over" in piece order, the two glow sums added, the contact shadow as a maximum);
// one full-screen composite pass then puts the layers and the effect picture together into the
// host's framebuffer as valid premultiplied colour. Soft materials (softShape) draw their pieces into
// layers of half the viewport's width and height, or a quarter of them on large viewports
// (layerSizeFor), which the composite filters back up: a quarter (a sixteenth) of the fragments and
// of the layer memory, for a picture within a few hundredths of an 8-bit step on average of the
// full-size one.
#pragma once

#include "debris/DebrisMaterials.h"
#include "gl/GlApi.h"
#include "gl/GlObject.h"
#include "gl/LayeredTarget.h"
#include "gl/PassProgram.h"
#include "gl/RenderTarget.h"

#include <array>

namespace debris {

struct DebrisRenderInputs {
    GLuint effectPicture = 0;         // this frame's effect picture (premultiplied), sampled 0..1
    GLuint atlas = 0;                 // the newest atlas, 384 x 256
    std::array<GLuint, 4> state{};    // the newest s0, s1, s2, s3, 96 x 1 RGBA32F
    GLuint hostFramebuffer = 0;       // where the frame goes
    std::array<GLint, 4> viewport{};  // the host viewport in that framebuffer
    float lastDt = 1.f / 60.f;        // this frame's interval
    float aspect = 16.f / 9.f;        // render width / height
    float ptime = 0.f;                // particle clock, seconds
    RenderMaterial material{};
};

class DebrisRenderer {
public:
    // Compiles the renderer's programs (once; shared through the program cache). False when a
    // program fails to compile; the failure is logged.
    bool init();
    // Makes sure the layer targets exist for a host viewport of width x height, at that size or at
    // half or a quarter of it. False when they cannot be created; nothing is drawn then. Call before the frame
    // commits to debris.
    bool prepare(int width, int height, LayerSize size);
    // Draws the frame into inputs.hostFramebuffer at inputs.viewport, replacing what was there.
    // Draws nothing unless init() and prepare() for the viewport's size have succeeded. Restores
    // every GL state it changes, the blend state and colour masks of draw buffers 0..3 included
    // (read once per call); expects the plugin's raster state of a host call (no scissor, depth,
    // stencil or face culling). Pieces whose state is not finite, or living pieces of size 0 or
    // less, are not drawn.
    void render(const DebrisRenderInputs& inputs);
    // Releases all GL objects; init() and prepare() may run again afterwards.
    void release();

    // The size of the layers prepared last, against the viewport.
    LayerSize layerSize() const { return mLayerSize; }

private:
    void drawPieces(const DebrisRenderInputs& inputs) const;
    void drawComposite(const DebrisRenderInputs& inputs) const;

    gl::PassProgram mPieces;
    gl::PassProgram mComposite;
    gl::VertexArray mNoAttributes;  // both passes make their vertices from gl_VertexID
    gl::LayeredTarget mLayers;      // front, back, glow in front, glow behind + floor shadow
    gl::LayeredTarget mShadowBand;  // with smaller layers: the floor shadow at the full size
    // With full-size layers the composite reads the shadow from the layers and never samples its
    // shadow unit; a 1 x 1 texture stands there, so that no sampler of the draw is left without one.
    gl::Texture mShadowStandIn;
    // The viewport the layers were prepared for, and how large they are against it.
    int mViewportWidth = 0;
    int mViewportHeight = 0;
    LayerSize mLayerSize = LayerSize::Full;
};

}  // namespace debris
