// Fragment stage of the debris composite: the effect picture with the pieces behind it, then the
// pieces in front, as the frame the host receives. In: fxTex (unit 0, the effect picture,
// premultiplied, render size, sampled 0..1 over the viewport), the four debris layers at the
// viewport's size (units 1..4, read texel for texel): front and back pieces (premultiplied), the
// glow in front (rgb), the glow behind (rgb) with the floor contact shadow in its alpha;
// viewportRect = the host viewport (x, y, width, height) in pixels. Out: valid premultiplied colour.
#version 410 core

uniform sampler2D fxTex;
uniform sampler2D frontTex;
uniform sampler2D backTex;
uniform sampler2D glowFrontTex;
uniform sampler2D glowBackTex;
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
    ivec2 texel = ivec2(pixel);
    vec4 f = texture(fxTex, uv);
    vec4 front = texelFetch(frontTex, texel, 0);
    vec4 back = texelFetch(backTex, texel, 0);
    vec4 gF = glowColour(texelFetch(glowFrontTex, texel, 0).rgb);
    vec4 glowBack = texelFetch(glowBackTex, texel, 0);
    vec4 gB = glowColour(glowBack.rgb);
    float floorShadow = glowBack.a;

    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);  // the effect picture covers the pieces behind it
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    float alpha = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
