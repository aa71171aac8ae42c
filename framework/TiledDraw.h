// Drawing a program whose vertex stage is the tile stage (tiles_vertex.glsl): one instance of the
// screen quad per tile of the target, the tiles a one-texel-per-tile texture marks (or the others).
#pragma once

#include "gl/GlApi.h"
#include "gl/ScreenQuad.h"
#include "gl/Size.h"

namespace fx {

// The tile stage's uniforms in one program, looked up once after linking.
struct TileUniforms {
    GLint tiles = -1;     // fxTiles
    GLint grid = -1;      // fxTileGrid
    GLint tileUV = -1;    // fxTileUV
    GLint inverted = -1;  // fxTilesInverted
    void lookUp(GLuint program);
};

// Sets uv of one tile of a target of `size` (kTileSize texels each way) at `location`.
void setTileUV(GLint location, gl::Size size);

// With the program bound and its other uniforms set: draws the tiles of a target of `size` that
// `tiles` marks (one texel per tile, bound on `unit` for the draw), or with `inverted` the tiles it
// does not mark.
void drawTiles(const gl::ScreenQuad& quad, const TileUniforms& uniforms, gl::Size size, GLuint tiles, unsigned unit,
               bool inverted);

}  // namespace fx
