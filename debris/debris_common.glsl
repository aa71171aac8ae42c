// Helpers shared by the debris passes, inserted after each debris shader's #version line.
// h21: hash of a 2D point to 0..1. unpm: un-premultiply with a fallback colour where alpha is ~0.
// satan: atan(y, x) defined as 0 at the origin, the same on every driver.
float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float h21(float a, float b)
{
    return h21(vec2(a, b));
}

vec3 unpm(vec4 c, vec3 fallback)
{
    return c.a > 1e-3 ? c.rgb / c.a : fallback;
}

float satan(float y, float x)
{
    return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x);
}
