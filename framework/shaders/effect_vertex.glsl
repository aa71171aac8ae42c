// Vertex stage of every effect program. In: vPosition (clip space, location 0), vUV (0..1 over the
// quad, origin bottom left, location 1). Out: i_uv, the coordinate in the host's input texture
// (uv scaled by maxUV so a padded texture's padding is never sampled).
#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
out vec2 i_uv;
void main()
{
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
}
