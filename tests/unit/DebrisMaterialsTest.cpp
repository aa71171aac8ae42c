// The material presets, the option-to-row rule and what each pass receives, without GL.
#include "debris/DebrisMaterials.h"
#include "debris/DebrisShaderSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using debris::materialTable;
using debris::resolveMaterialRow;

TEST(DebrisMaterials, TableRowsHoldTheirPresets) {
    const auto& t = materialTable();
    // Spot values from every row and every column group, chosen where a shifted column or a
    // swapped row would show.
    EXPECT_FLOAT_EQ(t[debris::kFragment].mInherit, 2.f);
    EXPECT_FLOAT_EQ(t[debris::kFragment].mG, 0.03f);
    EXPECT_FLOAT_EQ(t[debris::kSolid].mTau, 2.5f);
    EXPECT_FLOAT_EQ(t[debris::kSolid].mSpin, 6.f);
    EXPECT_FLOAT_EQ(t[debris::kLeafPaper].mFlutA, 0.28f);
    EXPECT_FLOAT_EQ(t[debris::kLeafPaper].mFlutW, 5.f);
    EXPECT_FLOAT_EQ(t[debris::kWater].mSizeBy, -1.f);
    EXPECT_FLOAT_EQ(t[debris::kWater].mSpawn, 2.2f);
    EXPECT_FLOAT_EQ(t[debris::kViscous].mFric, 0.9f);
    EXPECT_FLOAT_EQ(t[debris::kViscous].mStretch, 0.25f);
    EXPECT_FLOAT_EQ(t[debris::kGasFire].mG, -0.9f);
    EXPECT_FLOAT_EQ(t[debris::kGasFire].mExpand, 2.2f);
    EXPECT_FLOAT_EQ(t[debris::kGasFire].mAdditive, 0.5f);
    EXPECT_FLOAT_EQ(t[debris::kGasFire].mTurb, 0.25f);
    EXPECT_FLOAT_EQ(t[debris::kLight].mCollide, 0.f);
    EXPECT_FLOAT_EQ(t[debris::kLight].mTwinkle, 1.f);
    EXPECT_FLOAT_EQ(t[debris::kSparks].mTwinkle, 0.3f);
    EXPECT_FLOAT_EQ(t[debris::kSparks].mLife, 0.9f);
    EXPECT_FLOAT_EQ(t[debris::kSandDust].mSizeMin, 0.003f);
    EXPECT_FLOAT_EQ(t[debris::kSandDust].mSizeMax, 0.007f);
    EXPECT_FLOAT_EQ(t[debris::kDigital].mQuant, 1.f);
    EXPECT_FLOAT_EQ(t[debris::kDigital].mRest, 0.3f);
    // Shapes run 0..8 down the table, with the two liquids sharing the drop.
    const int shapes[debris::kMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (size_t row = 0; row < t.size(); ++row) EXPECT_EQ(t[row].mShape, shapes[row]) << row;
    // Only the liquids drip, only Digital snaps; every other material collides fully.
    for (size_t row = 0; row < t.size(); ++row) {
        EXPECT_EQ(t[row].mDrip > 0.f, row == debris::kWater || row == debris::kViscous) << row;
        EXPECT_EQ(t[row].mQuant > 0.5f, row == debris::kDigital) << row;
        EXPECT_FLOAT_EQ(t[row].mCollide, row == debris::kLight ? 0.f : 1.f) << row;
        EXPECT_LT(t[row].mSizeMin, t[row].mSizeMax) << row;
    }
}

// How each material falls and lands is what tells them apart in flight: gravity (negative rises),
// restitution of its bounces and friction of its contacts, every row, as the simulation receives
// them.
TEST(DebrisMaterials, EveryMaterialFallsBouncesAndSlidesAsItsPreset) {
    struct Row {
        debris::MaterialRow row;
        const char* name;
        float gravity, restitution, friction;
    };
    const Row rows[] = {
        {debris::kFragment, "Fragment", 0.03f, 0.25f, 0.4f},
        {debris::kSolid, "Solid", 4.9f, 0.45f, 0.3f},
        {debris::kLeafPaper, "Leaf Paper", 4.9f, 0.1f, 0.6f},
        {debris::kWater, "Water", 4.9f, 0.05f, 0.25f},
        {debris::kViscous, "Viscous", 4.9f, 0.f, 0.9f},
        {debris::kGasFire, "Gas Fire", -0.9f, 0.f, 0.05f},
        {debris::kLight, "Light", 0.f, 0.f, 0.f},
        {debris::kSparks, "Sparks", 2.2f, 0.5f, 0.2f},
        {debris::kSandDust, "Sand Dust", 4.9f, 0.2f, 0.5f},
        {debris::kDigital, "Digital", 3.f, 0.3f, 0.3f},
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) == debris::kMaterialCount, "every row");
    for (const Row& r : rows) {
        const debris::SimulationMaterial sim = debris::simulationMaterial(materialTable()[r.row], 1.f, 1.f);
        EXPECT_FLOAT_EQ(sim.mG, r.gravity) << r.name;
        EXPECT_FLOAT_EQ(sim.mRest, r.restitution) << r.name;
        EXPECT_FLOAT_EQ(sim.mFric, r.friction) << r.name;
    }
}

TEST(DebrisMaterials, OptionToRow) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float option;
        int effectDefault;
        std::optional<int> row;
    } const cases[] = {
        {0.f, 5, std::nullopt},                                         // None
        {0.4f, 5, std::nullopt},                                        // rounds to None
        {1.f, 5, debris::kGasFire},                                     // Auto gives the effect's default
        {1.f, 0, debris::kFragment},    {1.f, 42, debris::kDigital},    // an out-of-range default is clamped
        {1.f, -3, debris::kFragment},   {0.6f, 2, debris::kLeafPaper},  // rounds to Auto
        {2.f, 5, debris::kFragment},    {3.f, 5, debris::kSolid},      {7.f, 0, debris::kGasFire},  // "Gas Fire" itself
        {9.f, 5, debris::kSparks},      {11.f, 5, debris::kDigital},   {11.49f, 5, debris::kDigital},
        {12.f, 5, debris::kDigital},                                   // past the list: clamped
        {1e30f, 5, debris::kDigital},   {-1.f, 5, debris::kFragment},  // below the list: clamped
        {-1e30f, 5, debris::kFragment}, {kNaN, 5, std::nullopt},       // refused values switch debris off
        {kInf, 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveMaterialRow(c.option, c.effectDefault), c.row) << c.option;
}

TEST(DebrisMaterials, PassesReceiveTheRowAndTheParameters) {
    const debris::Material& solid = materialTable()[debris::kSolid];
    const debris::SimulationMaterial sim = debris::simulationMaterial(solid, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(sim.mG, 4.9f);
    EXPECT_FLOAT_EQ(sim.mTau, 2.5f);
    EXPECT_FLOAT_EQ(sim.mSizeMax, 0.03f);
    EXPECT_FLOAT_EQ(sim.mFric, 0.3f);
    EXPECT_FLOAT_EQ(sim.mCollide, 0.5f);  // "Collide" times the row's
    EXPECT_FLOAT_EQ(sim.mFloor, 0.25f);   // "Ground" as it stands

    // Collide 0 leaves every material without contacts, like Light; Light has none at any Collide.
    for (const debris::Material& row : materialTable())
        EXPECT_FLOAT_EQ(debris::simulationMaterial(row, 0.f, 1.f).mCollide, 0.f);
    EXPECT_FLOAT_EQ(debris::simulationMaterial(materialTable()[debris::kLight], 1.f, 1.f).mCollide, 0.f);

    const debris::RenderMaterial leaf = debris::renderMaterial(materialTable()[debris::kLeafPaper]);
    EXPECT_FLOAT_EQ(leaf.mLife, 3.f);
    EXPECT_FLOAT_EQ(leaf.mFlutA, 0.28f);
    EXPECT_FLOAT_EQ(leaf.mFlutW, 5.f);
    EXPECT_EQ(leaf.mShape, 2);
    const debris::RenderMaterial digital = debris::renderMaterial(materialTable()[debris::kDigital]);
    EXPECT_FLOAT_EQ(digital.mQuant, 1.f);
    EXPECT_FLOAT_EQ(digital.mStretch, 0.f);
    const debris::RenderMaterial sparks = debris::renderMaterial(materialTable()[debris::kSparks]);
    EXPECT_FLOAT_EQ(sparks.mStretch, 0.35f);
    EXPECT_FLOAT_EQ(sparks.mTwinkle, 0.3f);
    EXPECT_FLOAT_EQ(sparks.mAdditive, 1.f);
    EXPECT_FLOAT_EQ(debris::renderMaterial(materialTable()[debris::kGasFire]).mExpand, 2.2f);
}

// Which shapes are soft (drawn at half size and filtered back up): only the cloud, whose coverage
// is made of wide Gaussian lobes; every shape with an edge, a peak or a thin streak stays sharp, and
// so do codes out of range (drawn as the pixel). Per material, only Gas Fire is soft.
TEST(DebrisMaterials, OnlyTheCloudShapeIsSoft) {
    struct Case {
        const char* name;
        std::int32_t shape;
        bool soft;
    };
    const Case cases[] = {
        {"flake", 0, false}, {"shard", 1, false},  {"leaf", 2, false},     {"drop", 3, false},
        {"cloud", 4, true},  {"star", 5, false},   {"spark", 6, false},    {"grain", 7, false},
        {"pixel", 8, false}, {"code 9", 9, false}, {"code -1", -1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(debris::softShape(c.shape), c.soft) << c.name;
    for (size_t row = 0; row < materialTable().size(); ++row) {
        const debris::RenderMaterial m = debris::renderMaterial(materialTable()[row]);
        EXPECT_EQ(debris::softShape(m.mShape), row == debris::kGasFire) << row;
    }
}

// Soft pieces draw at half size, and at a quarter from 1080 viewport lines up; hard ones always at
// the full size, whatever the viewport.
TEST(DebrisMaterials, LayerSizeFollowsTheShapeAndTheViewportHeight) {
    struct Case {
        debris::MaterialRow row;
        int viewportHeight;
        debris::LayerSize size;
        int divisor;
    };
    const Case cases[] = {
        {debris::kGasFire, 90, debris::LayerSize::Half, 2},
        {debris::kGasFire, 720, debris::LayerSize::Half, 2},
        {debris::kGasFire, debris::kQuarterLayersFromHeight - 1, debris::LayerSize::Half, 2},
        {debris::kGasFire, debris::kQuarterLayersFromHeight, debris::LayerSize::Quarter, 4},
        {debris::kGasFire, 2160, debris::LayerSize::Quarter, 4},
        {debris::kSolid, 720, debris::LayerSize::Full, 1},
        {debris::kSolid, 2160, debris::LayerSize::Full, 1},
        {debris::kSparks, 2160, debris::LayerSize::Full, 1},
    };
    for (const Case& c : cases) {
        const debris::RenderMaterial m = debris::renderMaterial(materialTable()[c.row]);
        const debris::LayerSize size = debris::layerSizeFor(m, c.viewportHeight);
        EXPECT_EQ(size, c.size) << c.row << " at " << c.viewportHeight;
        EXPECT_EQ(debris::layerDivisor(size), c.divisor) << c.row << " at " << c.viewportHeight;
    }
}

TEST(DebrisShaderSource, HelpersGoRightAfterTheVersionLine) {
    const std::string text = debris::withDebrisHelpers("// header\n#version 410 core\nvoid main() {}\n");
    const size_t version = text.find("#version 410 core\n");
    const size_t helpers = text.find("float h21(vec2 p)");
    const size_t body = text.find("void main()");
    ASSERT_NE(version, std::string::npos);
    EXPECT_EQ(text.rfind("// header\n", 0), 0u);
    EXPECT_LT(version, helpers);
    EXPECT_LT(helpers, body);
    EXPECT_NE(text.find("vec3 unpm(vec4 c, vec3 fallback)"), std::string::npos);
    EXPECT_NE(text.find("float satan(float y, float x)"), std::string::npos);
}

}  // namespace
