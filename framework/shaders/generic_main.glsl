// Generic main of the main pass: wraps the effect's own entry point.
// Inputs: i_uv (the host texture coordinate, 0..maxUV), the framework fields (physField through
// inertiaD, inertiaField when fxInertiaPre is 1, revealField and revealWide, maskField) and the parameters Inertia,
// Studio_3D, Motion_Mode and Motion. Outputs: fragColor, premultiplied.
// Before the effect runs, fxUV is set to i_uv displaced by the low-passed inertial spring
// (inertiaField.rg, in picture uv, made once per frame at the field resolution), so the
// effect rides the body; fxUV0 keeps the undisplaced i_uv for screen-fixed overlays. After it, the
// optional 3D finish, motion reveal and screen logo are laid over fragColor at the undisplaced
// picture position uv0 (0..1). Each step exists only when its feature define is 1; the result is
// guarded once more at the end.
//
// A variant of the main program specialised to the steps a frame has on defines FX_STEP_INERTIA,
// FX_STEP_3D and FX_STEP_REVEAL (1 keeps the step, 0 leaves it out) after its feature defines; the
// full main program leaves them undefined and keeps every step its feature defines compile in. A
// kept step still tests its parameter, so a frame looks the same whichever program draws it. A
// step left out keeps its test around a placeholder that never runs (the variant is drawn only
// while the test fails): what follows then sees the value as the outcome of a branch, as in the
// full program, so the compiler treats the later steps alike in both and the picture stays the
// same to the bit.
#ifndef FX_STEP_INERTIA
#define FX_STEP_INERTIA 1
#endif
#ifndef FX_STEP_3D
#define FX_STEP_3D 1
#endif
#ifndef FX_STEP_REVEAL
#define FX_STEP_REVEAL 1
#endif

void main() {
  vec2 uv0 = i_uv / maxUV;
  fxUV = i_uv;
  fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
  if (Inertia > 0.0) {
#if FX_STEP_INERTIA
    // The spring displacement low-passed once per frame on the field grid (0 when no low-pass
    // produced it this frame: nothing is shifted).
    vec2 Dm = fxInertiaPre > 0.5 ? texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg : vec2(0.0);
    float dl = length(Dm);
    if (dl > 0.02) {
      Dm *= 0.02 / dl;
      dl = 0.02;
    }
    // A dead zone, so that nothing jitters while the body is at rest: the length shrinks by 0.0015
    // (to 0 below it). A shrink never steepens the field, where a ramp multiplied in would make
    // the shift change faster than the field does and fold the picture at the ramp.
    Dm *= max(dl - 0.0015, 0.0) / max(dl, 1e-6);
    fxUV = i_uv - Dm * Inertia * maxUV;
#else
    fxUV = vec2(Inertia);
#endif
  }
#endif

  fxMainQiv();

#if FX_MAKE_3D
  if (Studio_3D > 0.001) {
#if FX_STEP_3D
    fragColor = make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D);
#else
    fragColor = vec4(Studio_3D);
#endif
  }
#endif

#if FX_MOTION_REVEAL
  if (Motion_Mode > 0.5 && Motion > 0.001) {
#if FX_STEP_REVEAL
    // Only moving parts carry the effect, halo included; still parts show the plain source. The
    // reveal field covers the whole host texture, so it is addressed with i_uv; its wide low-pass
    // (a field-grid texture, addressed with uv0) carries the reveal out over the halo around a
    // moving part with a soft edge, and fades with the history.
    vec4 source = srcPM(uv0);
    float revealed = max(texture(revealField, i_uv).r * source.a, 2.5 * texture(revealWide, uv0).r);
    float mv = smoothstep(0.02, 0.5, revealed);
    fragColor = mix(source, fragColor, mix(1.0, mv, Motion));
#else
    fragColor = vec4(Motion);
#endif
  }
#endif

#if FX_BRAND
  fragColor = brandScreen(fragColor, uv0);
#endif

  // The finishing steps may leave the premultiplied range (the 3D finish saturates colour and adds
  // highlights after the effect's own guard): the host always gets valid premultiplied colour.
  fragColor = safePM(fragColor);
}
