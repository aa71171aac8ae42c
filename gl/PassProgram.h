// A framework pass program: compiled through the program cache with the framework vertex stage,
// with the locations of its uniforms looked up once after linking.
#pragma once

#include "gl/ProgramCache.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace gl {

class PassProgram {
public:
    // Compiles vertex + fragment and looks up the named uniforms; location i belongs to name i.
    bool compile(std::string_view vertex, std::string_view fragment, const std::vector<const char*>& uniforms);
    // Takes an already compiled effect program (pre, state) and looks up the named uniforms.
    void adopt(SharedProgram&& program, const std::vector<const char*>& uniforms);
    void release();
    // Points the sampler named i-th at compile time at a texture unit. Units never change, so each
    // pass sets them once after compiling; a program shared by several instances gets the same.
    void setSamplerUnits(const std::vector<std::pair<size_t, GLuint>>& samplers) const;

    GLuint id() const { return mProgram.id(); }
    explicit operator bool() const { return static_cast<bool>(mProgram); }
    // Location of the i-th uniform named at compile time; -1 when the program does not use it.
    GLint operator[](size_t i) const { return i < mLocations.size() ? mLocations[i] : -1; }

private:
    void lookUp(const std::vector<const char*>& uniforms);

    SharedProgram mProgram;
    std::vector<GLint> mLocations;
};

}  // namespace gl
