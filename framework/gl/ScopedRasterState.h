// The raster state every full-screen pass of the plugin needs, set for the length of one host call
// and put back exactly as the host left it.
//
// A pass draws a screen quad and expects each fragment to replace the target's texel: no face
// culling, no blending, no scissor box, no depth or stencil test, all four colour channels written,
// filled polygons and rasterisation on. Hosts leave any of these set between their own draws (a
// scissor box and a colour mask are common), and each one would cut or blend the plugin's picture.
// Only the settings the host had changed are touched, and only those are restored.
#pragma once

#include "framework/gl/GlApi.h"

namespace gl {

class ScopedRasterState {
public:
    ScopedRasterState();
    ~ScopedRasterState();
    ScopedRasterState(const ScopedRasterState&) = delete;
    ScopedRasterState& operator=(const ScopedRasterState&) = delete;

private:
    static constexpr int kCapabilityCount = 6;
    static const GLenum kCapabilities[kCapabilityCount];
    bool mEnabled[kCapabilityCount] = {};
    GLboolean mColourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    bool mColourMaskChanged = false;
    GLint mPolygonMode[2] = {GL_FILL, GL_FILL};
    bool mPolygonModeChanged = false;
};

}  // namespace gl
