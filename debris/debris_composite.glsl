// Fragment stage of the debris composite: the effect picture with the pieces behind it, then the
// pieces in front, as the frame the host receives. In: fxTex (unit 0, the effect picture,
// premultiplied, render size, sampled 0..1 over the viewport), the four debris layers (units 1..4):
// front and back pieces (premultiplied), the glow in front (rgb), the glow behind (rgb) with the
// floor contact shadow in its alpha (drawn up to a texel beyond uv.y 0.08, cut here). At the
// viewport's size the layers are read texel for texel, smaller (half or quarter size, linear filtering) at
// the pixel's uv; with those the floor shadow comes from shadowTex (unit 5, alpha, the viewport's
// width, its bottom rows up to a little above uv.y 0.08, read texel for texel). viewportRect = the host viewport (x, y, width, height) in pixels. Out: valid
// premultiplied colour.
#version 410 core

uniform sampler2D fxTex;
uniform sampler2D frontTex;
uniform sampler2D backTex;
uniform sampler2D glowFrontTex;
uniform sampler2D glowBackTex;
uniform sampler2D shadowTex;
uniform vec4 viewportRect;

out vec4 fragColor;

// A glow's alpha is its brightest channel.
vec4 glowColour(vec3 glow)
{
    return vec4(glow, clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0));
}

void main()
{
    vec2 pixel = gl_FragCoord.xy - viewportRect.xy;
    vec2 uv = pixel / viewportRect.zw;
    vec4 f = texture(fxTex, uv);
    vec4 front;
    vec4 back;
    vec4 glowFront;
    vec4 glowBack;
    bool fullSize = textureSize(frontTex, 0) == ivec2(viewportRect.zw);
    if (fullSize) {
        ivec2 texel = ivec2(pixel);
        front = texelFetch(frontTex, texel, 0);
        back = texelFetch(backTex, texel, 0);
        glowFront = texelFetch(glowFrontTex, texel, 0);
        glowBack = texelFetch(glowBackTex, texel, 0);
    } else {
        front = texture(frontTex, uv);
        back = texture(backTex, uv);
        glowFront = texture(glowFrontTex, uv);
        glowBack = texture(glowBackTex, uv);
    }
    vec4 gF = glowColour(glowFront.rgb);
    vec4 gB = glowColour(glowBack.rgb);
    // The floor contact shadow ends at uv.y 0.08, cut here pixel by pixel.
    float floorShadow = 0.0;
    if (uv.y < 0.08) floorShadow = fullSize ? glowBack.a : texelFetch(shadowTex, ivec2(pixel), 0).a;

    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);  // the effect picture covers the pieces behind it
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    float alpha = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
