// One level of the field's maximum pyramid, for tile bounds with a fixed amount of work per tile.
// Level 0 holds, per 2 x 2 block of mask field texels, the largest coverage (maskField r) and the
// largest wide blur (b) as (r, g); each further level the largest of the 2 x 2 texels of the level
// before. A texel on a level's last row or column also takes the source's last row or column when
// the source has one more than twice as many (GL halves odd sizes down), so every source texel
// counts. In: src (unit 0: the mask field for level 0, else the level before, the only one it
// reads), srcSize, fromField (1 for level 0). Drawn at the level's size.
#version 410 core

uniform sampler2D src;
uniform ivec2 srcSize;
uniform int fromField;

in vec2 uv;
out vec4 fragColor;

void main()
{
    ivec2 dstSize = max(srcSize / 2, ivec2(1));
    if (fromField == 1) dstSize = (srcSize + 1) / 2;
    // uv is at the texel's centre: the texel's index, exactly, at any size a field reaches.
    ivec2 dst = min(ivec2(uv * vec2(dstSize)), dstSize - 1);
    ivec2 lo = min(dst * 2, srcSize - 1);
    ivec2 hi = min(dst * 2 + 1, srcSize - 1);
    if (dst.x == dstSize.x - 1) hi.x = srcSize.x - 1;
    if (dst.y == dstSize.y - 1) hi.y = srcSize.y - 1;
    vec2 m = vec2(0.0);
    for (int y = lo.y; y <= hi.y; ++y) {
        for (int x = lo.x; x <= hi.x; ++x) {
            vec4 t = texelFetch(src, ivec2(x, y), 0);
            m = max(m, fromField == 1 ? t.rb : t.rg);
        }
    }
    fragColor = vec4(m, 0.0, 0.0);
}
