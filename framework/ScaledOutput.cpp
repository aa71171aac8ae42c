#include "framework/ScaledOutput.h"

namespace fx {

const gl::RenderTarget* ScaledOutput::acquire(gl::Size render) {
    if (!mTarget.acquire(render.width, render.height)) return nullptr;
    mTarget.target()->clear();
    return mTarget.target();
}

}  // namespace fx
