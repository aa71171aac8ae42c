// State-pass main. Input: i_uv (0..maxUV). Output: fragColor = the effect's fxState at the picture
// position (uv 0..1): the memory for the next frame, not colour, each clamped to 0..65000.
void main() { fragColor = clamp(fxState(i_uv / maxUV), 0.0, 65000.0); }
