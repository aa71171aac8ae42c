// Loads the OpenGL entry points the plugin uses, once per process.
#pragma once

namespace gl {

// Makes sure the OpenGL 4.1 core entry points are loaded for the context current on this thread.
// Thread-safe; the work is done once per process. A failure (no context current, an older GL) is
// not remembered: the next call tries again. Returns whether the entry points are usable.
bool ensureGlLoaded();

}  // namespace gl
