/*
 * Holds the fixed material presets and turns a host option and a preset row into what the
 * simulation and render passes take each frame. resolveMaterialRow picks the row, clampMaterialRow
 * keeps any index inside the table, and layerSizeFor with layerDivisor set how far the renderer's
 * layers may shrink for the row's shape.
 */
#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

namespace debris {

namespace {

// clang-format off
constexpr std::array<Material, kMaterialCount> kTable = {{
    //  mG    mTau  mInh  mPop  mSpin mFlA  mFlW mStr  mExp mTw  mAdd mLife mSzMin mSzMax mSpwn mDrip mQ mTurb sh mSzBy mRest mFric mColl
    { 0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.f,   0.f, 0.f,   0.f,  0.f,  0.f,  1.8f, 0.012f, 0.034f, 1.0f, 0.f, 0.f, 0.f,   0,  0.3f, 0.25f, 0.4f,  1.f},  // Fragment
    { 4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.f,   0.f, 0.f,   0.f,  0.f,  0.f,  2.2f, 0.012f, 0.03f,  1.0f, 0.f, 0.f, 0.f,   1,  1.0f, 0.45f, 0.3f,  1.f},  // Solid
    { 4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.f, 0.f,   0.f,  0.f,  0.f,  3.0f, 0.016f, 0.032f, 1.0f, 0.f, 0.f, 0.f,   2,  0.5f, 0.1f,  0.6f,  1.f},  // Leaf Paper
    { 4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.f,   0.f, 0.12f, 0.f,  0.f,  0.f,  1.4f, 0.004f, 0.012f, 2.2f, 1.f, 0.f, 0.f,   3, -1.0f, 0.05f, 0.25f, 1.f},  // Water
    { 4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.f,   0.f, 0.25f, 0.f,  0.f,  0.f,  1.6f, 0.008f, 0.022f, 1.0f, 1.f, 0.f, 0.f,   3, -0.5f, 0.0f,  0.9f,  1.f},  // Viscous
    {-0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.f,   0.f, 0.f,   2.2f, 0.f,  0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.f, 0.f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.f},  // Gas Fire
    { 0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.f,   0.f, 0.f,   0.f,  1.f,  1.f,  1.0f, 0.006f, 0.016f, 1.6f, 0.f, 0.f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.f},  // Light
    { 2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.f,   0.f, 0.35f, 0.f,  0.3f, 1.f,  0.9f, 0.004f, 0.01f,  2.0f, 0.f, 0.f, 0.f,   6, -0.3f, 0.5f,  0.2f,  1.f},  // Sparks
    { 4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.f,   0.f, 0.05f, 0.f,  0.f,  0.f,  1.6f, 0.003f, 0.007f, 3.0f, 0.f, 0.f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.f},  // Sand Dust
    { 3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.f,   0.f, 0.f,   0.f,  0.f,  0.f,  1.2f, 0.008f, 0.02f,  1.2f, 0.f, 1.f, 0.f,   8,  0.5f, 0.3f,  0.3f,  1.f},  // Digital
}};
// clang-format on

}  // namespace

const std::array<Material, kMaterialCount>& materialTable() { return kTable; }

// Any int lands on 0..9, so indexing the table with the result never reads past it.
int clampMaterialRow(int row) { return std::clamp(row, 0, kMaterialCount - 1); }

std::optional<int> resolveMaterialRow(float materialOption, int effectDefaultRow) {
    // NaN and both infinities mean no row, so debris is off.
    if (!std::isfinite(materialOption)) return std::nullopt;
    // Far beyond the option list the value only needs to stay a valid int before clamping.
    const float rounded = std::round(std::clamp(materialOption, -1.f, 1000.f));
    const int option = static_cast<int>(rounded);
    // Rounding decides the option: 0.4 rounds to 0 and turns debris off, while 1.6 rounds to 2 and
    // gives row 0.
    if (option == 0) return std::nullopt;
    // Out-of-range options still yield a row: -1 gives row -3, raised to 0, and 40 gives row 38,
    // lowered to 9.
    const int row = option == 1 ? effectDefaultRow : option - 2;
    return clampMaterialRow(row);
}

bool softShape(std::int32_t shape) { return shape == 4; }

LayerSize layerSizeFor(const RenderMaterial& material, int viewportHeight) {
    if (!softShape(material.mShape)) return LayerSize::Full;
    // A soft shape gets quarter-size layers at 1080 viewport rows and half-size layers at 1079.
    return viewportHeight >= kQuarterLayersFromHeight ? LayerSize::Quarter : LayerSize::Half;
}

int layerDivisor(LayerSize size) {
    switch (size) {
        case LayerSize::Half:
            return 2;
        case LayerSize::Quarter:
            return 4;
        case LayerSize::Full:
            break;
    }
    // Full, and any value outside the three enumerators, spans 1 pixel.
    return 1;
}

SimulationMaterial simulationMaterial(const Material& row, float collide, float ground) {
    // The host's Collide multiplies the row's mCollide, so the Light row (mCollide 0) gets 0 for
    // any finite setting; Ground passes through unchanged as mFloor.
    return {
        row.mG,     row.mTau,  row.mInherit, row.mPop,    row.mSpin, row.mLife, row.mSizeMin,           row.mSizeMax,
        row.mSpawn, row.mDrip, row.mTurb,    row.mSizeBy, row.mRest, row.mFric, collide * row.mCollide, ground};
}

// Carries only the fields the render passes read; the drag, spawn and contact values stay with the
// simulation.
RenderMaterial renderMaterial(const Material& row) {
    return {row.mLife,  row.mStretch, row.mExpand, row.mTwinkle, row.mAdditive,
            row.mQuant, row.mFlutA,   row.mFlutW,  row.mShape};
}

}  // namespace debris
