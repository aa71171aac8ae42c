// Loads the OpenGL entry points the plugin uses, once per process.
#pragma once

#include "gl/GlApi.h"

namespace gl {

// Makes sure the OpenGL 4.1 core entry points are loaded for the context current on this thread,
// through the platform's own look-up (platform::glFunctionAddress). Thread-safe; the work is done
// once per process. A failure (no context current, an OpenGL ES or pre-4.1 context, a missing entry
// point) is reported as one line on the standard error stream and to an attached debugger, and is
// not remembered: the next call tries again. Returns whether the entry points are usable.
bool ensureGlLoaded();

// glGetTextureParameteriv when the loaded context is OpenGL 4.5 or later, else null. It reads a
// texture's state (its target, say) without binding it, so without raising an error for a texture
// of another target.
using TextureParameterQuery = void(GLAD_API_PTR*)(GLuint texture, GLenum name, GLint* value);
TextureParameterQuery directTextureParameterQuery();
// Whether the loaded context has per-sample shading (GL_ARB_sample_shading; core in 4.0, yet a
// driver run with a version override may lack it, and then GL_SAMPLE_SHADING is no capability).
bool sampleShadingSupported();
// Tests switch the query off to run the path of 4.1 contexts on a newer one.
void allowDirectTextureQuery(bool allowed);

}  // namespace gl
