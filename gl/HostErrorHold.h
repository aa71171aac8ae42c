// GL keeps one error flag per context (a driver may keep one per kind of error), and a host reads it
// with glGetError to check its own calls. An error the host left pending is the host's: when the
// plugin has to raise an error of its own and take it back (a probe that may fail, an allocation the
// driver may refuse), it first takes the host's pending error into this hold, so that the flag is
// clean for its own, and raises the host's error again when the hold ends.
#pragma once

#include "gl/GlApi.h"

namespace gl {

class HostErrorHold {
public:
    HostErrorHold();   // reads the flag once
    ~HostErrorHold();  // raises the held error again
    HostErrorHold(const HostErrorHold&) = delete;
    HostErrorHold& operator=(const HostErrorHold&) = delete;

    // The error the host had left pending when the hold began (GL_NO_ERROR for none).
    GLenum held() const { return mHeld; }
    // Takes back the errors the plugin raised since the hold began (bounded: a lost context can
    // report errors for ever).
    void dropPluginErrors();

private:
    GLenum mHeld = GL_NO_ERROR;
};

// Raises `error` with a call that changes no state, for handing an error back. GL_INVALID_ENUM,
// GL_INVALID_VALUE, GL_INVALID_OPERATION and GL_INVALID_FRAMEBUFFER_OPERATION can be raised at
// will; the others (out of memory, a stack error, a lost context) cannot, and false says so.
bool raiseGlError(GLenum error);

}  // namespace gl
