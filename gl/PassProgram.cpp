/*
 * Wraps a SharedProgram with a table of uniform locations: compile or adopt sets the program, then
 * lookUp queries one location per requested name in the same order, and operator[] reads them back
 * by that index.
 */
#include "gl/PassProgram.h"

#include "gl/Bindings.h"

namespace gl {

bool PassProgram::compile(std::string_view vertex, std::string_view fragment,
                          const std::vector<const char*>& uniforms) {
    gl::ProgramSources sources;
    sources.vertex = std::string(vertex);
    sources.fragment = std::string(fragment);
    if (!mProgram.compile(sources)) {
        mLocations.clear();
        return false;
    }
    // Lookup runs only after a successful link; on failure the table is left empty, so every index
    // reads -1.
    lookUp(uniforms);
    return true;
}

void PassProgram::adopt(gl::SharedProgram&& program, const std::vector<const char*>& uniforms) {
    mProgram = std::move(program);
    lookUp(uniforms);
}

void PassProgram::lookUp(const std::vector<const char*>& uniforms) {
    mLocations.clear();
    for (const char* name : uniforms) mLocations.push_back(glGetUniformLocation(mProgram.id(), name));
}

void PassProgram::setSamplerUnits(const std::vector<std::pair<size_t, GLuint>>& samplers) const {
    // Binding the program makes glUniform1i apply to it; indexes past the table, and uniforms the
    // program does not use, give -1 and are skipped.
    gl::ProgramBinding bound(mProgram.id());
    for (const auto& [index, unit] : samplers) {
        const GLint location = (*this)[index];
        if (location >= 0) glUniform1i(location, static_cast<GLint>(unit));
    }
}

void PassProgram::release() {
    mProgram.release();
    mLocations.clear();
}

}  // namespace gl
