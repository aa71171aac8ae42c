#include "framework/PassTable.h"

namespace fx {

const char* passGroupName(PassGroup group) {
    static constexpr const char* kNames[kPassGroupCount] = {"stab",  "fields", "hist", "pre",
                                                            "state", "main",   "blit", "debris"};
    return kNames[static_cast<std::size_t>(group)];
}

const std::array<PassDescription, kPassCount> kPassTable = {{
    {Pass::Stabilise,
     "input stabilisation",
     PassGroup::Stab,
     "input stabilisation",
     Resource::StabilisedInput,
     {{{Resource::HostInput, 0}, {Resource::StabilisedInput, 1, true}}},
     2},
    {Pass::Mask,
     "mask field",
     PassGroup::Fields,
     "mask field",
     Resource::MaskScratchA,
     {{{Resource::FrameInput, 0}}},
     1},
    {Pass::BlurHorizontal,
     "horizontal blur",
     PassGroup::Fields,
     "separable blur",
     Resource::MaskScratchB,
     {{{Resource::MaskScratchA, 0}}},
     1},
    {Pass::BlurVertical,
     "vertical blur",
     PassGroup::Fields,
     "separable blur",
     Resource::MaskScratchA,
     {{{Resource::MaskScratchB, 0}}},
     1},
    {Pass::FieldSmoothing,
     "field smoothing",
     PassGroup::Fields,
     "field smoothing",
     Resource::MaskField,
     {{{Resource::MaskScratchA, 0}, {Resource::MaskField, 1, true}}},
     2},
    {Pass::EchoCapture,
     "echo capture",
     PassGroup::Hist,
     "echo copy",
     Resource::EchoRing,
     {{{Resource::FrameInput, 0}}},
     1},
    {Pass::Pre, "pre", PassGroup::Pre, "pre", Resource::PreTarget, {{{Resource::SharedFields, 0}}}, 1},
    {Pass::State,
     "state",
     PassGroup::State,
     "state",
     Resource::StateTarget,
     {{{Resource::SharedFields, 0}, {Resource::StateTarget, 8, true}}},
     2},
    {Pass::Main, "main", PassGroup::Main, "main", Resource::MainOutput, {{{Resource::SharedFields, 0}}}, 1},
    {Pass::Blit, "blit", PassGroup::Blit, "blit", Resource::HostFramebuffer, {{{Resource::ScaledMain, 0}}}, 1},
}};

}  // namespace fx
