// Vertex stage of the framework's own passes. In: vPosition (clip space, location 0), vUV (0..1 over
// the quad, origin bottom left, location 1). Out: uv, 0..1 over the target being drawn; unlike the
// effect vertex stage it does not apply maxUV, each pass decides for itself how to reach the input.
#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
