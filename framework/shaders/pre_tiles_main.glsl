// Pre tile-bound main: one texel per tile of the pre target, fxPreTileUV (one tile in uv) apart,
// from the bottom left. Output: 1 where the body's fxPreTileBound says fxPre may do work somewhere
// on the tile (the last row and column are cut at the picture's edge), else 0.
uniform vec2 fxPreTileUV;
void main()
{
    vec2 uvMin = floor(gl_FragCoord.xy) * fxPreTileUV;
    vec2 uvMax = min(uvMin + fxPreTileUV, vec2(1.0));
    fragColor = vec4(fxPreTileBound(uvMin, uvMax) > 0.0 ? 1.0 : 0.0);
}
