// How host-sent values are stored, including what a careless host may send.
#include "ffgl/ParameterSet.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// setFromHost reports whether a value was taken. The cases run in order on one set, so a refused
// value leaves the previous case's value: NaN after the clamp to 0 still reads 0. A range clamps
// to its bounds. An option truncates a fraction; 4 with four labels, or a negative index, selects
// the first label. Index 2 of two parameters is refused.
TEST(ParameterSet, StoresHostValuesWithDefinedResultsForBadOnes) {
    ffgl::ParameterSet set;
    // The clamp cases show this range's bounds are 0 and 2.
    const auto range = set.addRange("Inertia", 1.f, 0.f, 2.f);
    const auto option = set.addOption("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* name;
        std::uint32_t index;
        float sent;
        bool accepted;
        float stored;
    };
    const Case cases[] = {
        {"range in range", range, 1.5f, true, 1.5f},
        {"range at max", range, 2.f, true, 2.f},
        {"range above max clamps", range, 7.f, true, 2.f},
        {"range below min clamps", range, -1.f, true, 0.f},
        {"range NaN refused, value kept", range, nan, false, 0.f},
        {"range infinity refused", range, inf, false, 0.f},
        {"option index", option, 3.f, true, 3.f},
        {"option fraction truncates", option, 2.7f, true, 2.f},
        {"option past the labels selects the first", option, 4.f, true, 0.f},
        {"option negative selects the first", option, -2.f, true, 0.f},
        {"option NaN refused", option, nan, false, 0.f},
        {"unknown index refused", 2, 0.5f, false, 0.f},
    };
    for (const Case& c : cases) {
        const bool accepted = set.setFromHost(c.index, c.sent);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        // An unknown index has no parameter to read, so only indices below size() are checked.
        if (c.index < set.size()) {
            EXPECT_FLOAT_EQ(set.at(c.index)->value, c.stored) << c.name;
        }
    }
}

// fixedName holds the first 16 characters, then a zero at index 16, so the field always ends in a
// terminator. The name field keeps the full name.
TEST(ParameterSet, NameFieldIsZeroPaddedWithRoomForTheTerminator) {
    ffgl::ParameterSet set;
    set.addRange("A_Name_Longer_Than_16", 0.f, 0.f, 1.f);
    const auto& field = set.at(0)->fixedName;
    EXPECT_EQ(std::string(field.data(), 16), "A_Name_Longer_Th");
    EXPECT_EQ(field[16], '\0');
    EXPECT_EQ(set.at(0)->name, "A_Name_Longer_Than_16") << "look-ups keep the whole name";
}

}  // namespace
