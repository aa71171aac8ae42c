// The effect framework: the base of every effect in the family.
//
// An effect's constructor declares its own parameters, sets its switches (EnablePre, EnableState,
// EnableHistory) and then calls Setup with its GLSL body. Setup declares the framework's
// parameter block after the effect's and builds the shader sources. The FFGL layer (ffgl/Effect.h)
// then makes one call per host call: initialiseGL compiles every program, drawFrame reads the
// frame's parameters, plans the frame and runs the plan (PassExecutor.h), releaseGL releases. The
// framework owns every program and uniform; the five hooks let an effect add to the main pass.
#pragma once

#include "ffgl/Effect.h"
#include "framework/EffectSources.h"
#include "framework/FrameContext.h"
#include "framework/FrameworkParameters.h"
#include "framework/FrameworkState.h"
#include "framework/PerformanceLog.h"
#include "gl/GlObject.h"
#include "gl/ProgramCache.h"
#include "gl/ScreenQuad.h"

#include <array>
#include <string>
#include <vector>

namespace fx {

class FXBase : public ffgl::Effect, private MainPassHooks {
public:
    ~FXBase() override;

    const FrameworkSwitches& switches() const { return mState.switches; }
    const std::string& mainSource() const { return mSources.main.text; }
    const std::string& preSource() const { return mSources.pre.text; }
    const std::string& stateSource() const { return mSources.state.text; }
    const std::string& preTilesSource() const { return mSources.preTiles.text; }
    // The main source specialised to each set of optional steps short of every one (MainSteps.h).
    const std::vector<MainVariantText>& mainVariantSources() const { return mSources.mainVariants; }
    // The optional steps compiled into the program the last frame's main pass drew with.
    MainSteps mainStepsDrawn() const {
        return mState.mainDrawnInTiles ? mState.frameSteps : mState.mainPrograms.forSteps(mState.frameSteps).steps();
    }
    // Whether the last frame's main pass drew in tiles (EnableMainTiles).
    bool mainDrawnInTiles() const { return mState.mainDrawnInTiles; }
    // Size of the pre target drawn in the last frame; 0 x 0 when there is none.
    Size preTargetSize() const { return mState.pre.ready() ? mState.pre.size() : Size{}; }
    // The passes the last frame's plan ran, in frame order, for tests and tools.
    std::vector<Pass> passesRunLastFrame() const;
    // The debris pieces, for tests and tools (their state textures, frame count and clock).
    const debris::DebrisPieces& debrisPieces() const { return mState.debris; }

protected:
    FXBase();

    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    // With EnablePre: the body also defines float fxPreTileBound(vec2 uvMin, vec2 uvMax), at most 0
    // when fxPre returns `outside` (or a value the effect treats alike) at every uv of the rectangle.
    // The pre pass then draws only the tiles where it is above 0 and clears the rest to `outside`.
    void EnablePreTiles(std::array<float, 4> outside);
    // The body also defines float fxMainTileBound(vec2 uvMin, vec2 uvMax), at most 0 when its main
    // writes transparent black at every uv of the rectangle (the picture position its main reads,
    // after the inertia shift: the framework widens each tile by the longest shift). In frames
    // where nothing painted after the body could change that (mainTilesAllowed, FramePlan.h), the
    // main pass then draws only the tiles where it is above 0 and writes transparent black on the
    // rest. The bound may rely on the mask field's coverage being above 0 wherever the input has
    // coverage.
    void EnableMainTiles() { mState.switches.mainTiles = true; }
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnableHistory(int count, float scale = 0.5f, float defaultDelay = 0.1f);
    void EnableBrand() { mState.switches.brand = true; }

    // The framework's setup call, once, at the end of the effect's constructor.
    void Setup(const std::string& body, bool make3D, int defaultDebrisMaterial, int defaultsKind);
    // Replaces the assembled main source (after Setup, before instantiation): the full main
    // program is then compiled from this text.
    void replaceMainSource(std::string text) { mSources.main.text = std::move(text); }

    // Hooks, empty here.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void OnBrandUniforms(GLuint mainProgram) {}
    virtual void AfterBrandDraw() {}

private:
    // The FFGL layer's calls.
    std::uint32_t initialiseGL() override;
    std::uint32_t drawFrame(const ffgl::HostFrame& frame) override;
    void releaseGL() override;

    // Compiles a program of this effect from one of its fragment texts, with the effect vertex
    // stage or the given one.
    bool compileEffectProgram(const std::string& fragmentText, gl::SharedProgram& program,
                              const gl::ErrorLocator& locator) const;
    bool compileEffectProgram(const std::string& vertexText, const std::string& fragmentText,
                              gl::SharedProgram& program, const gl::ErrorLocator& locator) const;

    // MainPassHooks: the effect's hooks.
    void beforeMainDraw() override { BeforeMainDraw(); }
    void afterMainDraw() override { AfterMainDraw(); }
    void fieldsReady() override { OnFieldsReady(); }
    void brandUniforms(GLuint mainProgram) override { OnBrandUniforms(mainProgram); }
    void afterBrandDraw() override { AfterBrandDraw(); }

    // With EnableMainTiles, at the end of Init: the tile bound and the tiled main programs; when one
    // does not compile, every frame draws the main pass whole.
    void buildMainTiles();

    // What this frame's plan depends on.
    FrameInputs frameInputs(const ffgl::FFGLTextureStruct& input, const GLint hostViewport[4]) const;
    FrameContext beginFrame(const ffgl::HostFrame& host, const GLint hostViewport[4]);

    // The full main program, the screen quad every pass draws and the sampler the host's input is
    // read with (linear, clamped to the edge, no mipmaps, whatever the input texture's own
    // settings).
    gl::SharedProgram mMainProgram;
    gl::ScreenQuad mQuad;
    gl::Sampler mInputSampler;
    FrameworkParameterIndices mParameterIndices;
    PerfMonitor mPerf;
    EffectSources mSources;
    FrameworkState mState;
    // This frame's framework parameters, read once at the start of drawFrame.
    FrameworkValues mFrameParameters;
};

}  // namespace fx
