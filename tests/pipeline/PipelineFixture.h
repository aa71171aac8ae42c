// A test host for whole frames of framework effects in this process: a float host framebuffer, an
// input texture, effects instantiated on it, and one host frame at a time with the host's GL state
// checked around every call.
#pragma once

#include "ffgl/FfglAbi.h"
#include "framework/FXBase.h"
#include "gl/ProgramCache.h"
#include "gl/RenderTarget.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qivtest {

// Sets the effect's parameter `name` as the host would, by its index.
inline void set(fx::FXBase& effect, const char* name, float value) {
    const int index = effect.parameters().indexOf(name);
    ASSERT_GE(index, 0) << name;
    effect.parameters().setFromHost(static_cast<std::uint32_t>(index), value);
}

class PipelineFixture : public GlTest {
protected:
    void TearDown() override {
        gl::setTargetCreationFilter(nullptr);
        gl::setCompileFilter(nullptr);
        for (auto& effect : mEffects) effect->DeInitGL();
        mEffects.clear();
        mInput.release();
        mTarget.release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }

    // A new effect instantiated on a width x height host framebuffer (made anew when the size
    // changes); it is de-instantiated when the test ends.
    template <typename Effect, typename... Args>
    Effect& startEffect(int width, int height, Args&&... args) {
        if (!mTarget.framebuffer() || mTarget.width() != width || mTarget.height() != height) {
            mTarget.release();
            std::string error;
            EXPECT_TRUE(mTarget.create(width, height, GL_RGBA32F, error)) << error;
        }
        auto effect = std::make_unique<Effect>(std::forward<Args>(args)...);
        Effect& result = *effect;
        mEffects.push_back(std::move(effect));
        EXPECT_EQ(result.InitGL({0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}),
                  ffgl::kSuccess);
        return result;
    }

    void upload(const ffglhost::Image& image) {
        std::string error;
        ASSERT_TRUE(mInput.upload(image, 0, error)) << error;
    }

    // One host frame at host time `now` into the host framebuffer with a host viewport of
    // viewportWidth x viewportHeight (also larger than the target, or empty), reading `input`.
    // The host's GL state must come back unchanged, with no GL error. Returns the plugin's result.
    std::uint32_t processFrame(fx::FXBase& effect, double now, int viewportWidth, int viewportHeight,
                               ffgl::FFGLTextureStruct input) {
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
        glViewport(0, 0, viewportWidth, viewportHeight);
        effect.setHostTime(now);
        ffgl::FFGLTextureStruct* inputs[] = {&input};
        ffgl::ProcessOpenGLStruct process{1, inputs, mTarget.framebuffer()};
        const ffglhost::GlStateSnapshot before = ffglhost::GlStateSnapshot::capture();
        const std::uint32_t result = effect.ProcessOpenGL(process);
        EXPECT_EQ(ffglhost::describeDifferences(before, ffglhost::GlStateSnapshot::capture()), "");
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
        return result;
    }

    // One successful host frame over the whole host framebuffer, cleared first to a value no effect
    // writes; returns what the effect left there.
    ffglhost::FloatImage renderFrame(fx::FXBase& effect, double now) {
        mTarget.clear(-1.f, -1.f, -1.f, -1.f);
        EXPECT_EQ(processFrame(effect, now, mTarget.width(), mTarget.height(), mInput.record()), ffgl::kSuccess);
        return mTarget.readRgba32f();
    }

    std::array<float, 4> pixel(int x, int y) const {
        const ffglhost::FloatImage image = ffglhost::readFramebufferRgba32f(mTarget.framebuffer(), x, y, 1, 1);
        return {image.rgba[0], image.rgba[1], image.rgba[2], image.rgba[3]};
    }

    ffglhost::HostFramebuffer mTarget;
    ffglhost::InputTexture mInput;
    std::vector<std::unique_ptr<fx::FXBase>> mEffects;
};

}  // namespace qivtest
