// Helpers shared by the debris passes, inserted after each debris shader's #version line.
// h21: hash of a 2D point to 0..1. unpm: un-premultiply with a fallback colour where alpha is ~0.
// satan: atan(y, x) defined as 0 at the origin, the same on every driver.
// The hash ends in fract() of a product of numbers up to about 90, so a difference in the last bit of
// any step changes it completely: `precise` keeps compilers from folding a caller's constant factor
// into the first product or fusing multiply and add, so every driver computes it as written.
float h21(vec2 p)
{
    precise vec2 q = fract(p * vec2(123.34, 456.21));
    precise vec2 r = q + dot(q, q + 45.32);
    precise float h = fract(r.x * r.y);
    return h;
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
