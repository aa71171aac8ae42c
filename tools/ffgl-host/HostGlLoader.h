// Fills the GL loader's process-wide entry points once, from whichever look-up the platform's
// context offers, and checks that the context is new enough for the host.
#pragma once

#include <glad/gl.h>

#include <string>

namespace ffglhost {

// On the first call (a context current on this thread) loads every entry point through `lookUp`
// and checks that the core functions are there and the version is at least requiredMajor.
// requiredMinor. Later calls repeat the first call's verdict. Throws std::runtime_error on failure.
void loadGlEntryPointsOnce(GLADloadfunc lookUp, int requiredMajor, int requiredMinor);

// GL_VERSION or GL_RENDERER of the current context, "" when the driver gives none.
std::string glString(GLenum name);

}  // namespace ffglhost
