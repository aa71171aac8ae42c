// The two passes that move the debris pieces on: the simulation pass, which advances every piece's
// state by one frame, and the atlas pass, which copies each newborn piece's patch of the effect
// picture into its tile. Each owns its program; the targets belong to the caller.
#pragma once

#include "debris/DebrisLayout.h"
#include "debris/DebrisMaterials.h"
#include "gl/GlApi.h"
#include "gl/PassProgram.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

#include <array>

namespace debris {

// What one frame's simulation pass reads. Textures are the newest of their kind; motionField is 0
// when there is no motion field (the mask field is read in its place).
struct SimulationPassInputs {
    GLuint picture = 0;                              // this frame's effect picture
    std::array<GLuint, kStateTextureCount> state{};  // s0..s3 as the last frame left them
    GLuint physField = 0;
    GLuint maskField = 0;
    GLuint motionField = 0;
    float dt = 1.f / 60.f;
    float amount = 0.f;
    float inertia = 1.f;
    float seed = 1.f;
    float aspect = 16.f / 9.f;
    SimulationMaterial material{};
};

class SimulationPass {
public:
    // Compiles the program (shared through the program cache) and sets its sampler units. False,
    // logged, when it does not compile.
    bool compile();
    void release();
    // Four draws with the same inputs, stage k writing state texture k into written[k].
    void draw(const gl::ScreenQuad& quad, const SimulationPassInputs& inputs,
              const std::array<const gl::RenderTarget*, kStateTextureCount>& written) const;

private:
    gl::PassProgram mProgram;
};

// What one frame's atlas pass reads: s0 and s2 are the state the simulation pass just wrote.
struct AtlasPassInputs {
    GLuint picture = 0;        // this frame's effect picture
    GLuint previousAtlas = 0;  // the newest atlas, whose tiles are kept unless a piece was born
    GLuint s0 = 0;
    GLuint s2 = 0;
    float aspect = 16.f / 9.f;
};

class AtlasPass {
public:
    // Compiles the program (shared through the program cache) and sets its sampler units. False,
    // logged, when it does not compile.
    bool compile();
    void release();
    // Draws the whole atlas into target.
    void draw(const gl::ScreenQuad& quad, const AtlasPassInputs& inputs, const gl::RenderTarget& target) const;

private:
    gl::PassProgram mProgram;
};

}  // namespace debris
