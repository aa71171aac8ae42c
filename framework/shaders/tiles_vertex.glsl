// Vertex stage of a program drawn in tiles (the pre pass, the main pass): one instance of the
// screen quad per tile, row by row from the bottom left. In: vPosition (unused), vUV (0..1 over the
// quad, location 1), gl_InstanceID. Out: i_uv, as the effect vertex stage gives it at the same
// target texel. fxTiles holds one texel per tile, above 0.5 where the tile is marked (a smaller
// texture repeats its last row and column); fxTilesInverted 0 draws the marked tiles, 1 the others.
// Every vertex of a tile that is not drawn lands on one point, so the tile makes no fragment.
// fxTileGrid: tiles across and down; fxTileUV: one tile in uv (the last row and column are cut at
// the target's edge).
#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
uniform sampler2D fxTiles;
uniform vec2 fxTileGrid;
uniform vec2 fxTileUV;
uniform float fxTilesInverted;
out vec2 i_uv;
void main()
{
    int across = max(int(fxTileGrid.x), 1);
    ivec2 tile = ivec2(gl_InstanceID % across, gl_InstanceID / across);
    bool marked = texelFetch(fxTiles, min(tile, textureSize(fxTiles, 0) - 1), 0).r > 0.5;
    bool drawn = marked != (fxTilesInverted > 0.5);
    vec2 uv = min((vec2(tile) + vUV) * fxTileUV, vec2(1.0));
    gl_Position = drawn ? vec4(uv * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
    i_uv = uv * maxUV;
}
