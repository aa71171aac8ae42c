// The debris atlas: 12 x 8 tiles of 32 x 32 texels over 384 x 256, piece i in column i mod 12 and row
// i div 12 from the texture origin. A piece born this frame (s2.z = 1) captures the patch of the
// effect picture around its birth point into its tile: tile-local loc (-1..1 on both axes) shows
// the picture point birth + loc x size x (1 / aspect, 1), a square of half-size `size` frame
// heights. Every other tile keeps last frame's content.
// In: fxTex (unit 0, this frame's effect picture, premultiplied, picture uv), prevAtlas (unit 1, last
// frame's atlas), s0Tex (unit 2) and s2Tex (unit 3): the state just written this frame, read with
// texelFetch; aspect (render width / height). uv is 0..1 over the atlas. Out: premultiplied colour.
#version 410 core

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 t = floor(uv * vec2(12.0, 8.0));
    int i = int(t.y) * 12 + int(t.x);
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    if (S2.z < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
    vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).xy;
    fragColor = texture(fxTex, c + loc * S2.x * vec2(1.0 / aspect, 1.0));
}
