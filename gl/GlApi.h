// The one include for OpenGL in the plugin: the OpenGL 4.1 core loader that glad generates into the
// build tree. Its function pointers are filled by gl::ensureGlLoaded (GlLoader.h).
#pragma once

#include <glad/gl.h>

// GL's own sizes are built on the C size types, and code across the plugin takes size_t from here.
#include <cstddef>
