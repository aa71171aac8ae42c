// The plugin on a context it cannot use: it must refuse to instantiate, say why in exactly one line,
// touch none of the host's GL state and leave no GL error behind, and try again (not remember the
// failure) on the next attempt. Mesa is told to offer nothing newer than OpenGL 3.3 in this process
// (main below), so the context is a real 3.3 core context, not a simulated one.
#include <EGL/egl.h>
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ffgl-host/HostGlContext.h"
#include "tools/ffgl-host/PluginLibrary.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class OldContextLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            sContext = new ffglhost::HostGlContext(3, 3);
        } catch (const std::exception& e) {
            sContextError = e.what();
        }
        std::string error;
        sPlugin = ffglhost::PluginLibrary::open(QIV_PLUGIN_PATH, error).release();
        if (sPlugin == nullptr) sPluginError = error;
    }
    // The plugin stays loaded until the process ends (see PluginHarness.cpp), so the leak check of
    // the sanitizer build still sees its process-wide objects and can name its functions.
    static void TearDownTestSuite() { delete sContext; }

    void SetUp() override {
        ASSERT_NE(sContext, nullptr) << sContextError;
        ASSERT_NE(sPlugin, nullptr) << sPluginError;
        sContext->makeCurrent();
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // Without this the test would prove nothing: the override must have taken.
        ASSERT_TRUE(major < 4 || (major == 4 && minor < 1))
            << "the driver ignored MESA_GL_VERSION_OVERRIDE and gave OpenGL " << major << "." << minor;
        ASSERT_TRUE(sPlugin->initialise());
    }
    void TearDown() override {
        if (sPlugin != nullptr) sPlugin->deinitialise();
    }

    static ffglhost::HostGlContext* sContext;
    static ffglhost::PluginLibrary* sPlugin;
    static std::string sContextError;
    static std::string sPluginError;
};

ffglhost::HostGlContext* OldContextLoaderTest::sContext = nullptr;
ffglhost::PluginLibrary* OldContextLoaderTest::sPlugin = nullptr;
std::string OldContextLoaderTest::sContextError;
std::string OldContextLoaderTest::sPluginError;

struct RefusalCase {
    const char* name;
    bool contextCurrent;
    const char* reason;  // must appear in the one log line
};

TEST_F(OldContextLoaderTest, InstantiationFailsCleanlyWithOneLineSayingWhy) {
    const RefusalCase cases[] = {
        {"a 3.3 core context", true, "older than the 4.1 core profile"},
        {"no context current", false, "no OpenGL context is current"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: a failure is not remembered, so every attempt checks again and says so again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
            sContext->makeCurrent();
            // Host state the plugin must not touch while refusing.
            glActiveTexture(GL_TEXTURE3);
            GLint framebufferBefore = -1, programBefore = -1;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferBefore);
            glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            if (!c.contextCurrent) {
                ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
            }

            const ffgl::FFGLViewportStruct viewport{0, 0, 64, 48};
            ::testing::internal::CaptureStderr();
            const ffgl::FFInstanceID instance = sPlugin->instantiateGL(viewport);
            const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStderr());

            sContext->makeCurrent();
            EXPECT_EQ(instance, nullptr) << "the plugin accepted a context it cannot use";
            if (instance != nullptr) sPlugin->deinstantiateGL(instance);
            ASSERT_EQ(lines.size(), 1u) << "expected exactly one log line";
            EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];

            GLint activeTexture = 0, framebufferAfter = -1, programAfter = -1;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferAfter);
            glGetIntegerv(GL_CURRENT_PROGRAM, &programAfter);
            EXPECT_EQ(activeTexture, GL_TEXTURE3);
            EXPECT_EQ(framebufferAfter, framebufferBefore);
            EXPECT_EQ(programAfter, programBefore);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the refusal left a GL error behind";
            glActiveTexture(GL_TEXTURE0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    // Read by Mesa when the first context of the process is made; later changes are not seen.
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
