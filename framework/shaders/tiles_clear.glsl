// Fragment stage for the tiles a tiled main pass leaves out: transparent black, what the main
// program itself writes there.
#version 410 core
in vec2 i_uv;
out vec4 fragColor;
void main() { fragColor = vec4(0.0); }
