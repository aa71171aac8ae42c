#include "framework/gl/ScopedRasterState.h"

namespace gl {

const GLenum ScopedRasterState::kCapabilities[kCapabilityCount] = {
    GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_RASTERIZER_DISCARD};

ScopedRasterState::ScopedRasterState() {
    for (int i = 0; i < kCapabilityCount; ++i) {
        mEnabled[i] = glIsEnabled(kCapabilities[i]) == GL_TRUE;
        if (mEnabled[i]) glDisable(kCapabilities[i]);
    }
    // Fragment output 0 goes to draw buffer 0 in every target the plugin draws into.
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mColourMask);
    mColourMaskChanged = !(mColourMask[0] && mColourMask[1] && mColourMask[2] && mColourMask[3]);
    if (mColourMaskChanged) glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glGetIntegerv(GL_POLYGON_MODE, mPolygonMode);
    mPolygonModeChanged = mPolygonMode[0] != GL_FILL || mPolygonMode[1] != GL_FILL;
    if (mPolygonModeChanged) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

ScopedRasterState::~ScopedRasterState() {
    for (int i = 0; i < kCapabilityCount; ++i) {
        if (mEnabled[i]) glEnable(kCapabilities[i]);
    }
    if (mColourMaskChanged) glColorMaski(0, mColourMask[0], mColourMask[1], mColourMask[2], mColourMask[3]);
    // Core contexts keep one mode for both faces; the front value is the one to put back.
    if (mPolygonModeChanged) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(mPolygonMode[0]));
}

}  // namespace gl
