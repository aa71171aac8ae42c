// Upscaling blit of the reduced-size main picture. In: src (unit 0, premultiplied). Out: src at uv,
// unchanged; the texture's linear filter does the scaling. uv is 0..1 over both src and the target.
#version 410 core

uniform sampler2D src;

in vec2 uv;
out vec4 fragColor;

void main()
{
    fragColor = texture(src, uv);
}
