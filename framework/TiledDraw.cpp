#include "framework/TiledDraw.h"

#include "framework/FramePlan.h"
#include "gl/Bindings.h"

namespace fx {

void TileUniforms::lookUp(GLuint program) {
    tiles = glGetUniformLocation(program, "fxTiles");
    grid = glGetUniformLocation(program, "fxTileGrid");
    tileUV = glGetUniformLocation(program, "fxTileUV");
    inverted = glGetUniformLocation(program, "fxTilesInverted");
}

void setTileUV(GLint location, gl::Size size) {
    glUniform2f(location, static_cast<float>(kTileSize) / static_cast<float>(size.width),
                static_cast<float>(kTileSize) / static_cast<float>(size.height));
}

void drawTiles(const gl::ScreenQuad& quad, const TileUniforms& uniforms, gl::Size size, GLuint tiles, unsigned unit,
               bool inverted) {
    gl::TextureBinding tileTexture(unit, tiles);
    glUniform1i(uniforms.tiles, static_cast<GLint>(unit));
    const gl::Size grid = tileGrid(size);
    glUniform2f(uniforms.grid, static_cast<float>(grid.width), static_cast<float>(grid.height));
    setTileUV(uniforms.tileUV, size);
    glUniform1f(uniforms.inverted, inverted ? 1.f : 0.f);
    quad.drawInstances(grid.width * grid.height);
}

}  // namespace fx
