// Helpers shared by the shader tests: linking a program while keeping the driver's log, small float
// textures, and "probes" that run a GLSL function once per pixel of a tiny RGBA32F target and read
// the results back.
#pragma once

#include <glad/gl.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qivtest {

using Vec4 = std::array<float, 4>;

// A program linked from a vertex and a fragment text, or the logs that explain why not. Owns the
// program; the context it was made in must be current when it is destroyed.
class LinkedProgram {
public:
    LinkedProgram(const std::string& vertex, const std::string& fragment);
    ~LinkedProgram();
    LinkedProgram(const LinkedProgram&) = delete;
    LinkedProgram& operator=(const LinkedProgram&) = delete;

    GLuint id() const { return mProgram; }
    bool ok() const { return mProgram != 0; }
    // Compile and link logs of whatever failed; empty on success.
    const std::string& log() const { return mLog; }

private:
    GLuint mProgram = 0;
    std::string mLog;
};

// A GL_RGBA32F 2D texture filled from `rgba` (bottom row first, 4 floats a texel), clamped to edge,
// with the given filter and no mipmaps. Owns the texture name.
class FloatTexture {
public:
    FloatTexture(int width, int height, const std::vector<float>& rgba, GLenum filter = GL_NEAREST);
    ~FloatTexture();
    FloatTexture(const FloatTexture&) = delete;
    FloatTexture& operator=(const FloatTexture&) = delete;

    GLuint id() const { return mTexture; }

private:
    GLuint mTexture = 0;
};

// The texture coordinate of the centre of texel `i` of `n` along one axis.
inline float texelCentre(int i, int n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); }

// The vertex stage of every effect program, as the plugin compiles it.
std::string effectVertexSource();

// A complete fragment source for probing the common library, built the way the plugin builds its
// programs: the host layer's preamble and one float uniform per name in `parameters`, the guarded
// wrappers verbatim, then the common library, `probeText` and a probe main rewritten to the guarded
// calls together. `probeText` defines `vec4 probe(vec4 a, vec4 b)`; the main calls it with the two
// input vectors of the pixel and writes the result to fragColor.
std::string libraryProbeSource(std::string_view probeText, const std::vector<std::string>& parameters);

// The parameters the common library reads.
const std::vector<std::string>& libraryParameters();

struct ProbeCase {
    Vec4 a{};
    Vec4 b{};
};

// A texture bound on a unit while a probe draws; the test points the program's sampler at the unit.
struct TextureBinding {
    GLuint unit;
    GLuint texture;
};

// Draws `program` (a probe source) once over a target of at most 32 x 64 pixels, one pixel per case,
// and returns probe(a, b) per case. maxUV is set to (1, 1) and resolution to the target size before
// `setUniforms` runs with the program bound, so it may override both. Units 14 and 15 carry the
// case inputs. Empty result with `error` set when anything fails.
std::vector<Vec4> runProbe(const LinkedProgram& program, const std::vector<ProbeCase>& cases,
                           const std::function<void(GLuint program)>& setUniforms,
                           const std::vector<TextureBinding>& textures, std::string& error);

// Sets a float uniform by name when the program has it (the linker drops unused ones).
void setUniform1f(GLuint program, const char* name, float value);
void setUniform2f(GLuint program, const char* name, float x, float y);
void setUniform1i(GLuint program, const char* name, int value);

std::string describe(const Vec4& v);

}  // namespace qivtest
