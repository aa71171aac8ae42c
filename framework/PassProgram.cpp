#include "framework/PassProgram.h"

namespace fx {

bool PassProgram::compile(std::string_view vertex, std::string_view fragment,
                          std::initializer_list<const char*> uniforms) {
    gl::ProgramSources sources;
    sources.vertex = std::string(vertex);
    sources.fragment = std::string(fragment);
    if (!mProgram.compile(sources)) {
        mLocations.clear();
        return false;
    }
    lookUp(uniforms);
    return true;
}

void PassProgram::adopt(gl::SharedProgram&& program, std::initializer_list<const char*> uniforms) {
    mProgram = std::move(program);
    lookUp(uniforms);
}

void PassProgram::lookUp(std::initializer_list<const char*> uniforms) {
    mLocations.clear();
    for (const char* name : uniforms) mLocations.push_back(glGetUniformLocation(mProgram.id(), name));
}

void PassProgram::release() {
    mProgram.release();
    mLocations.clear();
}

}  // namespace fx
