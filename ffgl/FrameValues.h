// The per-frame values the FFGL layer's clock and the host give every frame, as effect programs
// receive them (the uniforms time, deltaTime, frame, resolution, bpm and phase).
#pragma once

namespace ffgl {

struct FrameValues {
    float time = 0.f;
    float deltaTime = 0.f;
    int frame = 0;
    float resolutionWidth = 0.f;
    float resolutionHeight = 0.f;
    float bpm = 120.f;
    float phase = 0.f;
};

}  // namespace ffgl
