// The plugin driven through its entry point on a headless context, the way hosts drive it: create,
// render, change parameters, misbehave, destroy. After every call the host's GL state must be as
// it was and no GL error pending; after teardown no GL object may be left.
#include "support/GlTestContext.h"
#include "support/PluginHarness.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ffgl;
using ffglhost::GlStateSnapshot;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::uint8_t kSentinel[4] = {10, 200, 30, 255};  // the host's previous frame content

class PluginGLTest : public qivtest::GlTest {
protected:
    void SetUp() override {
        qivtest::GlTest::SetUp();
        if (HasFatalFailure()) return;
        mLiveBefore = qivtest::countLiveGlObjects();
        std::string error;
        ASSERT_TRUE(mTarget.create(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(mInput.upload(ffglhost::renderDancer(kWidth, kHeight, 12, 30.0), 0, error)) << error;
        bindHostTarget();
    }

    void TearDown() override {
        mInput.release();
        mTarget.release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(mLiveBefore))
            << "GL objects left behind";
        qivtest::GlTest::TearDown();
    }

    ffglhost::PluginLibrary& plugin() { return qivtest::nimbraPlugin(); }

    void bindHostTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kSentinel[0] / 255.f, kSentinel[1] / 255.f, kSentinel[2] / 255.f, kSentinel[3] / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    }

    // Runs one host call and checks that it left the GL state and error flag as they were.
    template <typename Call>
    auto checked(const char* what, Call&& call) {
        const GlStateSnapshot before = GlStateSnapshot::capture();
        auto result = call();
        const GlStateSnapshot after = GlStateSnapshot::capture();
        EXPECT_EQ(ffglhost::describeDifferences(before, after), "") << what << " changed the host's GL state";
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << what << " left a GL error";
        return result;
    }

    FFInstanceID instantiate(std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
        const FFGLViewportStruct viewport{0, 0, width, height};
        return checked("instantiate", [&] { return plugin().instantiateGL(viewport); });
    }

    bool process(FFInstanceID instance, const FFGLTextureStruct* texture, std::uint32_t count = 1) {
        FFGLTextureStruct record = texture ? *texture : FFGLTextureStruct{};
        FFGLTextureStruct* inputs[] = {texture ? &record : nullptr};
        ProcessOpenGLStruct frame{count, inputs, mTarget.framebuffer()};
        return checked("process", [&] { return plugin().processOpenGL(instance, frame); });
    }

    bool processInput(FFInstanceID instance) { return process(instance, &mInput.record()); }

    void destroy(FFInstanceID instance) {
        EXPECT_TRUE(checked("deinstantiate", [&] { return plugin().deinstantiateGL(instance); }));
    }

    // True when every pixel of the host target still holds the sentinel.
    bool targetUntouched() {
        const ffglhost::Image image = mTarget.readRgba8();
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 4; ++c)
                    if (image.pixel(x, y)[c] != kSentinel[c]) return false;
        return true;
    }

    // Every pixel premultiplied (rgb <= a) and none left at the sentinel.
    void expectValidOutputEverywhere() {
        const ffglhost::Image image = mTarget.readRgba8();
        int sentinelPixels = 0, invalid = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.pixel(x, y);
                sentinelPixels += p[0] == kSentinel[0] && p[1] == kSentinel[1] && p[2] == kSentinel[2];
                invalid += p[0] > p[3] || p[1] > p[3] || p[2] > p[3];
            }
        }
        EXPECT_EQ(sentinelPixels, 0) << "pixels the plugin did not draw";
        EXPECT_EQ(invalid, 0) << "pixels with colour above alpha";
    }

    ffglhost::HostFramebuffer mTarget;
    ffglhost::InputTexture mInput;
    qivtest::LiveGlObjects mLiveBefore;
};

TEST_F(PluginGLTest, RepeatedLifecyclesLeaveNothingBehind) {
    // One long run, then quick cycles: a host that re-creates the effect on every size change.
    const int framesPerCycle[] = {100, 3, 3, 3, 3};
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        FFInstanceID instance = instantiate();
        ASSERT_NE(instance, nullptr);
        for (int frame = 0; frame < framesPerCycle[cycle]; ++frame) {
            ASSERT_TRUE(checked("set time", [&] { return plugin().setTime(instance, frame / 30.0); }));
            const float beat = std::fmod(static_cast<float>(frame) / 60.f, 1.f);
            ASSERT_TRUE(checked("beat", [&] { return plugin().setBeatInfo(instance, 120.f, beat); }));

            ASSERT_TRUE(processInput(instance)) << "frame " << frame;
        }
        expectValidOutputEverywhere();
        destroy(instance);
    }
}

TEST_F(PluginGLTest, TwoInstancesRenderIndependentlyAndCleanUp) {
    FFInstanceID first = instantiate();
    FFInstanceID second = instantiate(32, 32);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_TRUE(processInput(first));
        EXPECT_TRUE(processInput(second));
    }
    destroy(first);
    bindHostTarget();
    EXPECT_TRUE(processInput(second)) << "the survivor still renders with the shared programs";
    glViewport(0, 0, kWidth, kHeight);
    destroy(second);
}

TEST_F(PluginGLTest, FramesWithoutAUsableInputFailAndDrawNothing) {
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    struct Case {
        const char* name;
        std::uint32_t count;
        bool withTexture;
        FFGLTextureStruct texture;
    };
    const FFGLTextureStruct good = mInput.record();
    const Case cases[] = {
        {"no inputs", 0, true, good},
        {"NULL entry", 1, false, {}},
        {"texture name 0", 1, true, {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, 0}},
        {"empty picture", 1, true, {0, 0, good.HardwareWidth, good.HardwareHeight, good.Handle}},
        {"zero hardware size", 1, true, {good.Width, good.Height, 0, 0, good.Handle}},
    };
    for (const Case& c : cases) {
        bindHostTarget();
        EXPECT_FALSE(process(instance, c.withTexture ? &c.texture : nullptr, c.count)) << c.name;
        EXPECT_TRUE(targetUntouched()) << c.name;
    }
    // A NULL array of inputs.
    ProcessOpenGLStruct noArray{1, nullptr, mTarget.framebuffer()};
    EXPECT_FALSE(checked("process", [&] { return plugin().processOpenGL(instance, noArray); }));
    EXPECT_TRUE(targetUntouched());
    destroy(instance);
}

TEST_F(PluginGLTest, PaddedInputIsReadOnlyInsideThePicture) {
    // Hardware size larger than the picture: the padding holds a loud colour that must not show.
    std::string error;
    ffglhost::Image picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = picture.pixel(x, y);
            p[0] = 40;
            p[1] = 90;
            p[2] = 160;
            p[3] = 255;
        }
    ffglhost::InputTexture padded;
    ASSERT_TRUE(padded.upload(picture, 7, error)) << error;
    FFInstanceID instance = instantiate();
    ASSERT_TRUE(process(instance, &padded.record()));
    const ffglhost::Image out = mTarget.readRgba8();
    int loud = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* p = out.pixel(x, y);
            loud += p[0] > 200 && p[1] < 50 && p[2] > 200;
        }
    EXPECT_EQ(loud, 0) << "padding texels reached the output";
    destroy(instance);
    padded.release();
}

TEST_F(PluginGLTest, ParameterValuesRoundTripThroughALiveInstance) {
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::uint32_t index;
        float sent;
        bool accepted;
        float readBack;
        const char* display;
    };
    const Case cases[] = {
        {"Reach in range", 1, 0.25f, true, 0.25f, "0.250"},
        {"Intensity above range clamps", 2, 9.f, true, 2.f, "2.000"},
        {"Flow_Speed below range clamps", 3, -1.f, true, 0.f, "0.000"},
        {"Rim NaN refused", 7, nan, false, 0.8f, "0.800"},
        {"Palette by index", 0, 3.f, true, 3.f, "Acid"},
        {"Palette past its labels", 0, 9.f, true, 0.f, "Solar"},
        {"Render_Scale 50%", 22, 3.f, true, 3.f, "50%"},
        {"Mask_Source label with parentheses", 20, 0.f, true, 0.f, "Alpha (QivAlpha)"},
        {"Debris NaN refused", 13, nan, false, 0.35f, "0.350"},
        {"Ground minus infinity refused", 15, -inf, false, 1.f, "1.000"},
        {"Material infinity refused", 16, inf, false, 0.f, "None"},
        {"Material NaN refused", 16, nan, false, 0.f, "None"},
        {"Material Solid by index (the frame below runs debris)", 16, 3.f, true, 3.f, "Solid"},
        {"Material past its labels", 16, 12.f, true, 0.f, "None"},
        {"Material Solid again", 16, 3.f, true, 3.f, "Solid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checked("set", [&] { return plugin().setParameter(instance, c.index, c.sent); }), c.accepted)
            << c.name;
        const auto value = checked("get", [&] { return plugin().getParameter(instance, c.index); });
        ASSERT_TRUE(value.has_value()) << c.name;
        EXPECT_FLOAT_EQ(*value, c.readBack) << c.name;
        EXPECT_EQ(plugin().getParameterDisplay(instance, c.index).value_or("<none>"), c.display) << c.name;
    }
    EXPECT_FALSE(plugin().setParameter(instance, 23, 0.5f));
    EXPECT_FALSE(plugin().getParameter(instance, 23).has_value());
    // Display names come from a live instance: each is the name with its underscores as spaces.
    const std::uint32_t count = plugin().numParameters();
    ASSERT_EQ(count, 23u);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string spaced = plugin().parameterName(i).value_or("<none>");
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        EXPECT_EQ(plugin().parameterDisplayName(i, instance).value_or("<none>"), spaced) << "parameter " << i;
    }
    EXPECT_EQ(plugin().parameterDisplayName(12, instance).value_or("<none>"), "Studio 3D");
    // No write past maxToWrite, and a NUL only where there is room for it.
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    ffgl::GetStringStruct request{};
    request.parameterNumber = 3;  // "Flow Speed", longer than the room given
    request.stringBuffer.address = buffer;
    request.stringBuffer.maxToWrite = 4;
    auto askDisplayName = [&](FFInstanceID who) {
        ffgl::FFMixed in;
        in.PointerValue = &request;
        return plugin().call(ffgl::fn::kGetParamDisplayName, in, who).UIntValue;
    };
    ASSERT_EQ(askDisplayName(instance), ffgl::kSuccess);
    EXPECT_EQ(std::string(buffer, 8), "Flow####");
    request.stringBuffer.maxToWrite = 0;
    EXPECT_EQ(askDisplayName(instance), ffgl::kFail);
    request.parameterNumber = 99;
    request.stringBuffer.maxToWrite = 4;
    EXPECT_EQ(askDisplayName(instance), ffgl::kFail);

    // Odd values must not break the next frame either.
    EXPECT_FALSE(plugin().setTime(instance, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(plugin().setBeatInfo(instance, nan, nan));
    EXPECT_TRUE(processInput(instance));
    expectValidOutputEverywhere();
    destroy(instance);
    request.parameterNumber = 3;
    EXPECT_EQ(askDisplayName(instance), ffgl::kFail) << "an instance once removed is no instance";
}

TEST_F(PluginGLTest, ToleratesHostCallOrders) {
    // One host instantiates before initialising and deinitialises per instance before removing it.
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(plugin().initialise());
    EXPECT_TRUE(plugin().deinitialise());
    EXPECT_EQ(plugin().numParameters(), 23u) << "queries still answered while an instance lives";
    EXPECT_EQ(plugin().parameterName(22).value_or(""), "Render_Scale");
    EXPECT_TRUE(processInput(instance));
    EXPECT_TRUE(checked("connect", [&] { return plugin().connect(instance); }));
    EXPECT_TRUE(checked("disconnect", [&] { return plugin().disconnect(instance); }));
    destroy(instance);
    EXPECT_FALSE(plugin().deinstantiateGL(instance)) << "a second removal of the same id is refused";
    EXPECT_FALSE(plugin().processOpenGL(instance, *std::make_unique<ProcessOpenGLStruct>()));
    EXPECT_TRUE(plugin().deinitialise());
    EXPECT_EQ(plugin().numParameters(), 23u) << "the prototype is rebuilt on demand";
}

TEST_F(PluginGLTest, EmptyViewportAndResize) {
    FFInstanceID instance = instantiate(0, 0);
    ASSERT_NE(instance, nullptr) << "a 0 x 0 viewport at instantiation is legal";
    glViewport(0, 0, 0, 0);
    checked("process at 0 x 0", [&] { return processInput(instance); });
    const FFGLViewportStruct resized{0, 0, kWidth, kHeight};
    EXPECT_TRUE(checked("resize", [&] { return plugin().resize(instance, resized); }));
    bindHostTarget();
    EXPECT_TRUE(processInput(instance));
    expectValidOutputEverywhere();
    destroy(instance);
}

TEST_F(PluginGLTest, DirtyHostStateIsLeftAsTheHostHadIt) {
    // Hosts leave all sorts of state behind; the plugin binds what it uses and restores it.
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    GLuint hostTexture = 0, hostSampler = 0;
    glGenTextures(1, &hostTexture);
    glGenSamplers(1, &hostSampler);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
    glActiveTexture(GL_TEXTURE0 + 4);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
    glBindSampler(5, hostSampler);
    glActiveTexture(GL_TEXTURE0 + 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    EXPECT_TRUE(processInput(instance));
    glBindSampler(5, 0);
    glActiveTexture(GL_TEXTURE0 + 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDeleteSamplers(1, &hostSampler);
    glDeleteTextures(1, &hostTexture);
    destroy(instance);
}

// An error the host left pending is the host's, at the process's first instantiation too (where the
// plugin loads its GL entry points): a suite of its own, so that under ctest (one process per
// suite) this is the first instantiation of its process.
class FirstInstantiationGLTest : public PluginGLTest {};

TEST_F(FirstInstantiationGLTest, AnErrorTheHostLeftPendingIsNeitherFatalNorSwallowed) {
    // A core-profile host that calls glEnable(GL_TEXTURE_2D) leaves GL_INVALID_ENUM behind.
    glEnable(GL_TEXTURE_2D);
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    FFInstanceID instance = plugin().instantiateGL(viewport);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "the host's error is still the host's";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    bindHostTarget();
    FFGLTextureStruct record = mInput.record();
    FFGLTextureStruct* inputs[] = {&record};
    ProcessOpenGLStruct frame{1, inputs, mTarget.framebuffer()};
    glViewport(0, 0, -1, -1);  // GL_INVALID_VALUE, and the viewport stays
    EXPECT_TRUE(plugin().processOpenGL(instance, frame)) << "the first frame creates every target";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    expectValidOutputEverywhere();

    // A frame whose input is of another target, with the host's error pending: the frame fails,
    // and the host finds its own error, not the plugin's probe.
    GLuint rectangle = 0;
    glGenTextures(1, &rectangle);
    glBindTexture(GL_TEXTURE_RECTANGLE, rectangle);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    record.Handle = rectangle;
    glEnable(GL_TEXTURE_2D);
    EXPECT_FALSE(plugin().processOpenGL(instance, frame));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &rectangle);
    destroy(instance);
}

TEST_F(PluginGLTest, SamplerObjectsTheHostLeftBoundDoNotChangeThePicture) {
    // A host sampler (nearest filtering, repeating) on the plugin's units would otherwise override
    // the linear, clamped filtering every pass relies on.
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        plugin().setTime(instance, frame / 30.0);
        ASSERT_TRUE(processInput(instance));
    }
    const ffglhost::Image clean = mTarget.readRgba8();

    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, sampler);
    FFInstanceID twin = instantiate();
    for (int frame = 0; frame < 3; ++frame) {
        plugin().setTime(twin, frame / 30.0);
        ASSERT_TRUE(processInput(twin));
    }
    const ffglhost::Image dirty = mTarget.readRgba8();
    for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, 0);
    glDeleteSamplers(1, &sampler);
    EXPECT_TRUE(clean.rgba == dirty.rgba) << "the same frames drawn under host samplers differ";
    destroy(twin);
    destroy(instance);
}

}  // namespace

namespace {

// ---- a hostile host: raster state, texture names, ids, odd sizes --------------------------------

class HostileHostGLTest : public PluginGLTest {
protected:
    // A fresh instance draws three frames on the host clock; returns what the host target shows.
    ffglhost::Image renderFresh(const std::function<void(FFInstanceID)>& configure = {}) {
        FFInstanceID instance = instantiate();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr) return {};
        if (configure) configure(instance);
        for (int frame = 0; frame < 3; ++frame) {
            plugin().setTime(instance, 2.0 + frame / 30.0);
            EXPECT_TRUE(processInput(instance)) << "frame " << frame;
        }
        destroy(instance);
        return mTarget.readRgba8();
    }
};

TEST_F(HostileHostGLTest, RasterStateTheHostLeftOnChangesNothingInThePicture) {
    const ffglhost::Image clean = renderFresh();
    ASSERT_FALSE(clean.rgba.empty());

    // The host framebuffer gets a depth-stencil buffer for the cases that need one.
    GLuint depthStencil = 0;
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> undo;
    };
    auto depthNeverPasses = [] {
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    };
    auto stencilNeverPasses = [] {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NEVER, 0, 0xFF);
    };
    const std::vector<Case> cases = {
        {"back faces culled",
         [] {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_BACK);
         },
         [] { glDisable(GL_CULL_FACE); }},
        {"both faces culled",
         [] {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_FRONT_AND_BACK);
         },
         [] {
             glDisable(GL_CULL_FACE);
             glCullFace(GL_BACK);
         }},
        {"clockwise front faces, back culled",
         [] {
             glFrontFace(GL_CW);
             glEnable(GL_CULL_FACE);
         },
         [] {
             glDisable(GL_CULL_FACE);
             glFrontFace(GL_CCW);
         }},
        {"additive blending",
         [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ONE);
         },
         [] {
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
         }},
        {"scissor box",
         [] {
             glEnable(GL_SCISSOR_TEST);
             glScissor(2, 3, 9, 7);
         },
         [] {
             glDisable(GL_SCISSOR_TEST);
             glScissor(0, 0, kWidth, kHeight);
         }},
        {"depth test that nothing passes", depthNeverPasses, [] { glDisable(GL_DEPTH_TEST); }},
        {"stencil test that nothing passes", stencilNeverPasses,
         [] {
             glDisable(GL_STENCIL_TEST);
             glStencilFunc(GL_ALWAYS, 0, 0xFF);
         }},
        {"partial colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"outlined polygons", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"rasteriser discard", [] { glEnable(GL_RASTERIZER_DISCARD); }, [] { glDisable(GL_RASTERIZER_DISCARD); }},
        {"all at once",
         [&] {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_FRONT_AND_BACK);
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ONE);
             glEnable(GL_SCISSOR_TEST);
             glScissor(2, 3, 9, 7);
             depthNeverPasses();
             stencilNeverPasses();
             glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
             glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         },
         [] {
             glDisable(GL_CULL_FACE);
             glCullFace(GL_BACK);
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
             glDisable(GL_SCISSOR_TEST);
             glDisable(GL_DEPTH_TEST);
             glDisable(GL_STENCIL_TEST);
             glStencilFunc(GL_ALWAYS, 0, 0xFF);
             glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
             glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         }},
    };
    for (const Case& c : cases) {
        bindHostTarget();
        c.set();
        // instantiate, process and destroy each compare the whole host state before and after.
        const ffglhost::Image picture = renderFresh();
        c.undo();
        EXPECT_TRUE(picture.rgba == clean.rgba)
            << c.name << ": the picture differs from the one drawn in a clean state";
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depthStencil);
}

TEST_F(HostileHostGLTest, NamesThatAreNoTextureFailTheFrameAndLeaveNoError) {
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    GLuint deleted = 0;
    glGenTextures(1, &deleted);
    glBindTexture(GL_TEXTURE_2D, deleted);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &deleted);
    const FFGLTextureStruct good = mInput.record();
    const GLuint names[] = {deleted, 0x7FFF1234u};
    for (GLuint name : names) {
        bindHostTarget();
        FFGLTextureStruct bad = good;
        bad.Handle = name;
        // checked() also fails on a GL error left behind.
        EXPECT_FALSE(process(instance, &bad)) << "name " << name;
        EXPECT_TRUE(targetUntouched()) << "name " << name;
    }
    bindHostTarget();
    EXPECT_TRUE(processInput(instance)) << "a good frame after the bad ones";
    destroy(instance);
}

TEST_F(HostileHostGLTest, TheInputTexturesOwnSamplingSettingsDoNotMatter) {
    const ffglhost::Image clean = renderFresh();
    // A mipmap minification filter without mip levels makes the texture incomplete (it reads as
    // black); repeat wrapping would pull the opposite edge in; nearest magnification changes every
    // filtered read.
    glBindTexture(GL_TEXTURE_2D, mInput.handle());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    bindHostTarget();
    const ffglhost::Image careless = renderFresh();
    EXPECT_TRUE(careless.rgba == clean.rgba) << "the host texture's sampling settings changed the picture";
}

TEST_F(HostileHostGLTest, AnIdOnceRemovedNeverReachesALaterInstance) {
    std::vector<FFInstanceID> removed;
    for (int i = 0; i < 20; ++i) {
        FFInstanceID instance = instantiate();
        ASSERT_NE(instance, nullptr);
        for (FFInstanceID old : removed) {
            ASSERT_NE(instance, old) << "a new instance got the id of a removed one";
            EXPECT_FALSE(plugin().setParameter(old, 1, 0.5f));
        }
        removed.push_back(instance);
        destroy(instance);
    }
    FFInstanceID live = instantiate();
    ASSERT_NE(live, nullptr);
    for (FFInstanceID old : removed) {
        EXPECT_FALSE(plugin().deinstantiateGL(old)) << "a stale id removed a live instance";
        FFGLTextureStruct record = mInput.record();
        FFGLTextureStruct* inputs[] = {&record};
        ProcessOpenGLStruct frame{1, inputs, mTarget.framebuffer()};
        EXPECT_FALSE(plugin().processOpenGL(old, frame));
    }
    EXPECT_TRUE(processInput(live)) << "the live instance is untouched";
    destroy(live);
}

// The motion reveal has no producing pass yet: Motion_Mode must show the whole effect, not fade
// to the plain source.
// With Motion_Mode "Motion" at full strength a performer who holds still shows the plain source.
TEST_F(HostileHostGLTest, MotionModeOverAStillPerformerShowsThePlainSource) {
    const ffglhost::Image effect = renderFresh();
    const ffglhost::Image motionMode = renderFresh([&](FFInstanceID instance) {
        EXPECT_TRUE(plugin().setParameter(instance, 8, 1.f));  // Motion_Mode: Motion
        EXPECT_TRUE(plugin().setParameter(instance, 9, 1.f));  // Motion at full strength
    });
    const ffglhost::Image source = ffglhost::renderDancer(kWidth, kHeight, 12, 30.0);
    int worst = 0;
    for (std::size_t i = 0; i < source.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(motionMode.rgba[i]) - int(source.rgba[i])));
    EXPECT_LE(worst, 2) << "the input, through the 8-bit stabilised copy and the 8-bit output";
    EXPECT_FALSE(effect.rgba == motionMode.rgba) << "the effect itself is not the source";
}

TEST_F(HostileHostGLTest, TallAndWideOutputsGetAPicture) {
    const std::pair<int, int> sizes[] = {{32, 2048}, {48, 2048}, {2048, 32}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ffglhost::HostFramebuffer target;
        std::string error;
        ASSERT_TRUE(target.create(width, height, error)) << error;
        target.clear(0.f, 0.f, 0.f, 0.f);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, width, height);
        FFInstanceID instance = instantiate(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        ASSERT_NE(instance, nullptr);
        FFGLTextureStruct record = mInput.record();
        FFGLTextureStruct* inputs[] = {&record};
        ProcessOpenGLStruct frame{1, inputs, target.framebuffer()};
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(checked("process", [&] { return plugin().processOpenGL(instance, frame); }));
        const ffglhost::Image image = target.readRgba8();
        int lit = 0;
        for (std::size_t i = 3; i < image.rgba.size(); i += 4) lit += image.rgba[i] > 0;
        EXPECT_GT(lit, width * height / 20) << "the performer and halo are missing";
        destroy(instance);
        target.release();
    }
    bindHostTarget();
}

std::vector<std::string>& hostLog() {
    static std::vector<std::string> lines;
    return lines;
}
void collectHostLog(const char* line) { hostLog().push_back(line); }

TEST_F(HostileHostGLTest, AMissingInputReachesTheHostLogOnce) {
    hostLog().clear();
    ASSERT_TRUE(plugin().setLogCallback(collectHostLog));
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(process(instance, nullptr, 0));
    plugin().setLogCallback(nullptr);
    ASSERT_EQ(hostLog().size(), 1u) << "one line per cause, not one per frame";
    EXPECT_EQ(hostLog()[0].rfind("Qiv Nimbra: ", 0), 0u) << hostLog()[0];
    EXPECT_NE(hostLog()[0].find("input"), std::string::npos) << hostLog()[0];
    destroy(instance);
}

// Every feature on: the reveal, inertia, the 3D finish and debris (Solid) over a dancing input.
constexpr std::uint32_t kMotionMode = 8, kMotion = 9, kStudio3D = 12, kDebris = 13, kMaterial = 16, kInertia = 18;
constexpr float kSolid = 3.f;

class HostileHostEveryFeatureGLTest : public HostileHostGLTest {
protected:
    // A fresh instance with every feature on (debris at `debris`) draws eight frames of the dancer
    // on the host clock; returns the last picture. Each call is checked (state and errors).
    ffglhost::Image renderEverything(float debris = 1.f, const std::function<void()>& hostState = {}) {
        FFInstanceID instance = instantiate();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr) return {};
        const std::pair<std::uint32_t, float> settings[] = {{kMotionMode, 1.f}, {kMotion, 1.f},      {kStudio3D, 1.f},
                                                            {kDebris, debris},  {kMaterial, kSolid}, {kInertia, 2.f}};
        for (const auto& [index, value] : settings) EXPECT_TRUE(plugin().setParameter(instance, index, value));
        std::string error;
        for (int frame = 0; frame < 8; ++frame) {
            EXPECT_TRUE(mInput.upload(ffglhost::renderDancer(kWidth, kHeight, 20 + 4 * frame, 30.0), 0, error))
                << error;
            bindHostTarget();
            if (hostState) hostState();
            plugin().setTime(instance, 2.0 + frame / 30.0);
            EXPECT_TRUE(processInput(instance)) << "frame " << frame;
        }
        const ffglhost::Image picture = mTarget.readRgba8();
        destroy(instance);
        return picture;
    }
};

// Blending, blend functions and equations and colour masks on draw buffers other than 0, a colour
// mask on all of them, the first-vertex convention and a logic operation: state the host may leave
// behind that the plugin's passes (the physics pass draws two attachments, the debris layers four)
// must not inherit. Each is set before every call (instantiation included); the picture must equal
// the one drawn from a clean state, and every call must leave the state of all eight draw buffers
// as it found it.
TEST_F(HostileHostEveryFeatureGLTest, StateOnEveryDrawBufferChangesNothingInThePicture) {
    const ffglhost::Image clean = renderEverything();
    ASSERT_FALSE(clean.rgba.empty());
    ASSERT_FALSE(renderEverything(0.f).rgba == clean.rgba) << "debris must show, or its layers go untested";

    struct Case {
        const char* name;
        std::function<void()> set;
    };
    auto onBuffers = [](GLuint first, GLuint last, const std::function<void(GLuint)>& f) {
        for (GLuint i = first; i <= last; ++i) f(i);
    };
    const Case cases[] = {
        {"blending on draw buffer 0 only", [] { glEnablei(GL_BLEND, 0); }},
        {"blending that zeroes on buffers 1 to 3",
         [&] {
             onBuffers(1, 3, [](GLuint i) {
                 glEnablei(GL_BLEND, i);
                 glBlendFunci(i, GL_ZERO, GL_SRC_COLOR);
             });
         }},
        {"reverse subtraction on buffers 1 to 3",
         [&] {
             onBuffers(1, 3, [](GLuint i) {
                 glEnablei(GL_BLEND, i);
                 glBlendEquationi(i, GL_FUNC_REVERSE_SUBTRACT);
             });
         }},
        {"odd functions and equations without blending on buffers 0 to 3",
         [&] {
             onBuffers(0, 3, [](GLuint i) {
                 glBlendFuncSeparatei(i, GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
                 glBlendEquationSeparatei(i, GL_MIN, GL_FUNC_SUBTRACT);
             });
         }},
        {"nothing written on buffers 1 to 3",
         [&] { onBuffers(1, 3, [](GLuint i) { glColorMaski(i, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }); }},
        {"colour mask 1 0 1 0 on every buffer", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
        {"first-vertex convention", [] { glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); }},
        {"XOR logic operation",
         [] {
             glEnable(GL_COLOR_LOGIC_OP);
             glLogicOp(GL_XOR);
         }},
    };
    auto reset = [] {
        for (GLuint i = 0; i < 8; ++i) {
            glDisablei(GL_BLEND, i);
            glBlendFunci(i, GL_ONE, GL_ZERO);
            glBlendEquationi(i, GL_FUNC_ADD);
            glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
        glDisable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set before instantiation and every frame (after the host clears its target).
        c.set();
        const ffglhost::Image picture = renderEverything(1.f, c.set);
        reset();
        EXPECT_TRUE(picture.rgba == clean.rgba) << "the picture differs from the one drawn in a clean state";
    }
}

// An input name made for another target (a rectangle texture) is refused like a missing one: the
// frame fails, the host's target is untouched, no GL error is left, and the host log hears of it once.
TEST_F(HostileHostGLTest, AnInputOfAnotherTargetFailsTheFrameCleanly) {
    hostLog().clear();
    ASSERT_TRUE(plugin().setLogCallback(collectHostLog));
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    GLuint rectangle = 0;
    glGenTextures(1, &rectangle);
    glBindTexture(GL_TEXTURE_RECTANGLE, rectangle);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    FFGLTextureStruct record = mInput.record();
    record.Handle = rectangle;
    for (int i = 0; i < 3; ++i) {
        bindHostTarget();
        EXPECT_FALSE(process(instance, &record)) << "frame " << i;
        EXPECT_TRUE(targetUntouched()) << "frame " << i;
    }
    bindHostTarget();
    EXPECT_TRUE(processInput(instance)) << "a good frame after the bad ones";
    plugin().setLogCallback(nullptr);
    ASSERT_EQ(hostLog().size(), 1u) << "one line for the cause, not one per frame";
    EXPECT_NE(hostLog()[0].find("2D"), std::string::npos) << hostLog()[0];
    destroy(instance);
    glDeleteTextures(1, &rectangle);
}

// A draw framebuffer that is not complete (framebuffer 0 on a context that has none) fails the
// frame cleanly: no GL error left, the state as it was, one line in the host log.
TEST_F(HostileHostGLTest, AnIncompleteHostFramebufferFailsTheFrameCleanly) {
    hostLog().clear();
    ASSERT_TRUE(plugin().setLogCallback(collectHostLog));
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_NE(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE))
        << "this context was expected to have no default framebuffer";
    FFGLTextureStruct record = mInput.record();
    FFGLTextureStruct* inputs[] = {&record};
    ProcessOpenGLStruct frame{1, inputs, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(checked("process", [&] { return plugin().processOpenGL(instance, frame); })) << "frame " << i;
    plugin().setLogCallback(nullptr);
    ASSERT_EQ(hostLog().size(), 1u);
    EXPECT_NE(hostLog()[0].find("framebuffer"), std::string::npos) << hostLog()[0];
    bindHostTarget();
    EXPECT_TRUE(processInput(instance)) << "a good frame after the bad ones";
    destroy(instance);
}

// A host framebuffer with several colour attachments drawn at once (a deferred or multi-output
// host): the picture goes into the host's first enabled draw buffer, exactly as into a framebuffer
// of one, and every other attachment keeps what the host had there, masked or not.
TEST_F(HostileHostGLTest, OtherColourAttachmentsOfTheHostStayUntouched) {
    const ffglhost::Image clean = renderFresh();
    ASSERT_FALSE(clean.rgba.empty());
    std::vector<ffglhost::HostFramebuffer> extra(3);
    std::string error;
    for (ffglhost::HostFramebuffer& target : extra) ASSERT_TRUE(target.create(kWidth, kHeight, error)) << error;
    const GLenum c0 = GL_COLOR_ATTACHMENT0, c1 = GL_COLOR_ATTACHMENT1, c2 = GL_COLOR_ATTACHMENT2,
                 c3 = GL_COLOR_ATTACHMENT3;
    struct Case {
        const char* name;
        std::vector<GLenum> drawBuffers;
        bool masksOffOnOthers;
        int pictureIn;  // 0: the host target, 1..3: the extra attachments
    };
    const Case cases[] = {
        {"four attachments", {c0, c1, c2, c3}, false, 0},
        {"four attachments, 1 to 3 masked", {c0, c1, c2, c3}, true, 0},
        {"none, then attachment 2", {GL_NONE, c2}, false, 2},
        {"attachment 3, none, attachment 1", {c3, GL_NONE, c1}, false, 3},
    };
    auto sentinelEverywhere = [](const ffglhost::Image& image) {
        for (std::size_t i = 0; i < image.rgba.size(); ++i)
            if (image.rgba[i] != kSentinel[i % 4]) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bindHostTarget();
        for (ffglhost::HostFramebuffer& target : extra)
            target.clear(kSentinel[0] / 255.f, kSentinel[1] / 255.f, kSentinel[2] / 255.f, kSentinel[3] / 255.f);
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
        for (GLuint i = 0; i < 3; ++i)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + i, GL_TEXTURE_2D, extra[i].colourTexture(),
                                   0);
        glDrawBuffers(static_cast<GLsizei>(c.drawBuffers.size()), c.drawBuffers.data());
        for (GLuint i = 1; i < 4 && c.masksOffOnOthers; ++i) glColorMaski(i, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        const ffglhost::Image picture = renderFresh();
        for (GLuint i = 0; i < 4; ++i) glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDrawBuffers(1, &c0);
        for (GLuint i = 0; i < 3; ++i)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + i, GL_TEXTURE_2D, 0, 0);
        for (int target = 0; target < 4; ++target) {
            const ffglhost::Image content =
                target == 0 ? picture : extra[static_cast<std::size_t>(target - 1)].readRgba8();
            if (target == c.pictureIn) {
                EXPECT_TRUE(content.rgba == clean.rgba) << "attachment " << target << " holds no picture";
            } else {
                EXPECT_TRUE(sentinelEverywhere(content)) << "attachment " << target << " was drawn into";
            }
        }
    }
    for (ffglhost::HostFramebuffer& target : extra) target.release();
}

// A multisampled host framebuffer with the host's multisample state, polygon smoothing or user clip
// planes on: each pixel's samples still get the plugin's colour as it is, so the resolved picture is
// the one drawn with that state off. Also a read framebuffer other than the draw framebuffer (here
// one that is not complete): the frame is drawn all the same.
TEST_F(HostileHostGLTest, MultisampleStateAndClipPlanesOfTheHostChangeNothingInThePicture) {
    GLuint colour = 0, multisampled = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &multisampled);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Three frames into the multisampled framebuffer with `set` applied before every call; the
    // resolved picture.
    auto render = [&](const std::function<void()>& set, const std::function<void()>& unset) {
        FFInstanceID instance = instantiate();
        EXPECT_NE(instance, nullptr);
        for (int frame = 0; frame < 3 && instance != nullptr; ++frame) {
            glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
            glClearColor(kSentinel[0] / 255.f, kSentinel[1] / 255.f, kSentinel[2] / 255.f, kSentinel[3] / 255.f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0, 0, 0, 0);
            set();
            plugin().setTime(instance, 2.0 + frame / 30.0);
            EXPECT_TRUE(processInput(instance)) << "frame " << frame;
            unset();
        }
        if (instance != nullptr) destroy(instance);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mTarget.framebuffer());
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return mTarget.readRgba8();
    };
    const ffglhost::Image clean = render([] {}, [] {});
    ASSERT_FALSE(clean.rgba.empty());

    struct Case {
        const char* name;
        std::function<void()> set, unset;
    };
    const Case cases[] = {
        {"sample mask 0x1",
         [] {
             glEnable(GL_SAMPLE_MASK);
             glSampleMaski(0, 0x1);
         },
         [] {
             glDisable(GL_SAMPLE_MASK);
             glSampleMaski(0, ~0u);
         }},
        {"alpha to coverage", [] { glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE); },
         [] { glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE); }},
        {"alpha to one and a coverage of 0.5",
         [] {
             glEnable(GL_SAMPLE_ALPHA_TO_ONE);
             glEnable(GL_SAMPLE_COVERAGE);
             glSampleCoverage(0.5f, GL_FALSE);
         },
         [] {
             glDisable(GL_SAMPLE_ALPHA_TO_ONE);
             glDisable(GL_SAMPLE_COVERAGE);
             glSampleCoverage(1.f, GL_FALSE);
         }},
        {"an inverted coverage of 0.25",
         [] {
             glEnable(GL_SAMPLE_COVERAGE);
             glSampleCoverage(0.25f, GL_TRUE);
         },
         [] {
             glDisable(GL_SAMPLE_COVERAGE);
             glSampleCoverage(1.f, GL_FALSE);
         }},
        {"sample shading",
         [] {
             glEnable(GL_SAMPLE_SHADING);
             glMinSampleShading(1.f);
         },
         [] {
             glDisable(GL_SAMPLE_SHADING);
             glMinSampleShading(0.f);
         }},
        {"polygon smoothing", [] { glEnable(GL_POLYGON_SMOOTH); }, [] { glDisable(GL_POLYGON_SMOOTH); }},
        {"every user clip plane",
         [] {
             for (GLenum i = 0; i < 8; ++i) glEnable(GL_CLIP_DISTANCE0 + i);
         },
         [] {
             for (GLenum i = 0; i < 8; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
         }},
        {"a read framebuffer that is not complete", [] { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ffglhost::Image picture = render(c.set, c.unset);
        EXPECT_TRUE(picture.rgba == clean.rgba) << "the picture differs from the one drawn in a clean state";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &multisampled);
    glDeleteRenderbuffers(1, &colour);
    bindHostTarget();
}

// Scissor tests per viewport (a host drawing through viewport arrays): the plugin draws through
// viewport 0 without its scissor box, and leaves every viewport's scissor test as the host set it,
// on or off.
TEST_F(HostileHostGLTest, ScissorTestsOfTheHostsViewportsStayAsTheyWere) {
    const ffglhost::Image clean = renderFresh();
    ASSERT_FALSE(clean.rgba.empty());
    auto set = [] {
        glScissorIndexed(0, 1, 1, 2, 2);
        glEnablei(GL_SCISSOR_TEST, 0);
        glEnablei(GL_SCISSOR_TEST, 2);
    };
    set();
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        glDisable(GL_SCISSOR_TEST);
        bindHostTarget();
        set();
        plugin().setTime(instance, 2.0 + frame / 30.0);
        EXPECT_TRUE(processInput(instance)) << "frame " << frame;
        EXPECT_TRUE(glIsEnabledi(GL_SCISSOR_TEST, 0));
        EXPECT_FALSE(glIsEnabledi(GL_SCISSOR_TEST, 1)) << "viewport 1's scissor test was off";
        EXPECT_TRUE(glIsEnabledi(GL_SCISSOR_TEST, 2));
    }
    glDisable(GL_SCISSOR_TEST);
    glScissorIndexed(0, 0, 0, kWidth, kHeight);
    destroy(instance);
    EXPECT_TRUE(mTarget.readRgba8().rgba == clean.rgba) << "the picture differs from the one drawn in a clean state";
}

}  // namespace
