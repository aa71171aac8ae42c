// The ten debris materials: fixed presets that make one simulation and one renderer produce very
// different matter, the rule that turns the "Material" option into a row, and the values each
// pass receives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace debris {

constexpr int kMaterialCount = 10;

// One material, its fields in table order. Lengths are in frame heights, times in seconds.
struct Material {
    float mG;             // gravity; 0 <= mG < 0.5 floats, negative rises
    float mTau;           // drag time constant of a piece of middle size
    float mInherit;       // share of the body velocity taken at spawn
    float mPop;           // outward speed at spawn, also towards/away from the camera
    float mSpin;          // spin and tumble at spawn
    float mFlutA;         // flutter amplitude
    float mFlutW;         // flutter angular frequency (rad/s); 0 turns the rocking off
    float mStretch;       // stretch along the travel per unit of screen speed
    float mExpand;        // growth over the life
    float mTwinkle;       // twinkle share of star and spark brightness
    float mAdditive;      // emissive share of the cloud shape
    float mLife;          // base lifetime
    float mSizeMin;       // smallest typical half-size
    float mSizeMax;       // largest typical half-size
    float mSpawn;         // spawn-rate factor
    float mDrip;          // above 0: pieces may drip off the underside of a slow body
    float mQuant;         // above 0.5: centres snap to a grid of the piece size
    float mTurb;          // random turbulence kicks
    std::int32_t mShape;  // shape code 0..8
    float mSizeBy;        // how motion strength sets the size (+ bigger, - smaller)
    float mRest;          // restitution of bounces
    float mFric;          // friction of contacts
    float mCollide;       // 0: no body, floor or walls; otherwise scales the body contact
};

enum MaterialRow : int {
    kFragment = 0,
    kSolid,
    kLeafPaper,
    kWater,
    kViscous,
    kGasFire,
    kLight,
    kSparks,
    kSandDust,
    kDigital,
};

// The presets, indexed by MaterialRow.
const std::array<Material, kMaterialCount>& materialTable();

// The "Material" option (its index as the host sent it) to a table row: "None" (0) gives no row,
// so debris is off; "Auto" (1) gives the effect's default row; from 2 on, the option minus 2.
// The row is clamped to the table. Non-finite option values count as "None".
std::optional<int> resolveMaterialRow(float materialOption, int effectDefaultRow);

// Clamps an effect's default material to the table.
int clampMaterialRow(int row);

// What the simulation passes receive each frame.
struct SimulationMaterial {
    float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest, mFric;
    float mCollide;  // "Collide" x the row's mCollide
    float mFloor;    // "Ground"; the floor exists above 0.5
};

// What the render passes receive each frame.
struct RenderMaterial {
    float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
    std::int32_t mShape;
};

// Whether pieces of a shape are soft enough to be drawn at half the output's width and height and
// filtered back up without a visible change. The rule, read from each shape's coverage and colour
// in debris_pieces.glsl: a shape is soft when everything in it varies smoothly over a good part of
// the piece's size, that is its coverage is a sum of Gaussian lobes no narrower than 0.35 of the
// size (standard deviation) with no smoothstep edge, cusp or cut, and its colour is read from its
// tile as slowly. Only the cloud (shape 4: lobes of standard deviation 0.38 to 0.48, tile read at
// 0.15 of the distance) is. Every other shape has an edge or a peak a few hundredths to a tenth of
// its size wide: flake, shard, leaf, drop, grain and pixel end in a smoothstep or a cut, the star
// has a peak of 0.19 and rays falling as exp(-22 |x|), the spark is a thin streak across its
// travel. Shape codes out of range draw as the pixel and are not soft.
bool softShape(std::int32_t shape);

// The size of the layers the pieces are drawn into against the host viewport: the full size, or
// half or a quarter of its width and height (rounded up), filtered back up with linear
// interpolation.
enum class LayerSize { Full, Half, Quarter };

// From this viewport height up, soft pieces draw into quarter-size layers: those keep at least 270
// rows, where the smallest cloud (a half-size of 0.02 frame heights) still reaches five texels from
// its centre, and the grown clouds that cover most of the frame cost a sixteenth of their
// full-size fragments. Below it they draw at half size.
constexpr int kQuarterLayersFromHeight = 1080;

// Full-size layers for materials of a shape that is not soft; half or quarter size (see above) for
// soft ones at a host viewport of `viewportHeight` rows.
LayerSize layerSizeFor(const RenderMaterial& material, int viewportHeight);

// How many viewport pixels one layer texel spans each way: 1, 2 or 4.
int layerDivisor(LayerSize size);

SimulationMaterial simulationMaterial(const Material& row, float collide, float ground);
RenderMaterial renderMaterial(const Material& row);

}  // namespace debris
