#include "framework/ShaderErrorLocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "framework/ShaderAssembly.h"

namespace fx {
namespace {

// Ten preamble lines and three parameter uniforms in front of the assembled source.
constexpr int kOffset = 13;

const std::vector<SourceFragment> kFragments = {
    {"defines", 1}, {"globals", 5}, {"wrappers", 10}, {"library", 80}, {"body", 400}, {"generic main", 450},
};

TEST(ShaderErrorLocatorTest, AnnotatesEachRecognisedForm) {
    struct Case {
        const char* name;
        const char* log;
        const char* expected;
    };
    const Case cases[] = {
        {"Mesa error in the body", "0:425(12): error: `foo' undeclared",
         "0:425(12): error: `foo' undeclared [fragment 'body' line 13]"},
        {"Mesa warning", "0:23(1): warning: unused", "0:23(1): warning: unused [fragment 'wrappers' line 1]"},
        {"NVIDIA", "0(20) : error C1008: undefined variable \"x\"",
         "0(20) : error C1008: undefined variable \"x\" [fragment 'globals' line 3]"},
        {"NVIDIA without space before the colon", "0(14): error C0000: x",
         "0(14): error C0000: x [fragment 'defines' line 1]"},
        {"AMD style", "ERROR: 0:512: 'x' : undeclared identifier",
         "ERROR: 0:512: 'x' : undeclared identifier [fragment 'generic main' line 50]"},
        {"AMD style warning, lower case", "warning: 0:93: 'y' : unused",
         "warning: 0:93: 'y' : unused [fragment 'library' line 1]"},
        {"last line of a fragment", "0:412(1): error: x", "0:412(1): error: x [fragment 'library' line 320]"},
        {"past the end belongs to the last fragment", "0:2000(1): error: unexpected end",
         "0:2000(1): error: unexpected end [fragment 'generic main' line 1538]"},
        {"inside the preamble", "0:3(1): error: x", "0:3(1): error: x [preamble line 3]"},
        {"last preamble line", "0:13(1): error: x", "0:13(1): error: x [preamble line 13]"},
        {"line 0 is not placed", "0:0(0): error: linking failed", "0:0(0): error: linking failed"},
        {"no location", "error: too many uniforms", "error: too many uniforms"},
        {"Mesa form cut short", "0:425: error: x", "0:425: error: x"},
        {"number glued to text", "0:12abc(1): error", "0:12abc(1): error"},
        {"ordinary prose", "Fragment Shader error: 1 error", "Fragment Shader error: 1 error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(annotateShaderLog(kFragments, kOffset, c.log), c.expected) << c.name;
    }
}

TEST(ShaderErrorLocatorTest, KeepsLinesAndLineEndings) {
    const std::string log =
        "0:425(12): error: a\r\n"
        "note\r\n"
        "0(20) : error C1: b\n"
        "\n"
        "ERROR: 0:3: c\n";
    const std::string expected =
        "0:425(12): error: a [fragment 'body' line 13]\r\n"
        "note\r\n"
        "0(20) : error C1: b [fragment 'globals' line 3]\n"
        "\n"
        "ERROR: 0:3: c [preamble line 3]\n";
    EXPECT_EQ(annotateShaderLog(kFragments, kOffset, log), expected);
}

TEST(ShaderErrorLocatorTest, LocatesLinesAroundEmptyFragments) {
    struct Case {
        const char* name;
        int line;
        bool found;
        const char* fragment;
        int local;
    };
    // "b" is empty: it starts where "c" starts.
    const std::vector<SourceFragment> fragments = {{"a", 1}, {"b", 3}, {"c", 3}};
    const Case cases[] = {
        {"first line", 1, true, "a", 1},
        {"end of a", 2, true, "a", 2},
        {"the empty fragment's line belongs to the next", 3, true, "c", 1},
        {"before the first line", 0, false, "", 0},
    };
    for (const Case& c : cases) {
        const auto at = locateSourceLine(fragments, c.line);
        ASSERT_EQ(at.has_value(), c.found) << c.name;
        if (!at) continue;
        EXPECT_EQ(at->fragment, c.fragment) << c.name;
        EXPECT_EQ(at->line, c.local) << c.name;
    }
    EXPECT_FALSE(locateSourceLine({}, 5).has_value());
}

// A real assembly: a driver error on the body's third line maps back to it.
TEST(ShaderErrorLocatorTest, MapsAnAssembledBodyLineBack) {
    const char* body =
        "float a = 1.0;\n"
        "float b = 2.0;\n"
        "float c = undeclaredThing;\n"
        "void main() { fragColor = vec4(c); }\n";
    const AssembledSource main = assembleSources(body, {}).main;
    const std::size_t at = main.text.find("undeclaredThing");
    ASSERT_NE(at, std::string::npos);
    const int sourceLine =
        1 + static_cast<int>(std::count(main.text.begin(), main.text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));

    const int offset = 33;
    const std::string log = "0:" + std::to_string(sourceLine + offset) + "(11): error: x";
    EXPECT_EQ(annotateShaderLog(main.fragments, offset, log), log + " [fragment 'body' line 3]");
}

}  // namespace
}  // namespace fx
