// Echo capture copy. In: inputTexture (unit 0, the frame's input, premultiplied, possibly padded),
// maxUV (largest texture coordinate of the picture inside it). Out: the used part of the input,
// stretched over the whole echo slot, still premultiplied. uv is 0..1 over the slot; uv x maxUV
// reaches into the input without touching its padding.
#version 410 core

uniform sampler2D inputTexture;
uniform vec2 maxUV;

in vec2 uv;
out vec4 fragColor;

void main()
{
    // Half a texel inside the picture: a padded texture's padding must not bleed in.
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    fragColor = texture(inputTexture, clamp(uv * maxUV, halfTexel, maxUV - halfTexel));
}
