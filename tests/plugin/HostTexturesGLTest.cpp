// The host-side GL objects every plugin GL test stands on: the input texture must hold the picture
// the right way up with loud padding where the interface says padding is, the host framebuffer must
// read back what was drawn, and none of the helpers may disturb the state a state check compares.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"

namespace {

using ffglhost::GlStateSnapshot;
using ffglhost::Image;

// Every pixel distinct, so a flip or shift shows.
Image numbered(int width, int height) {
    // Channel 0 carries x, channel 1 carries y, channel 2 their sum, and alpha stays 200, so pixel
    // (2, 1) is {12, 101, 3, 200}. The casts wrap past x = 245 or y = 155, so every pixel is
    // distinct only at sizes like the small ones used here.
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(10 + x);
            p[1] = static_cast<std::uint8_t>(100 + y);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = 200;
        }
    }
    return image;
}

// Reads a whole texture back through a temporary framebuffer, top row first.
Image readTexture(GLuint texture, int width, int height) {
    // The read binding is saved and restored before the readback. Attaching the texture then
    // leaves the caller's binding unchanged, and the readback is handed the framebuffer by name.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    Image image = ffglhost::readFramebufferRgba8(fbo, 0, 0, width, height);
    // Deleting the framebuffer only detaches the texture; the texture itself stays alive for the
    // caller.
    glDeleteFramebuffers(1, &fbo);
    return image;
}

using HostTexturesGLTest = qivtest::GlTest;

TEST_F(HostTexturesGLTest, InputTextureHoldsThePictureWithLoudPadding) {
    struct Case {
        const char* name;
        int width, height, padX, padY;
    };
    // padX adds columns to the right of the picture and padY adds GL rows above it. "one pixel"
    // therefore becomes a 2 x 1 hardware texture.
    const Case cases[] = {
        {"unpadded", 5, 3, 0, 0},
        {"padded both ways", 5, 3, 3, 3},
        {"padded on top only", 4, 6, 0, 2},
        {"one pixel", 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image picture = numbered(c.width, c.height);
        ffglhost::InputTexture texture;
        std::string error;
        // The snapshots bracket only upload(), so building the picture and reading it back cannot
        // hide or cause a state difference.
        const GlStateSnapshot before = GlStateSnapshot::capture();
        ASSERT_TRUE(texture.upload(picture, c.padX, c.padY, error)) << error;
        EXPECT_EQ(ffglhost::describeDifferences(before, GlStateSnapshot::capture()), "");

        const ffgl::FFGLTextureStruct& record = texture.record();
        EXPECT_EQ(record.Width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(record.Height, static_cast<std::uint32_t>(c.height));
        // Hardware size is picture plus padding, e.g. 5 x 3 padded 3, 3 gives 8 x 6.
        EXPECT_EQ(record.HardwareWidth, static_cast<std::uint32_t>(c.width + c.padX));
        EXPECT_EQ(record.HardwareHeight, static_cast<std::uint32_t>(c.height + c.padY));
        ASSERT_NE(record.Handle, 0u);

        const int hw = c.width + c.padX, hh = c.height + c.padY;
        const Image stored = readTexture(record.Handle, hw, hh);
        ASSERT_EQ(ffglhost::takeGlErrorText(), "");
        // Top row first: the picture occupies the bottom-left of the hardware texture (GL texel
        // rows 0..height-1), so in this image it sits in the last `height` rows.
        for (int y = 0; y < hh; ++y) {
            for (int x = 0; x < hw; ++x) {
                const std::uint8_t* got = stored.pixel(x, y);
                // For "padded both ways" (hh = 6, padY = 3), image rows 0..2 are padding and row 3
                // maps to picture row 0. Columns 5..7 are padding in every row.
                const int pictureY = y - c.padY;
                const bool inPicture = x < c.width && pictureY >= 0;
                // Any texel outside the picture must hold the loud colour, so a plugin that
                // samples padding produces a visible error.
                const std::uint8_t* want = inPicture ? picture.pixel(x, pictureY) : ffglhost::kLoudColour.data();
                // The failure message turns the image row back into a GL texel row with hh - 1 -
                // y.
                ASSERT_EQ((std::vector<int>{got[0], got[1], got[2], got[3]}),
                          (std::vector<int>{want[0], want[1], want[2], want[3]}))
                    << "texel " << x << "," << (hh - 1 - y) << (inPicture ? " (picture)" : " (padding)");
            }
        }
        // Each case releases its texture so the next case starts from a fresh InputTexture.
        texture.release();
    }
}

TEST_F(HostTexturesGLTest, InputTextureReusesStorageUntilTheSizeChanges) {
    ffglhost::InputTexture texture;
    std::string error;
    // This upload overload takes a single padding value. The second, identical-size upload must
    // keep the same texture name.
    ASSERT_TRUE(texture.upload(numbered(6, 4), 2, error)) << error;
    const GLuint first = texture.handle();
    ASSERT_TRUE(texture.upload(numbered(6, 4), 2, error)) << error;
    EXPECT_EQ(texture.handle(), first) << "same size must not create a new texture";

    ASSERT_TRUE(texture.upload(numbered(3, 3), 0, error)) << error;
    EXPECT_EQ(texture.record().HardwareWidth, 3u);
    EXPECT_EQ(readTexture(texture.handle(), 3, 3).rgba, numbered(3, 3).rgba);
    // GL may hand a freed name out again, so the old name is only checked for deletion when the
    // new handle differs.
    if (texture.handle() != first) {
        EXPECT_EQ(glIsTexture(first), GL_FALSE) << "the old texture must be deleted when the size changes";
    }

    texture.release();
    // After release() the handle reads 0, and a repeat release() must not touch GL.
    EXPECT_EQ(texture.handle(), 0u);
    texture.release();  // a second release is harmless
}

TEST_F(HostTexturesGLTest, InputTextureRefusesBadPictures) {
    ffglhost::InputTexture texture;
    std::string error;
    // A default Image and a negative padding are both refused with error text. Neither creates a
    // texture.
    EXPECT_FALSE(texture.upload(Image(), 0, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(texture.upload(numbered(2, 2), -1, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(texture.handle(), 0u);
}

TEST_F(HostTexturesGLTest, FramebufferClearsAndReadsBack) {
    struct Case {
        const char* name;
        GLenum format;
        float colour[4];
        std::uint8_t bytes[4];
    };
    // Colours exactly representable in 8 bits (k / 255) so both formats compare exactly.
    const Case cases[] = {
        {"RGBA8", GL_RGBA8, {51 / 255.0f, 102 / 255.0f, 1.0f, 204 / 255.0f}, {51, 102, 255, 204}},
        {"RGBA32F", GL_RGBA32F, {0.25f, 0.5f, 0.75f, 1.0f}, {64, 128, 191, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ffglhost::HostFramebuffer target;
        std::string error;
        const GlStateSnapshot before = GlStateSnapshot::capture();
        ASSERT_TRUE(target.create(7, 3, c.format, error)) << error;
        // clear() and both readbacks sit inside the snapshot pair, so none of them may leave a
        // binding or clear colour changed.
        target.clear(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        const Image bytes = target.readRgba8();
        const ffglhost::FloatImage floats = target.readRgba32f();
        EXPECT_EQ(ffglhost::describeDifferences(before, GlStateSnapshot::capture()), "");
        ASSERT_EQ(ffglhost::takeGlErrorText(), "");

        ASSERT_EQ(bytes.width, 7);
        ASSERT_EQ(bytes.height, 3);
        // For RGBA32F the byte expectation is the rounded product: 0.25 * 255 = 63.75 gives 64,
        // 0.5 gives 127.5 → 128, and 0.75 gives 191.25 → 191. The RGBA8 colours are exact k / 255
        // values.
        for (std::size_t i = 0; i < bytes.rgba.size(); i += 4) {
            for (std::size_t ch = 0; ch < 4; ++ch) {
                // glReadPixels converts float to 8 bits by rounding, within one step.
                EXPECT_NEAR(bytes.rgba[i + ch], c.bytes[ch], 1) << "pixel " << i / 4 << " channel " << ch;
            }
        }
        // Pixel (6, 2) is the far corner of the 7 x 3 target. The float readback must return the
        // cleared values exactly.
        for (int ch = 0; ch < 4; ++ch) EXPECT_FLOAT_EQ(floats.pixel(6, 2)[ch], c.colour[ch]);

        const ffgl::FFGLTextureStruct record = target.textureRecord();
        EXPECT_EQ(record.Width, 7u);
        EXPECT_EQ(record.HardwareHeight, 3u);
        // The texture record handed to plugins names the framebuffer's own colour texture.
        EXPECT_EQ(record.Handle, target.colourTexture());
        target.release();
        EXPECT_EQ(target.framebuffer(), 0u);
    }
}

TEST_F(HostTexturesGLTest, ReadbackIsTopRowFirst) {
    ffglhost::HostFramebuffer target;
    std::string error;
    ASSERT_TRUE(target.create(4, 4, error)) << error;
    target.clear(0.0f, 0.0f, 0.0f, 0.0f);
    // Paint GL row 0 (the bottom) white through a scissored clear.
    GLint previousDraw = 0;
    // The draw binding is saved and restored around the scissored clear, and the scissor test is
    // switched off again. This keeps the helper's later readback working from the state it
    // expects.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 1);
    const GLfloat white[4] = {1, 1, 1, 1};
    glClearBufferfv(GL_COLOR, 0, white);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));

    const Image image = target.readRgba8();
    // GL row 0 is the bottom, so in a top-row-first image of height 4 it is image row 3; image row
    // 0 must stay cleared to black.
    EXPECT_EQ(image.pixel(2, 3)[0], 255) << "GL row 0 must be the image's last row";
    EXPECT_EQ(image.pixel(2, 0)[0], 0);
    target.release();
}

TEST_F(HostTexturesGLTest, FramebufferRefusesBadRequests) {
    ffglhost::HostFramebuffer target;
    std::string error;
    // A zero width and an unsupported format such as GL_RGB565 are both refused with error text.
    // Neither leaves a framebuffer behind.
    EXPECT_FALSE(target.create(0, 4, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(target.create(4, 4, GL_RGB565, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(target.framebuffer(), 0u);
}

}  // namespace
