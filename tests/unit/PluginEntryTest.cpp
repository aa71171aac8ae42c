// The plugin as a host sees it before any GL exists: identity records, capabilities, the parameter
// table and the answers to odd or hostile calls, all through the real entry point.
#include "ffgl/FfglAbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Declaring plugMain with C linkage links the test to the plugin's real entry point, so every call
// below goes through the same dispatch a host would use.
extern "C" ffgl::FFMixed plugMain(std::uint32_t functionCode, ffgl::FFMixed input, ffgl::FFInstanceID instance);

namespace {

using namespace ffgl;

// Clearing PointerValue first zeroes the whole FFMixed, so only the low 32 bits carry the value;
// the test at the end of the file sets PointerValue and reads UIntValue, which relies on the two
// sharing storage.
FFMixed withInteger(std::uint32_t value) {
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}
FFMixed withPointer(const void* pointer) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}
// The instance defaults to nullptr, so a call is made with no instance unless the caller passes
// one; the answer is always read as UIntValue.
std::uint32_t callInt(std::uint32_t code, std::uint32_t value = 0, void* instance = nullptr) {
    return plugMain(code, withInteger(value), instance).UIntValue;
}
std::uint32_t callRecord(std::uint32_t code, const void* record, void* instance = nullptr) {
    return plugMain(code, withPointer(record), instance).UIntValue;
}
// Defaults and element values come back as float bits in UIntValue; memcpy reinterprets those 32
// bits without breaking aliasing rules.
float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

TEST(PluginEntry, ReportsIdentityAndCapabilities) {
    const auto* info =
        static_cast<const PluginInfoStruct*>(plugMain(fn::kGetInfo, withInteger(0), nullptr).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // Exactly four bytes are compared, so the identifier field needs no terminator and none is
    // checked.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "QX7R");
    const char expectedName[16] = "Qiv Nimbra";  // zero-padded to the field's width
    // Comparing all 16 bytes against the zero-initialised array also requires every byte after the
    // name to be zero.
    EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0);
    EXPECT_EQ(info->PluginType, kTypeEffect);

    const auto* extended = static_cast<const PluginExtendedInfoStruct*>(
        plugMain(fn::kGetExtendedInfo, withInteger(0), nullptr).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    ASSERT_NE(extended->Description, nullptr);
    ASSERT_NE(extended->About, nullptr);
    EXPECT_STREQ(extended->Description, "");
    EXPECT_STREQ(extended->About, "");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);

    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint32_t expected;
    };
    // Retired codes 0, 4 and 15 and an unknown code all answer 0 rather than an error; only
    // set-time and the one-input limits answer 1.
    const Case caps[] = {
        {"set-time", cap::kSetTime, 1},          {"min inputs", cap::kMinInputFrames, 1},
        {"max inputs", cap::kMaxInputFrames, 1}, {"top-left orientation", cap::kTopLeftTextureOrientation, 0},
        {"retired 16-bit video", 0, 0},          {"retired processOpenGL", 4, 0},
        {"retired copy-or-in-place", 15, 0},     {"unknown", 12345, 0},
    };
    for (const Case& c : caps) EXPECT_EQ(callInt(fn::kGetPluginCaps, c.code), c.expected) << c.name;
}

struct ParameterRow {
    const char* name;
    const char* display;
    bool option;
    float defaultValue;
    float minimum;
    float maximum;
    std::vector<std::string> labels;
};

// Row order is the parameter index, 23 rows in all, and the table is built once. Each option's
// maximum is its label count minus one: Palette has 5 labels and maximum 4, Material has 12 and
// maximum 11. Each element's value is its position, which the table test checks.
const std::vector<ParameterRow>& expectedParameters() {
    static const std::vector<ParameterRow> rows = {
        {"Palette", "Palette", true, 0, 0, 4, {"Solar", "Cyan Plasma", "Violet", "Acid", "Mono"}},
        {"Reach", "Reach", false, 0.9f, 0, 1, {}},
        {"Intensity", "Intensity", false, 1.2f, 0, 2, {}},
        {"Flow_Speed", "Flow Speed", false, 0.6f, 0, 3, {}},
        {"Turbulence", "Turbulence", false, 0.6f, 0, 1, {}},
        {"Streaks", "Streaks", false, 0.5f, 0, 1, {}},
        {"Body_Show", "Body Show", false, 0.15f, 0, 1, {}},
        {"Rim", "Rim", false, 0.8f, 0, 1, {}},
        {"Motion_Mode", "Motion Mode", true, 0, 0, 1, {"No Motion", "Motion"}},
        {"Motion", "Motion", false, 1.0f, 0, 1, {}},
        {"Motion_Sens", "Motion Sens", false, 0.6f, 0, 1, {}},
        {"Motion_Decay", "Motion Decay", false, 0.92f, 0, 0.99f, {}},
        {"Studio_3D", "Studio 3D", false, 0.0f, 0, 1, {}},
        {"Debris", "Debris", false, 0.35f, 0, 1, {}},
        {"Collide", "Collide", false, 1.0f, 0, 1, {}},
        {"Ground", "Ground", false, 1.0f, 0, 1, {}},
        {"Material",
         "Material",
         true,
         0,
         0,
         11,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", false, 0.8f, 0, 1, {}},
        {"Inertia", "Inertia", false, 1.0f, 0, 2, {}},
        {"Scope", "Scope", true, 1, 0, 1, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", true, 0, 0, 1, {"Alpha (QivAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", false, 0.12f, 0, 1, {}},
        {"Render_Scale", "Render Scale", true, 0, 0, 3, {"Auto", "Full", "75%", "50%"}},
    };
    return rows;
}

TEST(PluginEntry, ParameterTableMatchesTheHostContract) {
    // Initialising first sets the plugin up in its usual order; the next test shows that queries
    // also work without this step.
    ASSERT_EQ(callInt(fn::kInitialiseV2), kSuccess);
    const auto& rows = expectedParameters();
    ASSERT_EQ(callInt(fn::kGetNumParameters), rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const ParameterRow& row = rows[i];
        SCOPED_TRACE(row.name);
        // Hosts of the 2.1 era read a 16-byte field; the name must fit with its terminator.
        const auto* name =
            static_cast<const char*>(plugMain(fn::kGetParameterName, withInteger(i), nullptr).PointerValue);
        ASSERT_NE(name, nullptr);
        // strnlen stops at 16 bytes, so an unterminated name cannot read past the field. The check
        // on the next line separately requires the expected name to leave room for its terminator.
        EXPECT_EQ(std::string(name, strnlen(name, 16)), row.name);
        EXPECT_LE(std::strlen(row.name), 15u);
        EXPECT_EQ(callInt(fn::kGetParameterType, i), row.option ? ptype::kOption : ptype::kStandard);
        EXPECT_FLOAT_EQ(asFloat(callInt(fn::kGetParameterDefault, i)), row.defaultValue);
        EXPECT_EQ(callInt(fn::kGetParameterVisibility, i), 1u);
        EXPECT_EQ(callInt(fn::kGetParameterUsage, i), 0u);

        GetRangeStruct range{};
        range.parameterNumber = i;
        ASSERT_EQ(callRecord(fn::kGetRange, &range), kSuccess);
        EXPECT_FLOAT_EQ(range.range.min, row.minimum);
        EXPECT_FLOAT_EQ(range.range.max, row.maximum);

        // The buffer is filled with 'x', and only 7 of its 8 bytes are offered. If the plugin
        // wrote nothing, group[0] would still be 'x', so getting "" shows it wrote a terminator at
        // the start.
        char group[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        GetStringStruct groupRequest{};
        groupRequest.parameterNumber = i;
        groupRequest.stringBuffer.address = group;
        groupRequest.stringBuffer.maxToWrite = 7;
        EXPECT_EQ(callRecord(fn::kGetParamGroup, &groupRequest), kSuccess);
        EXPECT_STREQ(group, "");

        // A standard parameter reports exactly one element and has no labels to check.
        if (!row.option) {
            EXPECT_EQ(callInt(fn::kGetNumParameterElements, i), 1u);
            continue;
        }
        ASSERT_EQ(callInt(fn::kGetNumParameterElements, i), row.labels.size());
        for (std::uint32_t e = 0; e < row.labels.size(); ++e) {
            GetParameterElementNameStruct element{i, e};
            const auto* label = static_cast<const char*>(
                plugMain(fn::kGetParameterElementName, withPointer(&element), nullptr).PointerValue);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(std::string(label), row.labels[e]);
            EXPECT_FLOAT_EQ(asFloat(callRecord(fn::kGetParameterElementValue, &element)), static_cast<float>(e));
        }
        // An element index equal to the label count is one past the last. The name call answers
        // nullptr and the value call answers kFail.
        GetParameterElementNameStruct past{i, static_cast<std::uint32_t>(row.labels.size())};
        EXPECT_EQ(plugMain(fn::kGetParameterElementName, withPointer(&past), nullptr).PointerValue, nullptr);
        EXPECT_EQ(callRecord(fn::kGetParameterElementValue, &past), kFail);
    }
}

TEST(PluginEntry, QueriesWorkInAnyOrderAroundInitialiseAndDeinitialise) {
    // Queries before initialise build the prototype on demand; initialise and deinitialise are
    // idempotent; queries after deinitialise rebuild it.
    EXPECT_EQ(callInt(fn::kDeinitialise), kSuccess);
    // Right after deinitialise the count is still 23, the number of rows in the expected table, so
    // the query rebuilt what it needed.
    EXPECT_EQ(callInt(fn::kGetNumParameters), 23u);
    EXPECT_EQ(callInt(fn::kInitialiseV2), kSuccess);
    EXPECT_EQ(callInt(fn::kInitialiseV2), kSuccess);
    EXPECT_EQ(callInt(fn::kDeinitialise), kSuccess);
    EXPECT_EQ(callInt(fn::kDeinitialise), kSuccess);
    // Index 22 is the last parameter, Render_Scale, which is an option.
    EXPECT_EQ(callInt(fn::kGetParameterType, 22), ptype::kOption);
    EXPECT_EQ(callInt(fn::kDeinitialise), kSuccess);
}

TEST(PluginEntry, RefusesUnknownRetiredAndMisdirectedCalls) {
    struct Case {
        const char* name;
        std::uint32_t code;
    };
    const Case retiredOrUnknown[] = {
        {"1.x initialise", fn::kInitialiseV1},
        {"processFrame", fn::kProcessFrame},
        {"CPU instantiate", fn::kInstantiate},
        {"CPU deinstantiate", fn::kDeinstantiate},
        {"processFrameCopy", fn::kProcessFrameCopy},
        {"unassigned 24", 24},
        {"unassigned 30", 30},
        {"first free 52", 52},
        {"huge", 0xFFFFFFFEu},
    };
    // Each of these codes, including unassigned gaps and a value near the top of the range, gets
    // kFail as its integer result.
    for (const Case& c : retiredOrUnknown) EXPECT_EQ(callInt(c.code), kFail) << c.name;

    // Calls that need a live instance refuse a missing or made-up one without touching it.
    int notAnInstance = 0;
    // Also the FF_FAIL pattern a failed instantiation returned, and an address no process can own.
    void* const bogusIds[] = {nullptr, &notAnInstance, reinterpret_cast<void*>(std::uintptr_t{0xFFFFFFFFu}),
                              reinterpret_cast<void*>(~std::uintptr_t{0})};
    const std::uint32_t instanceCodes[] = {
        fn::kSetParameter, fn::kGetParameter, fn::kProcessOpenGL,      fn::kDeinstantiateGL, fn::kSetTime,
        fn::kResize,       fn::kSetBeatInfo,  fn::kGetParameterEvents, fn::kEnablePluginCap, fn::kGetInputStatus};
    // Every bogus id is tried with every instance code. GetParameterDisplay returns a pointer, so
    // its refusal is compared with failPointer() instead of kFail.
    for (void* id : bogusIds) {
        for (std::uint32_t code : instanceCodes) EXPECT_EQ(callInt(code, 0, id), kFail) << "code " << code;
        EXPECT_EQ(plugMain(fn::kGetParameterDisplay, withInteger(0), id).PointerValue, failPointer());
    }
}

TEST(PluginEntry, HandlesBadRecordsAndIndices) {
    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint32_t index;
    };
    const Case badIndex[] = {
        {"default", fn::kGetParameterDefault, 23},        {"type", fn::kGetParameterType, 23},
        {"elements", fn::kGetNumParameterElements, 1000}, {"visibility", fn::kGetParameterVisibility, 23},
        {"usage", fn::kGetParameterUsage, 0xFFFFFFFFu},
    };
    for (const Case& c : badIndex) EXPECT_EQ(callInt(c.code, c.index), kFail) << c.name;
    // An out-of-range name answers nullptr, not failPointer(), unlike the instance calls above.
    EXPECT_EQ(plugMain(fn::kGetParameterName, withInteger(23), nullptr).PointerValue, nullptr);

    // A plain small number where a record is due is never dereferenced.
    const std::uint32_t recordCodes[] = {fn::kGetRange, fn::kGetParamDisplayName, fn::kGetParamGroup,
                                         fn::kGetParameterElementValue};
    // Each record-taking code must reject null, a small index, the fail pattern and an address
    // near the top of the address space, all without reading through them.
    for (std::uint32_t code : recordCodes) {
        EXPECT_EQ(callInt(code, 0), kFail) << "NULL record, code " << code;
        EXPECT_EQ(callInt(code, 5), kFail) << "index as record, code " << code;
        EXPECT_EQ(callInt(code, 0xFFFFFFFFu), kFail) << "FF_FAIL as record, code " << code;
        EXPECT_EQ(callRecord(code, reinterpret_cast<void*>(~std::uintptr_t{0} - 15)), kFail)
            << "kernel-space address as record, code " << code;
    }
    // A garbage or zero viewport argument to InstantiateGL gets failPointer(), so no instance is
    // created.
    EXPECT_EQ(plugMain(fn::kInstantiateGL, withInteger(0xFFFFFFFFu), nullptr).PointerValue, failPointer());
    EXPECT_EQ(plugMain(fn::kInstantiateGL, withInteger(0), nullptr).PointerValue, failPointer());
    // A small integer where the element-name record is due answers nullptr.
    EXPECT_EQ(plugMain(fn::kGetParameterElementName, withInteger(3), nullptr).PointerValue, nullptr);

    // The display name is an instance call: without a live instance it fails and writes nothing,
    // whatever the host passes as the instance (the buffer handling is tested with an instance, in
    // the GL tests).
    char buffer[8];
    // Filling with '#' makes any stray write visible; maxToWrite is 4, below the buffer's 8 bytes.
    std::memset(buffer, '#', sizeof(buffer));
    GetStringStruct request{};
    request.parameterNumber = 3;
    request.stringBuffer.address = buffer;
    request.stringBuffer.maxToWrite = 4;
    std::uint64_t zeroed = 0;
    void* const notInstances[] = {nullptr, reinterpret_cast<void*>(1), &zeroed,
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xFFFFFFF0u))};
    for (void* instance : notInstances) {
        EXPECT_EQ(callRecord(fn::kGetParamDisplayName, &request, instance), kFail) << instance;
        // The buffer is checked after each attempt, so every kind of non-instance must leave all 8
        // bytes untouched.
        EXPECT_EQ(std::string(buffer, 8), "########");
    }

    // An unknown index in a range request gets the neutral 0..1.
    GetRangeStruct range{};
    // Index 77 is far past the 23 parameters. Unlike the failing index queries above, the range
    // call succeeds and fills in a default.
    range.parameterNumber = 77;
    EXPECT_EQ(callRecord(fn::kGetRange, &range), kSuccess);
    EXPECT_FLOAT_EQ(range.range.min, 0.f);
    EXPECT_FLOAT_EQ(range.range.max, 1.f);

    // No thumbnail: 0 x 0 and failure.
    GetThumbnailStruct thumbnail{123, 456, nullptr};
    // Width and height start at 123 and 456, so reading 0 afterwards proves the plugin overwrote
    // them even though the call failed.
    EXPECT_EQ(callRecord(fn::kGetThumbnail, &thumbnail), kFail);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
}

TEST(PluginEntry, IntegerInputsReadOnlyTheLowHalf) {
    // A host may leave garbage in the upper four bytes of an integer argument.
    FFMixed input;
    // The low half selects index 3, Flow_Speed, a standard parameter. Reading the full
    // pointer-width value would give an index far out of range and kFail.
    input.PointerValue = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEEF00000000ull) | 3u);
    EXPECT_EQ(plugMain(fn::kGetParameterType, input, nullptr).UIntValue, ptype::kStandard);
    input.PointerValue = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEEF00000000ull) | cap::kSetTime);
    const FFMixed result = plugMain(fn::kGetPluginCaps, input, nullptr);
    // The whole pointer-width result is compared with 1, so the plugin must also zero the upper
    // half of its answer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result.PointerValue), 1u) << "the whole result is defined";
}

}  // namespace
