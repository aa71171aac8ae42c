// Main tile-bound main: one texel per tile of the main pass's target, fxMainTileUV (one tile in uv)
// apart, from the bottom left. fxMainTileShift: how far (in uv, along each axis) the inertia step
// may move the point the body reads for a pixel. Output: 1 where the body's fxMainTileBound says
// the main pass may draw anything but transparent black somewhere on the tile (the last row and
// column are cut at the picture's edge), else 0.
uniform vec2 fxMainTileUV;
uniform float fxMainTileShift;
void main()
{
    vec2 uvMin = floor(gl_FragCoord.xy) * fxMainTileUV;
    vec2 uvMax = min(uvMin + fxMainTileUV, vec2(1.0));
    fragColor = vec4(fxMainTileBound(uvMin - fxMainTileShift, uvMax + fxMainTileShift) > 0.0 ? 1.0 : 0.0);
}
