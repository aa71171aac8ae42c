// The end-to-end look: a few small frames of the built-in performer through the plugin, compared
// with pictures stored in tests/plugin/reference. When a change of look is intended, refresh them with
//   QIV_UPDATE_REFERENCES=1 build/plugin_tests --gtest_filter='ReferenceImages*'
// and review the new pictures before committing them.
#include "support/GlTestContext.h"
#include "support/ImageCompare.h"
#include "support/PluginHarness.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/PngIO.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

using namespace ffgl;

constexpr int kWidth = 192;
constexpr int kHeight = 108;
constexpr double kFps = 30.0;

// Thresholds, in 8-bit steps per channel. On one renderer build the picture is bit-exact. The
// allowance is for float differences between CPUs (llvmpipe compiles for the host's vector units):
// the streak ridges raise the flow noise to powers up to 6, so a last-bit change in a noise value
// can move single ridge pixels by many steps. The maximum lets such isolated pixels through; the
// mean allows them on about half a percent of the channels, and stays four times below what a
// 5 % change of the body's coverage produces (0.2).
constexpr int kMaxDifference = 32;
constexpr double kMeanDifference = 0.05;

struct Setting {
    const char* name;
    std::vector<std::pair<std::uint32_t, float>> parameters;  // index, value
    std::vector<int> frames;
};

class ReferenceImagesGLTest : public qivtest::GlTest {};

TEST_F(ReferenceImagesGLTest, MatchTheStoredLook) {
    ASSERT_TRUE(std::getenv("FX_DEMO_CLOCK") != nullptr) << "references are rendered on the host's clock";
    const bool update = std::getenv("QIV_UPDATE_REFERENCES") != nullptr;
    const std::filesystem::path referenceDir = std::filesystem::path(QIV_SOURCE_DIR) / "tests/plugin/reference";
    const std::filesystem::path outputDir = std::filesystem::path(QIV_BINARY_DIR) / "test-output/reference";
    std::filesystem::create_directories(update ? referenceDir : outputDir);

    const std::vector<Setting> settings = {
        {"default", {}, {15, 45}},
        {"violet_studio3d", {{0, 2.f}, {12, 1.f}}, {30}},
        {"mono_streaks_half_scale", {{0, 4.f}, {5, 1.f}, {22, 3.f}}, {30}},
    };

    ffglhost::PluginLibrary& plugin = qivtest::nimbraPlugin();
    ffglhost::HostFramebuffer target;
    ffglhost::InputTexture input;
    std::string error;
    ASSERT_TRUE(target.create(kWidth, kHeight, error)) << error;

    for (const Setting& setting : settings) {
        FFInstanceID instance = plugin.instantiateGL({0, 0, kWidth, kHeight});
        ASSERT_NE(instance, nullptr) << setting.name;
        for (const auto& [index, value] : setting.parameters) ASSERT_TRUE(plugin.setParameter(instance, index, value));
        const int lastFrame = setting.frames.back();
        for (int frame = 0; frame <= lastFrame; ++frame) {
            ASSERT_TRUE(input.upload(ffglhost::renderDancer(kWidth, kHeight, frame, kFps), 0, error)) << error;
            plugin.setTime(instance, frame / kFps);
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            glViewport(0, 0, kWidth, kHeight);
            FFGLTextureStruct record = input.record();
            FFGLTextureStruct* inputs[] = {&record};
            ProcessOpenGLStruct process{1, inputs, target.framebuffer()};
            ASSERT_TRUE(plugin.processOpenGL(instance, process)) << setting.name << " frame " << frame;
            if (std::find(setting.frames.begin(), setting.frames.end(), frame) == setting.frames.end()) continue;

            const ffglhost::Image actual = target.readRgba8();
            const std::string file = std::string(setting.name) + "_" + std::to_string(frame) + ".png";
            // Stored as the plugin's premultiplied bytes, unconverted, so the comparison is exact.
            constexpr auto kRaw = ffglhost::AlphaConvention::Straight;
            if (update) {
                ASSERT_TRUE(ffglhost::writePng((referenceDir / file).string(), actual, error, kRaw)) << error;
                continue;
            }
            ffglhost::Image expected;
            ASSERT_TRUE(ffglhost::readPng((referenceDir / file).string(), expected, error, kRaw)) << error;
            const qivtest::ImageDifference difference = qivtest::compareImages(actual, expected);
            const bool matches =
                difference.maxDifference <= kMaxDifference && difference.meanDifference <= kMeanDifference;
            EXPECT_TRUE(matches) << file << ": max " << difference.maxDifference << ", mean "
                                 << difference.meanDifference << "; actual and difference written to " << outputDir;
            if (!matches) {
                ffglhost::writePng((outputDir / ("actual_" + file)).string(), actual, error, kRaw);
                ffglhost::writePng((outputDir / ("difference_" + file)).string(), difference.visual, error, kRaw);
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ASSERT_TRUE(plugin.deinstantiateGL(instance));
    }
    input.release();
    target.release();
}

}  // namespace
