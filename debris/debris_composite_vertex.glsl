// Vertex stage of the debris composite: one triangle that covers the whole viewport, from
// gl_VertexID alone (no vertex attributes; draw 3 vertices). Out: clip position only; the fragment
// stage works from gl_FragCoord.
#version 410 core

void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
