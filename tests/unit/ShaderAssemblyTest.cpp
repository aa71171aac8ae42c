#include "framework/ShaderAssembly.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/ShaderRewrite.h"
#include "framework/shaders/ShaderTexts.h"

namespace fx {
namespace {

// A body with the traits the assembly must handle: a variable whose name begins with i_uv, a
// risky call, a function of its own ending in a risky name, and no line break at its end (the
// closing main must still start on a line of its own).
constexpr std::string_view kBody =
    "uniform float i_uvScale;\n"
    "float mypow(float v) { return pow(v, 2.0); }\n"
    "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
    "vec4 fxState(vec2 uv) { return stateAt(uv); }\n"
    "void main() { fragColor = safePM(srcPM(i_uv / maxUV * i_uvScale)); } // last line";

AssemblyOptions allOn() { return {true, true, true, true, true, true}; }

int count(std::string_view text, std::string_view what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) {
        ++n;
    }
    return n;
}

// Byte offset of the start of 1-based line `line`, or npos when the text has fewer lines.
std::size_t lineStart(const std::string& text, int line) {
    std::size_t pos = 0;
    for (int l = 1; l < line; ++l) {
        pos = text.find('\n', pos);
        if (pos == std::string::npos) return pos;
        ++pos;
    }
    return pos;
}

TEST(ShaderAssemblyTest, OwnInertiaIsAPlainCaseSensitiveSearch) {
    struct Case {
        const char* name;
        const char* body;
        bool own;
    };
    const Case cases[] = {
        {"mentioned only in a comment", "// no inertia here\nvoid main() {}", true},
        {"reads the body velocity", "void main() { vec2 v = bodyVel(uv); }", true},
        {"inside a longer name", "void main() { vec2 d = inertiaP(uv); }", true},
        {"the parameter's capitalised name", "void main() { float k = Inertia; }", false},
        {"neither text", "void main() { fragColor = vec4(0.0); }", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bodyHasOwnInertia(c.body), c.own) << c.name;
    }
}

TEST(ShaderAssemblyTest, MainSourceBeginsWithTheFourDefines) {
    struct Case {
        const char* name;
        AssemblyOptions options;
        const char* expectedStart;
    };
    const Case cases[] = {
        {"effect defaults",
         {true, true, true, false, true, false},
         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n"
         "#define FX_BRAND 0\nvec2 fxUV;\n"},
        {"all off",
         {false, false, false, false, false, false},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
         "#define FX_BRAND 0\nvec2 fxUV;\n"},
        {"only brand",
         {false, false, false, true, false, false},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
         "#define FX_BRAND 1\nvec2 fxUV;\n"},
        {"only inertia",
         {true, false, false, false, false, false},
         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
         "#define FX_BRAND 0\nvec2 fxUV;\n"},
        {"only reveal",
         {false, false, true, false, false, false},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"
         "#define FX_BRAND 0\nvec2 fxUV;\n"},
    };
    for (const Case& c : cases) {
        const std::string& text = assembleSources(kBody, c.options).main.text;
        const std::string_view start = c.expectedStart;
        EXPECT_EQ(text.substr(0, start.size()), start) << c.name;
    }
}

TEST(ShaderAssemblyTest, MainSourceDeclaresTheFrameworkGlobals) {
    const std::string& text = assembleSources(kBody, allOn()).main.text;
    EXPECT_NE(text.find("#define FX_BRAND 1\n"
                        "vec2 fxUV;\n"
                        "vec2 fxUV0;\n"
                        "uniform sampler2D revealField;\n"
                        "uniform sampler2D revealWide;\n"
                        "uniform sampler2D inertiaField;\n"
                        "uniform float fxInertiaPre;\n"),
              std::string::npos);
}

TEST(ShaderAssemblyTest, MainSourceDefinesAndCallsTheEffectEntryOnce) {
    const std::string& text = assembleSources(kBody, allOn()).main.text;
    EXPECT_EQ(count(text, "fxMainQiv"), 2);
    EXPECT_EQ(count(text, "void fxMainQiv()"), 1);
    EXPECT_EQ(count(text, "fxMainQiv();"), 1);
    // The generic main is the only entry point left.
    EXPECT_EQ(count(text, "void main()"), 1);
    EXPECT_EQ(count(text, "fxUnusedMainQiv"), 0);
}

TEST(ShaderAssemblyTest, MainBodyReadsTheDisplacedCoordinate) {
    const std::string& text = assembleSources(kBody, allOn()).main.text;
    EXPECT_NE(text.find("uniform float fxUVScale;"), std::string::npos);
    EXPECT_NE(text.find("srcPM(fxUV / maxUV * fxUVScale)"), std::string::npos);
    EXPECT_EQ(text.find("i_uvScale"), std::string::npos);
    EXPECT_NE(text.find("float mypow(float v) { return fxPow(v, 2.0); }"), std::string::npos);
}

struct SideCase {
    const char* name;
    bool pre;
    const char* prefix;
    std::string_view mainText;
};

TEST(ShaderAssemblyTest, SideSourcesUseTheBodyAsHandedOver) {
    const SideCase cases[] = {
        {"pre", true, "#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n",
         embedded::kPreMain},
        {"state", false, "#define FX_STATE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n",
         embedded::kStateMain},
    };
    const AssembledSources sources = assembleSources(kBody, allOn());
    for (const SideCase& c : cases) {
        const std::string& text = c.pre ? sources.pre.text : sources.state.text;
        const std::string_view prefix = c.prefix;
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << c.name;
        EXPECT_EQ(count(text, "void fxUnusedMainQiv()"), 1) << c.name;
        EXPECT_EQ(count(text, "fxMainQiv"), 0) << c.name;
        EXPECT_EQ(count(text, "void main()"), 1) << c.name;
        EXPECT_NE(text.find("srcPM(i_uv / maxUV * i_uvScale)"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("fxUVScale"), std::string::npos) << c.name;
        const std::string main = rewriteGuardedCalls(c.mainText);
        ASSERT_GE(text.size(), main.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - main.size()), main) << c.name;
        for (const char* absent :
             {"FX_GENERIC_INERTIA", "FX_MAKE_3D", "FX_MOTION_REVEAL", "FX_BRAND", "inertiaField", "fxInertiaPre"}) {
            EXPECT_EQ(text.find(absent), std::string::npos) << c.name << ": " << absent;
        }
    }
}

TEST(ShaderAssemblyTest, SideSourcesAreEmptyWhenOff) {
    const AssembledSources sources = assembleSources(kBody, {true, true, true, false, false, false});
    EXPECT_TRUE(sources.pre.text.empty());
    EXPECT_TRUE(sources.pre.fragments.empty());
    EXPECT_TRUE(sources.state.text.empty());
    EXPECT_TRUE(sources.state.fragments.empty());
    EXPECT_FALSE(sources.main.text.empty());
}

// Each fragment's start line must hold the start of that fragment's text, exactly as placed: the
// wrappers verbatim, library and closing main rewritten, the body prepared and rewritten.
TEST(ShaderAssemblyTest, FragmentsStartWhereTheirTextStarts) {
    struct Piece {
        const char* name;
        std::string text;
    };
    const std::string mainBody =
        rewriteGuardedCalls(replaceAll(replaceFirst(kBody, "void main()", "void fxMainQiv()"), "i_uv", "fxUV"));
    const std::string sideBody = rewriteGuardedCalls(replaceFirst(kBody, "void main()", "void fxUnusedMainQiv()"));
    const std::string library = rewriteGuardedCalls(embedded::kCommonLibrary);
    const std::string wrappers(embedded::kGuardedMath);

    struct Case {
        const char* name;
        const AssembledSource* source;
        std::vector<Piece> pieces;
    };
    const AssembledSources sources = assembleSources(kBody, allOn());
    const Case cases[] = {
        {"main",
         &sources.main,
         {{"defines", "#define FX_GENERIC_INERTIA 1\n"},
          {"globals", "vec2 fxUV;\n"},
          {"wrappers", wrappers},
          {"library", library},
          {"body", mainBody},
          {"generic main", rewriteGuardedCalls(embedded::kGenericMain)}}},
        {"pre",
         &sources.pre,
         {{"prefix", "#define FX_PRE 1\n"},
          {"wrappers", wrappers},
          {"library", library},
          {"body", sideBody},
          {"pre main", rewriteGuardedCalls(embedded::kPreMain)}}},
        {"state",
         &sources.state,
         {{"prefix", "#define FX_STATE 1\n"},
          {"wrappers", wrappers},
          {"library", library},
          {"body", sideBody},
          {"state main", rewriteGuardedCalls(embedded::kStateMain)}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.source->fragments.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const SourceFragment& f = c.source->fragments[i];
            const Piece& p = c.pieces[i];
            EXPECT_EQ(f.name, p.name) << c.name;
            const std::size_t at = lineStart(c.source->text, f.firstLine);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << p.name;
            EXPECT_EQ(c.source->text.compare(at, p.text.size(), p.text), 0)
                << c.name << ": " << p.name << " does not start on line " << f.firstLine;
        }
    }
}

// The body's last line ends in a // comment with no line break after it: the next piece must not
// be glued onto that line, and the text must not gain blank lines either.
TEST(ShaderAssemblyTest, PiecesAreJoinedOnNewLinesWithoutBlankOnes) {
    struct Case {
        const char* name;
        const AssembledSource* source;
        const char* after;
    };
    const AssembledSources sources = assembleSources(kBody, allOn());
    const Case cases[] = {
        {"main", &sources.main, "generic main"},
        {"pre", &sources.pre, "pre main"},
        {"state", &sources.state, "state main"},
    };
    for (const Case& c : cases) {
        const std::vector<SourceFragment>& fragments = c.source->fragments;
        int bodyLine = 0;
        int afterLine = 0;
        for (const SourceFragment& f : fragments) {
            if (f.name == "body") bodyLine = f.firstLine;
            if (f.name == c.after) afterLine = f.firstLine;
        }
        // The body has five lines and no final line break.
        EXPECT_EQ(afterLine, bodyLine + 5) << c.name;
        EXPECT_NE(c.source->text.find("} // last line\n"), std::string::npos) << c.name;
    }
}

TEST(ShaderAssemblyTest, EmptyBodySharesItsLineWithTheNextFragment) {
    const AssembledSource main = assembleSources("", allOn()).main;
    ASSERT_EQ(main.fragments.size(), 6u);
    EXPECT_EQ(main.fragments[4].name, "body");
    EXPECT_EQ(main.fragments[4].firstLine, main.fragments[5].firstLine);
}

// One variant per set of compiled-in steps short of all of them, each the main source with one
// define per step after the feature defines and nothing else changed; error lines after those
// defines move down by the three lines.
TEST(ShaderAssemblyTest, MainVariantsAreTheMainSourceWithTheirStepDefines) {
    struct Case {
        const char* name;
        AssemblyOptions options;
        std::vector<MainSteps> variants;
    };
    const Case cases[] = {
        {"every step (and the brand)", allOn(), {0, 1, 2, 3, 4, 5, 6}},
        {"3D finish only", {false, true, false, false, false, false}, {0}},
        {"inertia and reveal", {true, false, true, false, true, false}, {0, kStepInertia, kStepReveal}},
        {"no switchable step", {false, false, false, true, true, true}, {}},
    };
    for (const Case& c : cases) {
        const AssembledSources sources = assembleSources(kBody, c.options);
        ASSERT_EQ(sources.mainVariants.size(), c.variants.size()) << c.name;
        const std::string& main = sources.main.text;
        const std::size_t afterDefines = lineStart(main, 5);
        ASSERT_NE(afterDefines, std::string::npos);
        for (std::size_t i = 0; i < c.variants.size(); ++i) {
            const MainSteps steps = c.variants[i];
            const MainVariantSource& variant = sources.mainVariants[i];
            EXPECT_EQ(variant.steps, steps) << c.name;
            const std::string stepDefines = std::string("#define FX_STEP_INERTIA ") +
                                            ((steps & kStepInertia) ? "1" : "0") + "\n#define FX_STEP_3D " +
                                            ((steps & kStep3D) ? "1" : "0") + "\n#define FX_STEP_REVEAL " +
                                            ((steps & kStepReveal) ? "1" : "0") + "\n";
            const std::string expected = main.substr(0, afterDefines) + stepDefines + main.substr(afterDefines);
            EXPECT_EQ(variant.source.text, expected) << c.name << ", variant " << steps;
            ASSERT_EQ(variant.source.fragments.size(), sources.main.fragments.size()) << c.name;
            for (std::size_t f = 0; f < variant.source.fragments.size(); ++f) {
                const SourceFragment& mainFragment = sources.main.fragments[f];
                EXPECT_EQ(variant.source.fragments[f].name, mainFragment.name) << c.name;
                EXPECT_EQ(variant.source.fragments[f].firstLine, mainFragment.firstLine + (f == 0 ? 0 : 3))
                    << c.name << ", variant " << steps << ", " << mainFragment.name;
            }
        }
    }
    // The full main source leaves the step defines to the generic main.
    EXPECT_EQ(count(assembleSources(kBody, allOn()).main.text, "#define FX_STEP_"), 3)
        << "only the generic main's fallbacks";
}

TEST(ShaderAssemblyTest, BodyWithoutTheExactEntryKeepsIt) {
    const std::string& text = assembleSources("void main( ) { fragColor = vec4(0.0); }\n", allOn()).main.text;
    EXPECT_EQ(count(text, "void fxMainQiv()"), 0);
    EXPECT_EQ(count(text, "void main( )"), 1);
}

}  // namespace
}  // namespace fx
