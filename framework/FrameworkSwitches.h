// The switches an effect sets in its constructor, before the framework's setup call, and what the
// setup derived from them and from the effect's body.
#pragma once

#include <array>

namespace fx {

// Switches an effect sets before Setup, and what Setup derived from them and from the body.
struct FrameworkSwitches {
    bool preOn = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    // The pre target drawn in tiles: only tiles where the body's fxPreTileBound is above 0; the
    // others hold preOutside, the value fxPre returns there.
    bool preTiles = false;
    std::array<float, 4> preOutside{};
    // The main pass drawn in tiles where it can be: only tiles where the body's fxMainTileBound is
    // above 0; the others are transparent black.
    bool mainTiles = false;

    bool stateOn = false;
    float stateScale = 1.0f;
    int stateIterations = 1;

    int echoCount = 0;  // 0 to 4; 0 = history off
    float echoScale = 0.5f;
    float echoDefaultDelay = 0.1f;

    bool brand = false;

    // Set by Setup.
    bool make3D = false;
    int defaultDebrisMaterial = 0;  // 0..9
    int defaultsKind = 0;
    bool frameworkMotion = false;  // the framework owns the motion parameters and runs the motion pass
    bool genericInertia = false;   // the body does not handle inertia itself
};

}  // namespace fx
