// GL instantiation of a framework effect whose pre or state source does not compile (while its
// main source does): the instantiation fails and leaves no GL object behind, whichever programs
// were already made, and a good instance in the same context works afterwards.
#include "framework/FXBase.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostTextures.h"

#include <string>

namespace {

using ffgl::kSuccess;

struct Services {
    const char* name;
    bool pre, state;
    int echoCount;
    const char* body;
};

class SwitchedEffect : public fx::FXBase {
public:
    explicit SwitchedEffect(const Services& setup) {
        parameters().addRange("Amount", 0.5f, 0.f, 1.f);
        if (setup.pre) EnablePre();
        if (setup.state) EnableState();
        if (setup.echoCount > 0) EnableHistory(setup.echoCount);
        Setup(setup.body, true, 0, 0);
    }
};

// Each body compiles as the main source; the named source breaks through the define only it has.
constexpr const char* kBrokenPre =
    "#ifdef FX_PRE\nthis is not GLSL;\n#endif\n"
    "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
    "vec4 fxState(vec2 uv) { return stateAt(uv); }\n"
    "void main() { fragColor = safePM(preAt(i_uv) + stateAt(i_uv)); }\n";
constexpr const char* kBrokenState =
    "#ifdef FX_STATE\nthis is not GLSL;\n#endif\n"
    "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
    "vec4 fxState(vec2 uv) { return stateAt(uv); }\n"
    "void main() { fragColor = safePM(preAt(i_uv) + stateAt(i_uv)); }\n";
constexpr const char* kGood =
    "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
    "vec4 fxState(vec2 uv) { return stateAt(uv); }\n"
    "void main() { fragColor = safePM(preAt(i_uv) + stateAt(i_uv)); }\n";

class InstantiationFailureGLTest : public qivtest::GlTest {};

TEST_F(InstantiationFailureGLTest, ABrokenPreOrStateSourceFailsInstantiationAndLeavesNothing) {
    const Services table[] = {
        {"broken pre source", true, false, 0, kBrokenPre},
        {"broken pre source after a working state source", true, true, 0, kBrokenPre},
        {"broken pre source with echoes", true, false, 2, kBrokenPre},
        {"broken state source", false, true, 0, kBrokenState},
        {"broken state source before a working pre source", true, true, 3, kBrokenState},
    };
    for (const Services& s : table) {
        const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
        {
            SwitchedEffect effect(s);
            EXPECT_FALSE(effect.mainSource().empty());
            EXPECT_NE(effect.InitGL({0, 0, 32, 32}), kSuccess) << s.name;
            EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before))
                << s.name << ": objects left behind by the failed instantiation";
            effect.DeInitGL();  // what a host may still call: harmless
        }
        EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before)) << s.name;
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << s.name;
    }

    // A good instance with every service afterwards instantiates, renders and cleans up.
    const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
    {
        SwitchedEffect good({"good", true, true, 2, kGood});
        ASSERT_EQ(good.InitGL({0, 0, 32, 32}), kSuccess);
        std::string error;
        ffglhost::HostFramebuffer target;
        ffglhost::InputTexture input;
        ASSERT_TRUE(target.create(32, 32, GL_RGBA32F, error)) << error;
        ASSERT_TRUE(input.upload(ffglhost::Image(32, 32), 0, error)) << error;
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, 32, 32);
        good.setHostTime(1.0);
        ffgl::FFGLTextureStruct record = input.record();
        ffgl::FFGLTextureStruct* inputs[] = {&record};
        EXPECT_EQ(good.ProcessOpenGL({1, inputs, target.framebuffer()}), kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        good.DeInitGL();
        input.release();
        target.release();
    }
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before));
}

}  // namespace
