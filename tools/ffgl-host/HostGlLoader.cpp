/*
 * Loads the GL entry points once per process through whichever look-up the caller passes, and
 * keeps the result of that load's checks in a static. Every later call either returns quietly or
 * throws the same message again. glString reads a driver string for the current context.
 */
#include "tools/ffgl-host/HostGlLoader.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace ffglhost {

void loadGlEntryPointsOnce(GLADloadfunc lookUp, int requiredMajor, int requiredMinor) {
    static std::once_flag once;
    static std::string failure;
    // The lambda stores a failure text instead of throwing, so std::call_once still counts as done
    // and later calls only read the stored verdict.
    std::call_once(once, [lookUp, requiredMajor, requiredMinor] {
        gladLoadGL(lookUp);
        if (glGetString == nullptr || glGetError == nullptr) {
            failure = "the context hands out no OpenGL entry points";
            return;
        }
        // Version and extension queries may leave an error behind; drop it so it is not blamed on
        // whoever checks errors next.
        for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
        // Each of these is a function from beyond OpenGL 1.1, so a null one means the look-up did
        // not reach past the legacy functions.
        if (glCreateShader == nullptr || glGenVertexArrays == nullptr || glBindFramebuffer == nullptr ||
            glGetIntegeri_v == nullptr || glBindSampler == nullptr) {
            failure = "the OpenGL core entry points did not load";
            return;
        }
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // Major is compared first, then minor. With 3.3 required, 4.1 passes, 3.2 fails and 3.3
        // passes.
        if (major < requiredMajor || (major == requiredMajor && minor < requiredMinor)) {
            failure = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is older than " +
                      std::to_string(requiredMajor) + "." + std::to_string(requiredMinor);
        }
    });
    if (!failure.empty()) throw std::runtime_error(failure);
}

std::string glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace ffglhost
