// Vertex stage of the pre program when the pre target is drawn in tiles: one instance of the screen
// quad per tile, row by row from the bottom left. In: vPosition (unused), vUV (0..1 over the quad,
// location 1), gl_InstanceID. Out: i_uv, as the effect vertex stage gives it at the same target
// texel. fxPreTiles holds one texel per tile, above 0.5 where the tile is drawn (a smaller texture
// repeats its last row and column); every vertex of a tile that is not drawn lands on one point,
// so the tile makes no fragment. fxPreTileGrid: tiles across and down; fxPreTileUV: one tile in uv
// (the last row and column are cut at the target's edge).
#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
uniform sampler2D fxPreTiles;
uniform vec2 fxPreTileGrid;
uniform vec2 fxPreTileUV;
out vec2 i_uv;
void main()
{
    int across = max(int(fxPreTileGrid.x), 1);
    ivec2 tile = ivec2(gl_InstanceID % across, gl_InstanceID / across);
    bool drawn = texelFetch(fxPreTiles, min(tile, textureSize(fxPreTiles, 0) - 1), 0).r > 0.5;
    vec2 uv = min((vec2(tile) + vUV) * fxPreTileUV, vec2(1.0));
    gl_Position = drawn ? vec4(uv * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
    i_uv = uv * maxUV;
}
