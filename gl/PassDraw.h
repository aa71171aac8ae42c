// Drawing one full-screen pass into a render target: the target bound with its own viewport, the
// pass program bound, its input textures on their units, its uniforms set; everything restored
// afterwards, so the host's framebuffer is bound again when the pass ends.
#pragma once

#include "gl/Bindings.h"
#include "gl/PassProgram.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

#include <array>
#include <optional>
#include <utility>

namespace gl {

// One texture of a pass on its unit. (Sampler uniforms get their units once, after linking.)
struct PassTexture {
    static constexpr GLuint kUnused = ~0u;  // an entry the pass's program does not read: not bound
    GLuint unit;
    GLuint texture;
    GLuint sampler = 0;  // sampler object for the unit; 0 uses the texture's own sampling state
};

// Binds up to N textures on their units for one scope and restores each unit afterwards.
template <size_t N>
class PassTextureBindings {
public:
    explicit PassTextureBindings(const std::array<PassTexture, N>& textures) {
        for (size_t i = 0; i < N; ++i) {
            if (textures[i].unit != PassTexture::kUnused)
                mBindings[i].emplace(textures[i].unit, textures[i].texture, textures[i].sampler);
        }
    }

private:
    std::array<std::optional<TextureBinding>, N> mBindings;
};

// Draws program into a framebuffer of width x height. setUniforms runs with the program bound and
// the textures in place.
template <size_t N, typename SetUniforms>
void drawPass(const ScreenQuad& quad, GLuint framebufferId, int width, int height, const PassProgram& program,
              const std::array<PassTexture, N>& textures, SetUniforms&& setUniforms) {
    FramebufferBinding framebuffer(framebufferId);
    ViewportBinding viewport(0, 0, width, height);
    ProgramBinding bound(program.id());
    PassTextureBindings<N> bindings(textures);
    setUniforms();
    quad.draw();
}

// Draws program into target.
template <size_t N, typename SetUniforms>
void drawPass(const ScreenQuad& quad, const RenderTarget& target, const PassProgram& program,
              const std::array<PassTexture, N>& textures, SetUniforms&& setUniforms) {
    drawPass(quad, target.framebuffer(), target.width(), target.height(), program, textures,
             std::forward<SetUniforms>(setUniforms));
}

}  // namespace gl
