#include "framework/TileBound.h"

namespace fx {

void TileBound::adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters, const char* tileUVUniform) {
    mProgram.adopt(std::move(program), parameters);
    mTileUV = glGetUniformLocation(mProgram.id(), tileUVUniform);
}

void TileBound::release() {
    mProgram.release();
    mTarget.release();
    mTileUV = -1;
}

}  // namespace fx
