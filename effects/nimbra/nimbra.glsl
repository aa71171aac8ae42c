// Nimbra effect body, stage version: the halo, palettes and dark body come next. Until then the
// performer's picture passes through the framework unchanged.
// In: i_uv (input texture coordinate, rewritten to the framework's coordinate). Out: fragColor,
// premultiplied. fxPre(uv) gets the undisplaced picture uv and returns the pre-pass value.
vec4 fxPre(vec2 uv)
{
    return vec4(0.5, 0.0, 0.0, 0.0);
}

void main()
{
    fragColor = safePM(srcPM(i_uv / maxUV));
}
