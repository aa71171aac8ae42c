// The raster state every pass of the plugin needs, set for the length of one host call and put back
// exactly as the host left it.
//
// A pass draws a screen quad (or the debris pieces) and expects each fragment to replace the
// target's texel in every colour attachment it writes: no face culling, no blending, no logic
// operation, no scissor box, no depth or stencil test, all four colour channels written, filled
// polygons, rasterisation on, and the last vertex of a primitive providing its flat-qualified
// outputs (GL's initial convention). On a multisampled host framebuffer every sample of a covered
// pixel must get the fragment's colour once, as it is: no sample mask, no coverage from alpha or a
// coverage value, alpha not forced to one, no per-sample shading, and no polygon smoothing (which
// turns edge coverage into partial pixels). No user clip plane may cut the plugin's quads (its
// shaders write no clip distances, which leaves an enabled plane undefined). Hosts leave any of these set between their own draws (a
// scissor box, a colour mask or blending on some draw buffers are common), and each one would cut,
// blend or garble the plugin's picture. Blending and colour masks are per draw buffer: the plugin
// draws into at most kDrawBuffers attachments at once, and those buffers are the ones set and put
// back. Only the settings the host had changed are touched, and only those are restored.
#pragma once

#include "gl/GlApi.h"

namespace gl {

class ScopedRasterState {
public:
    // The most colour attachments any pass of the plugin draws into at once (the debris layers).
    static constexpr GLuint kDrawBuffers = 4;

    ScopedRasterState();
    ~ScopedRasterState();
    ScopedRasterState(const ScopedRasterState&) = delete;
    ScopedRasterState& operator=(const ScopedRasterState&) = delete;

private:
    static constexpr int kCapabilityCount = 11;
    static const GLenum kCapabilities[kCapabilityCount];
    bool mEnabled[kCapabilityCount] = {};
    bool mScissor = false;  // viewport 0's scissor test
    // User clip planes: GL has at least eight.
    static constexpr GLuint kClipDistances = 8;
    bool mClipDistance[kClipDistances] = {};
    bool mBlend[kDrawBuffers] = {};
    GLboolean mColourMask[kDrawBuffers][4] = {};
    bool mColourMaskChanged[kDrawBuffers] = {};
    GLint mPolygonMode[2] = {GL_FILL, GL_FILL};
    bool mPolygonModeChanged = false;
    GLint mProvokingVertex = GL_LAST_VERTEX_CONVENTION;
};

}  // namespace gl
