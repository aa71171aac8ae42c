#include "framework/ShaderAssembly.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "framework/ShaderRewrite.h"
#include "framework/shaders/ShaderTexts.h"

namespace fx {
namespace {

constexpr std::string_view kBodyEntry = "void main()";

int countLineBreaks(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Joins pieces of GLSL, starting each on a line of its own, and records where each one starts.
// A line break is inserted only where the text so far does not already end with one: gluing two
// lines would turn a directive or a // comment into a different line, and a blank line would only
// shift the line numbers drivers report.
class SourceJoiner {
public:
    explicit SourceJoiner(int firstLine = 1) : mFirstLine(firstLine) {}

    // 1-based line on which the next piece will start.
    int nextLine() const { return mFirstLine + countLineBreaks(mText) + (needsBreak() ? 1 : 0); }

    void add(std::string name, std::string_view text) {
        mFragments.push_back({std::move(name), nextLine()});
        if (needsBreak()) mText += '\n';
        mText += text;
    }

    // Appends an already joined block whose fragments were numbered from this joiner's nextLine().
    void addJoined(std::string_view text, std::vector<SourceFragment> fragments) {
        if (needsBreak()) mText += '\n';
        mText += text;
        for (SourceFragment& f : fragments) mFragments.push_back(std::move(f));
    }

    const std::string& text() const { return mText; }
    std::vector<SourceFragment>& fragments() { return mFragments; }

    AssembledSource take() { return {std::move(mText), std::move(mFragments)}; }

private:
    bool needsBreak() const { return !mText.empty() && mText.back() != '\n'; }

    int mFirstLine;
    std::string mText;
    std::vector<SourceFragment> mFragments;
};

// Library, body and closing main, rewritten to the guarded calls as one text. Rewriting never adds
// or removes a line break, so the line numbers recorded before it stay valid.
void addRewrittenTail(SourceJoiner& source, std::string_view body, std::string_view mainName,
                      std::string_view mainText) {
    SourceJoiner tail(source.nextLine());
    tail.add("library", embedded::kCommonLibrary);
    tail.add("body", body);
    tail.add(std::string(mainName), mainText);
    source.addJoined(rewriteGuardedCalls(tail.text()), std::move(tail.fragments()));
}

const char* flag(bool on) { return on ? "1\n" : "0\n"; }

// kept: the steps of a specialised variant; nullopt for the full main source.
AssembledSource assembleMain(std::string_view body, const AssemblyOptions& options, std::optional<MainSteps> kept) {
    std::string prepared = replaceFirst(body, kBodyEntry, "void fxMainQiv()");
    prepared = replaceAll(prepared, "i_uv", "fxUV");

    std::string defines;
    defines += std::string("#define FX_GENERIC_INERTIA ") + flag(options.genericInertia);
    defines += std::string("#define FX_MAKE_3D ") + flag(options.make3D);
    defines += std::string("#define FX_MOTION_REVEAL ") + flag(options.motionReveal);
    defines += std::string("#define FX_BRAND ") + flag(options.brand);
    if (kept.has_value()) {
        defines += std::string("#define FX_STEP_INERTIA ") + flag((*kept & kStepInertia) != 0);
        defines += std::string("#define FX_STEP_3D ") + flag((*kept & kStep3D) != 0);
        defines += std::string("#define FX_STEP_REVEAL ") + flag((*kept & kStepReveal) != 0);
    }

    SourceJoiner source;
    source.add("defines", defines);
    source.add("globals",
               "vec2 fxUV;\n"
               "vec2 fxUV0;\n"
               "uniform sampler2D revealField;\n"
               "uniform sampler2D revealWide;\n"
               "uniform sampler2D inertiaField;\n"
               "uniform float fxInertiaPre;\n");
    source.add("wrappers", embedded::kGuardedMath);
    addRewrittenTail(source, prepared, "generic main", embedded::kGenericMain);
    return source.take();
}

// The pre, state and tile-bound sources differ only in their feature define and their one-line main.
AssembledSource assembleSideSource(std::string_view body, std::string_view featureDefine, std::string_view mainName,
                                   std::string_view mainText) {
    const std::string prepared = replaceFirst(body, kBodyEntry, "void fxUnusedMainQiv()");

    SourceJoiner source;
    source.add("prefix", std::string(featureDefine) +
                             "\n"
                             "vec2 fxUV;\n"
                             "vec2 fxUV0;\n"
                             "uniform sampler2D revealField;\n");
    source.add("wrappers", embedded::kGuardedMath);
    addRewrittenTail(source, prepared, mainName, mainText);
    return source.take();
}

}  // namespace

MainSteps compiledSteps(const AssemblyOptions& options) {
    return compiledSteps(options.genericInertia, options.make3D, options.motionReveal);
}

bool bodyHasOwnInertia(std::string_view body) {
    return body.find("bodyVel") != std::string_view::npos || body.find("inertia") != std::string_view::npos;
}

AssembledSources assembleSources(std::string_view body, const AssemblyOptions& options) {
    AssembledSources sources;
    sources.main = assembleMain(body, options, std::nullopt);
    const MainSteps compiled = compiledSteps(options);
    for (MainSteps steps = 0; steps < kMainStepSets; ++steps) {
        if ((steps & ~compiled) != 0 || steps == compiled) continue;
        sources.mainVariants.push_back({steps, assembleMain(body, options, steps)});
    }
    if (options.pre) {
        sources.pre = assembleSideSource(body, "#define FX_PRE 1", "pre main", embedded::kPreMain);
    }
    if (options.preTiles) {
        sources.preTiles =
            assembleSideSource(body, "#define FX_PRE_TILES 1", "pre tiles main", embedded::kPreTilesMain);
    }
    if (options.mainTiles) {
        sources.mainTiles =
            assembleSideSource(body, "#define FX_MAIN_TILES 1", "main tiles main", embedded::kMainTilesMain);
    }
    if (options.state) {
        sources.state = assembleSideSource(body, "#define FX_STATE 1", "state main", embedded::kStateMain);
    }
    return sources;
}

}  // namespace fx
