// The Nimbra body's own output through the whole frame pipeline, before the framework's finishing
// steps: an instance whose main source stops right after the body (inertia displacement, then the
// body, no 3D finish, reveal or final guard) must hand on valid premultiplied colour at every
// setting and from careless inputs. The plugin's own main source ends with a guard that would hide
// any fault of the body's; this variant does not.
#include "effects/nimbra/Nimbra.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ffgl::kSuccess;
using ffglhost::FloatImage;
using ffglhost::Image;

// The main source cut after the call of the body, so fragColor is what the body wrote.
std::string withoutFinishingSteps(const std::string& main) {
    // rfind picks the last call, so the cut falls after the body's final call and every later
    // finishing step is dropped; the function is then closed again. For example,
    // "...fxMainQiv();\n  guard();\n}" becomes "...fxMainQiv();\n}\n".
    const std::string call = "fxMainQiv();";
    const std::size_t at = main.rfind(call);
    // An empty result means "no cut": the constructor then keeps the full main source, and cut()
    // reports false, which start() flags as a test failure.
    if (at == std::string::npos) return {};
    return main.substr(0, at + call.size()) + "\n}\n";
}

class BodyOnlyNimbra : public nimbra::Nimbra {
public:
    BodyOnlyNimbra() {
        // The source is swapped at construction, so it is in place before start() calls InitGL.
        mCut = withoutFinishingSteps(mainSource());
        if (!mCut.empty()) replaceMainSource(mCut);
    }
    bool cut() const { return !mCut.empty(); }
    void set(const char* name, float value) {
        const int index = parameters().indexOf(name);
        // ASSERT in a void function only returns from set(): the failure is recorded and the test
        // case goes on with the parameter unchanged.
        ASSERT_GE(index, 0) << name;
        parameters().setFromHost(static_cast<std::uint32_t>(index), value);
    }
    void setAll(bool maximum) {
        ffgl::ParameterSet& p = parameters();
        // Each parameter is set from the host to its declared minimum or maximum.
        for (std::uint32_t i = 0; i < p.size(); ++i) p.setFromHost(i, maximum ? p.at(i)->maximum : p.at(i)->minimum);
    }

private:
    std::string mCut;
};

// The dancer's straight colour where premultiplied colour belongs, and colour in transparent
// pixels: colour above alpha along every soft edge.
Image careless(int width, int height, int frame) {
    Image image = ffglhost::renderDancer(width, height, frame, 30.0);
    // After this, colour is straight, so along soft edges colour exceeds alpha.
    ffglhost::unpremultiplyAlpha(image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // Fully transparent pixels get a patterned colour; e.g. pixel (10, 3) becomes (110,
            // 180, 39, 0): 40 + 70 % 200 and 3 × 13.
            if (p[3] == 0) {
                p[0] = static_cast<std::uint8_t>(40 + (x * 7) % 200);
                p[1] = 180;
                p[2] = static_cast<std::uint8_t>((y * 13) % 256);
            }
        }
    return image;
}

class NimbraBodyOutputGLTest : public qivtest::GlTest {
protected:
    void TearDown() override {
        // DeInitGL runs before the effect is destroyed and before the base TearDown, while the GL
        // context still exists.
        if (mEffect) mEffect->DeInitGL();
        mEffect.reset();
        mInput.release();
        mTarget.release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        qivtest::GlTest::TearDown();
    }

    BodyOnlyNimbra& start(int width, int height) {
        // The previous effect frees its GL resources before the make_unique assignment below
        // replaces it.
        if (mEffect) mEffect->DeInitGL();
        std::string error;
        mTarget.release();
        // EXPECT rather than ASSERT, because this function returns a reference and a fatal
        // assertion cannot return from it.
        EXPECT_TRUE(mTarget.create(width, height, GL_RGBA32F, error)) << error;
        mEffect = std::make_unique<BodyOnlyNimbra>();
        EXPECT_TRUE(mEffect->cut()) << "the main source no longer calls the body as fxMainQiv();";
        EXPECT_EQ(mEffect->InitGL({0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}),
                  kSuccess);
        return *mEffect;
    }

    FloatImage frame(const Image& input, double now) {
        std::string error;
        EXPECT_TRUE(mInput.upload(input, 0, error)) << error;
        // -1 is outside every valid premultiplied value, so a pixel the body leaves undrawn fails
        // the checks below.
        mTarget.clear(-1.f, -1.f, -1.f, -1.f);
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
        glViewport(0, 0, mTarget.width(), mTarget.height());
        mEffect->setHostTime(now);
        ffgl::FFGLTextureStruct record = mInput.record();
        ffgl::FFGLTextureStruct* inputs[] = {&record};
        EXPECT_EQ(mEffect->ProcessOpenGL({1, inputs, mTarget.framebuffer()}), kSuccess);
        // An empty text means no GL error was left pending after the frame.
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
        return mTarget.readRgba32f();
    }

    ffglhost::HostFramebuffer mTarget;
    ffglhost::InputTexture mInput;
    std::unique_ptr<BodyOnlyNimbra> mEffect;
};

TEST_F(NimbraBodyOutputGLTest, NimbraBodyAloneGivesValidPremultipliedColourAtEverySetting) {
    using Settings = std::function<void(BodyOnlyNimbra&)>;
    struct Case {
        std::string name;
        bool carelessInput;
        Settings settings;
    };
    std::vector<Case> table = {
        {"defaults", false, [](BodyOnlyNimbra&) {}},
        {"all parameters at minimum", false, [](BodyOnlyNimbra& e) { e.setAll(false); }},
        // Luma Key at 1 keys the dancer out completely: nothing drawn, which is valid too.
        {"all parameters at maximum", false, [](BodyOnlyNimbra& e) { e.setAll(true); }},
        {"Scope Full Frame, Body_Show 1, Rim 1", false,
         [](BodyOnlyNimbra& e) {
             e.set("Scope", 0.f);
             e.set("Body_Show", 1.f);
             e.set("Rim", 1.f);
         }},
        {"Luma Key source", false, [](BodyOnlyNimbra& e) { e.set("Mask_Source", 1.f); }},
        {"careless host", true, [](BodyOnlyNimbra&) {}},
        {"careless host, Full Frame, Body_Show 1", true,
         [](BodyOnlyNimbra& e) {
             e.set("Scope", 0.f);
             e.set("Body_Show", 1.f);
         }},
        {"careless host, Luma Key source, Rim 1", true,
         [](BodyOnlyNimbra& e) {
             e.set("Mask_Source", 1.f);
             e.set("Rim", 1.f);
         }},
    };
    for (int palette = 0; palette < 5; ++palette)
        table.push_back(
            {"palette " + std::to_string(palette) + ", Intensity 2, Streaks 1", false, [palette](BodyOnlyNimbra& e) {
                 e.set("Palette", static_cast<float>(palette));
                 e.set("Intensity", 2.f);
                 e.set("Streaks", 1.f);
             }});
    // Only colour gets this slack over alpha; alpha itself must stay within 0..1 exactly.
    constexpr float kUlp = 1e-6f;
    for (const Case& c : table) {
        BodyOnlyNimbra& effect = start(96, 54);
        c.settings(effect);
        int lit = 0;
        // Three consecutive frames, 1/30 s apart, so each case also runs with the effect's history
        // from earlier frames.
        for (int i = 0; i < 3; ++i) {
            const Image input =
                c.carelessInput ? careless(96, 54, 12 + i) : ffglhost::renderDancer(96, 54, 12 + i, 30.0);
            const FloatImage image = frame(input, 10.0 + i / 30.0);
            int bad = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const float* p = image.pixel(x, y);
                    // A pixel passes when every channel is finite and 0 <= r, g, b <= a + kUlp,
                    // with 0 <= a <= 1; e.g. (0.4, 0.2, 0, 0.5) passes, (0.6, 0.2, 0, 0.5) fails.
                    bool ok = std::isfinite(p[3]) && p[3] >= 0.f && p[3] <= 1.f;
                    for (int k = 0; k < 3; ++k) ok = ok && std::isfinite(p[k]) && p[k] >= 0.f && p[k] <= p[3] + kUlp;
                    lit += p[3] > 0.f;
                    // Every offender is counted, but only the first three of a frame are
                    // described.
                    if (!ok && bad++ < 3)
                        ADD_FAILURE() << c.name << ", frame " << i << ": pixel (" << x << ", " << y
                                      << " from the top) is (" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3]
                                      << ")";
                }
            EXPECT_EQ(bad, 0) << c.name << ", frame " << i;
        }
        // lit sums all three frames; the maximum case is exempt because Luma Key at 1 keys the
        // whole dancer out, leaving nothing drawn.
        if (c.name != "all parameters at maximum") {
            EXPECT_GT(lit, 0) << c.name << ": the body must draw something";
        }
    }
}

}  // namespace
