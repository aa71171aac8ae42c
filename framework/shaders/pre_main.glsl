// Pre-pass main. Input: i_uv (0..maxUV). Output: fragColor = the effect's fxPre at the picture
// position (uv 0..1): free values, not colour, each clamped to -65000..65000 to stay half-float finite.
void main() { fragColor = clamp(fxPre(i_uv / maxUV), -65000.0, 65000.0); }
