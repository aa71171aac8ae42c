/*
 * Saves and disables each raster setting the host left on, then restores only those in the
 * destructor, so construction and destruction must bracket one host call on the same context.
 */
#include "gl/ScopedRasterState.h"

#include "gl/GlLoader.h"

namespace gl {

// Index i of this table pairs with mEnabled[i]; changing the order or the count means changing
// kCapabilityCount with it.
const GLenum ScopedRasterState::kCapabilities[kCapabilityCount] = {GL_CULL_FACE,
                                                                   GL_DEPTH_TEST,
                                                                   GL_STENCIL_TEST,
                                                                   GL_RASTERIZER_DISCARD,
                                                                   GL_COLOR_LOGIC_OP,
                                                                   GL_SAMPLE_MASK,
                                                                   GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                                   GL_SAMPLE_ALPHA_TO_ONE,
                                                                   GL_SAMPLE_COVERAGE,
                                                                   GL_SAMPLE_SHADING,
                                                                   GL_POLYGON_SMOOTH};

ScopedRasterState::ScopedRasterState() {
    for (int i = 0; i < kCapabilityCount; ++i) {
        // Where sample shading is unsupported it is neither queried nor disabled, and its mEnabled
        // slot stays false so the destructor leaves it alone too.
        if (kCapabilities[i] == GL_SAMPLE_SHADING && !sampleShadingSupported()) continue;
        mEnabled[i] = glIsEnabled(kCapabilities[i]) == GL_TRUE;
        if (mEnabled[i]) glDisable(kCapabilities[i]);
    }
    // The scissor test of viewport 0 only, the one the plugin draws through: a host's scissor
    // settings for its other viewports stay as they are.
    mScissor = glIsEnabledi(GL_SCISSOR_TEST, 0) == GL_TRUE;
    if (mScissor) glDisablei(GL_SCISSOR_TEST, 0);
    for (GLuint i = 0; i < kClipDistances; ++i) {
        mClipDistance[i] = glIsEnabled(GL_CLIP_DISTANCE0 + i) == GL_TRUE;
        if (mClipDistance[i]) glDisable(GL_CLIP_DISTANCE0 + i);
    }
    for (GLuint i = 0; i < kDrawBuffers; ++i) {
        mBlend[i] = glIsEnabledi(GL_BLEND, i) == GL_TRUE;
        if (mBlend[i]) glDisablei(GL_BLEND, i);
        GLboolean* mask = mColourMask[i];
        glGetBooleani_v(GL_COLOR_WRITEMASK, i, mask);
        // A mask counts as changed when any channel is off, e.g. (true, true, true, false); the
        // saved values are written back on destruction.
        mColourMaskChanged[i] = !(mask[0] && mask[1] && mask[2] && mask[3]);
        if (mColourMaskChanged[i]) glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glGetIntegerv(GL_POLYGON_MODE, mPolygonMode);
    // The query yields two values, front then back; either one not being GL_FILL sets both faces
    // to fill.
    mPolygonModeChanged = mPolygonMode[0] != GL_FILL || mPolygonMode[1] != GL_FILL;
    if (mPolygonModeChanged) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glGetIntegerv(GL_PROVOKING_VERTEX, &mProvokingVertex);
    // When the host already used the last-vertex convention, neither this step nor the destructor
    // touches it.
    if (mProvokingVertex != GL_LAST_VERTEX_CONVENTION) glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
}

// Each flag was set only when the constructor changed that setting, so untouched host state gets
// no GL call here.
ScopedRasterState::~ScopedRasterState() {
    for (int i = 0; i < kCapabilityCount; ++i) {
        if (mEnabled[i]) glEnable(kCapabilities[i]);
    }
    if (mScissor) glEnablei(GL_SCISSOR_TEST, 0);
    for (GLuint i = 0; i < kClipDistances; ++i) {
        if (mClipDistance[i]) glEnable(GL_CLIP_DISTANCE0 + i);
    }
    for (GLuint i = 0; i < kDrawBuffers; ++i) {
        if (mBlend[i]) glEnablei(GL_BLEND, i);
        const GLboolean* mask = mColourMask[i];
        if (mColourMaskChanged[i]) glColorMaski(i, mask[0], mask[1], mask[2], mask[3]);
    }
    // Core contexts keep one mode for both faces; the front value is the one to put back.
    if (mPolygonModeChanged) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(mPolygonMode[0]));
    if (mProvokingVertex != GL_LAST_VERTEX_CONVENTION) glProvokingVertex(static_cast<GLenum>(mProvokingVertex));
}

}  // namespace gl
