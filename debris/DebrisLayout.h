// The debris pieces' layout and per-frame numbers, free of GL so a planner can use them: how many
// pieces there are, the state textures each piece is one texel of, the atlas of their tiles, and
// the simulation's seed, particle clock and picture aspect.
#pragma once

#include <cstdint>

namespace debris {

constexpr int kPieceCount = 96;   // each piece is one texel of every 96 x 1 state texture
constexpr int kAtlasWidth = 384;  // the atlas holds one 32 x 32 tile per piece, 12 to a row
constexpr int kAtlasHeight = 256;

// The state textures: s0 (position, velocity), s1 (life, gravity, angle, spin), s2 (size, phase
// seed, spawned, life factor), s3 (depth, depth speed, tilt, tilt speed).
enum StateTexture { kS0, kS1, kS2, kS3, kStateTextureCount };

// The per-frame hash seed of the simulation for the debris frame count.
float simulationSeed(std::uint64_t frameCount);
// The particle clock after a frame of dt seconds: it wraps at 4096 s, so shaders keep their
// precision however long the host runs.
float advanceParticleClock(float ptime, float dt);
// Width / height of the render size, 1.7778 when the height is 0 or less.
float pictureAspect(int width, int height);

}  // namespace debris
