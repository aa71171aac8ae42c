/*
 * Owns the GL textures and framebuffers the host hands to plugins, and reads pixels back from
 * framebuffers. Each helper that changes bindings or pixel-store values opens a BindingGuard,
 * which saves them, sets neutral ones and restores the saved ones on scope exit. InputTexture
 * keeps an FFGL texture record whose hardware size can exceed the picture by padding.
 * HostFramebuffer pairs one framebuffer object with one colour texture. Pixel rows are converted
 * to and from GL's bottom-first order on every upload and readback.
 */
#include "tools/ffgl-host/HostTextures.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostGlContext.h"

namespace ffglhost {
namespace {

GLint getInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Puts back the bindings and pixel-store values the helpers below change, so using them between
// plugin calls never disturbs what a state check compares.
class BindingGuard {
public:
    // Unbinding the pixel buffers makes the pointers passed to glReadPixels and glTex*Image2D
    // client memory rather than buffer offsets. Alignment 1 packs rows of any width tightly, and
    // row length 0 makes each row exactly the upload width.
    BindingGuard()
        : mTexture2D(getInt(GL_TEXTURE_BINDING_2D)),
          mDrawFramebuffer(getInt(GL_DRAW_FRAMEBUFFER_BINDING)),
          mReadFramebuffer(getInt(GL_READ_FRAMEBUFFER_BINDING)),
          mPackBuffer(getInt(GL_PIXEL_PACK_BUFFER_BINDING)),
          mUnpackBuffer(getInt(GL_PIXEL_UNPACK_BUFFER_BINDING)),
          mPackAlignment(getInt(GL_PACK_ALIGNMENT)),
          mUnpackAlignment(getInt(GL_UNPACK_ALIGNMENT)),
          mUnpackRowLength(getInt(GL_UNPACK_ROW_LENGTH)) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Restores only what the constructor saved. GL_READ_BUFFER is not among these values, so
    // readPixelsInto puts that back itself.
    ~BindingGuard() {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mTexture2D));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mDrawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mReadFramebuffer));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(mPackBuffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(mUnpackBuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, mPackAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, mUnpackAlignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, mUnpackRowLength);
    }
    BindingGuard(const BindingGuard&) = delete;
    BindingGuard& operator=(const BindingGuard&) = delete;

private:
    GLint mTexture2D, mDrawFramebuffer, mReadFramebuffer, mPackBuffer, mUnpackBuffer;
    GLint mPackAlignment, mUnpackAlignment, mUnpackRowLength;
};

// Destructors may run after a test or a failed render has already dropped its context; then the
// names are forgotten instead of deleted, since they died with that context and a GL call without
// one would go nowhere.
bool contextIsCurrent() { return HostGlContext::anyCurrent(); }

// Linear filtering with clamping, and base and max level both 0, so the texture is complete
// without any mipmaps.
void setSamplingParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

// Reads RGBA pixels from framebuffer (0 is the default one) into out, which must hold
// width*height*4 values of the given type.
void readPixelsInto(GLuint framebuffer, int x, int y, int width, int height, GLenum type, void* out) {
    BindingGuard guard;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (framebuffer == 0) {
        glReadPixels(x, y, width, height, GL_RGBA, type, out);
        return;
    }
    // The read buffer is state of the framebuffer object; a plugin may have pointed it elsewhere.
    const GLint previousReadBuffer = getInt(GL_READ_BUFFER);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, width, height, GL_RGBA, type, out);
    // Put back so the plugin's framebuffer state is unchanged after the read.
    glReadBuffer(static_cast<GLenum>(previousReadBuffer));
}

}  // namespace

// ---- InputTexture ----

InputTexture::~InputTexture() {
    if (contextIsCurrent()) release();
}

// The source's record is zeroed, so its later release deletes nothing.
InputTexture::InputTexture(InputTexture&& other) noexcept : mRecord(other.mRecord) { other.mRecord = {}; }

InputTexture& InputTexture::operator=(InputTexture&& other) noexcept {
    if (this != &other) {
        // Released first so this object's current texture name is deleted rather than dropped.
        release();
        mRecord = other.mRecord;
        other.mRecord = {};
    }
    return *this;
}

bool InputTexture::upload(const Image& picture, int padding, std::string& error) {
    return upload(picture, padding, padding, error);
}

bool InputTexture::upload(const Image& picture, int paddingX, int paddingY, std::string& error) {
    if (picture.empty()) {
        error = "input texture: empty picture";
        return false;
    }
    if (paddingX < 0 || paddingY < 0) {
        error = "input texture: negative padding";
        return false;
    }
    // Hardware size is the picture plus padding. A 100x50 picture with padding 4 and 2 gets a
    // 104x52 texture, with the picture in its lower-left 100x50.
    const std::uint32_t hardwareWidth = static_cast<std::uint32_t>(picture.width + paddingX);
    const std::uint32_t hardwareHeight = static_cast<std::uint32_t>(picture.height + paddingY);
    BindingGuard guard;
    // An existing texture is kept only when its hardware size matches exactly. Any other size gets
    // a new texture and a new padding fill.
    const bool reuse =
        mRecord.Handle != 0 && mRecord.HardwareWidth == hardwareWidth && mRecord.HardwareHeight == hardwareHeight;
    if (!reuse) {
        release();
        GLuint handle = 0;
        glGenTextures(1, &handle);
        glBindTexture(GL_TEXTURE_2D, handle);
        setSamplingParameters();
        // Padding is painted once at allocation; later uploads only replace the picture area, so the
        // padding stays loud for the texture's whole life.
        std::vector<std::uint8_t> fill(static_cast<std::size_t>(hardwareWidth) * hardwareHeight * 4);

        // Each pixel's four bytes are the four channels of kLoudColour.
        for (std::size_t i = 0; i < fill.size(); i += 4) {
            for (std::size_t c = 0; c < 4; ++c) fill[i + c] = kLoudColour[c];
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
                     static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, fill.data());
        mRecord.Handle = handle;
        mRecord.HardwareWidth = hardwareWidth;
        mRecord.HardwareHeight = hardwareHeight;
    } else {
        glBindTexture(GL_TEXTURE_2D, mRecord.Handle);
    }
    // GL's row 0 is the bottom, so the picture's rows are reordered before the upload.
    const std::vector<std::uint8_t> rows = toBottomFirstRows(picture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    mRecord.Width = static_cast<std::uint32_t>(picture.width);
    mRecord.Height = static_cast<std::uint32_t>(picture.height);
    // An empty text means GL reported no error. On failure the record already holds the new sizes.
    const std::string glError = takeGlErrorText();
    if (!glError.empty()) {
        error = "input texture upload: " + glError;
        return false;
    }
    return true;
}

// Deletes the texture if there is one and zeroes the record, so a second call does nothing.
void InputTexture::release() {
    if (mRecord.Handle != 0) {
        glDeleteTextures(1, &mRecord.Handle);
    }
    mRecord = {};
}

// ---- HostFramebuffer ----

HostFramebuffer::~HostFramebuffer() {
    if (contextIsCurrent()) release();
}

// std::exchange takes each value and leaves 0 behind, so the moved-from object's release deletes
// nothing.
HostFramebuffer::HostFramebuffer(HostFramebuffer&& other) noexcept
    : mFramebuffer(std::exchange(other.mFramebuffer, 0)),
      mTexture(std::exchange(other.mTexture, 0)),
      mWidth(std::exchange(other.mWidth, 0)),
      mHeight(std::exchange(other.mHeight, 0)) {}

HostFramebuffer& HostFramebuffer::operator=(HostFramebuffer&& other) noexcept {
    if (this != &other) {
        release();
        mFramebuffer = std::exchange(other.mFramebuffer, 0);
        mTexture = std::exchange(other.mTexture, 0);
        mWidth = std::exchange(other.mWidth, 0);
        mHeight = std::exchange(other.mHeight, 0);
    }
    return *this;
}

// The old objects are released first, so any failed call leaves this object empty.
bool HostFramebuffer::create(int width, int height, GLenum internalFormat, std::string& error) {
    release();
    if (width <= 0 || height <= 0) {
        error = "host framebuffer: size must be positive";
        return false;
    }
    if (internalFormat != GL_RGBA8 && internalFormat != GL_RGBA32F) {
        error = "host framebuffer: format must be GL_RGBA8 or GL_RGBA32F";
        return false;
    }
    BindingGuard guard;
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    setSamplingParameters();
    // Allocates storage only, with null data. The pixel type is picked to match the format.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA,
                 internalFormat == GL_RGBA32F ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
    // Checked while this framebuffer is still bound; the guard rebinds the previous draw
    // framebuffer afterwards.
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    mWidth = width;
    mHeight = height;
    const std::string glError = takeGlErrorText();
    if (status != GL_FRAMEBUFFER_COMPLETE || !glError.empty()) {
        // The status in hex. When only a GL error occurred, it shows 0x8CD5, which is
        // GL_FRAMEBUFFER_COMPLETE.
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%04X", status);
        error =
            std::string("host framebuffer incomplete (status ") + buf + ")" + (glError.empty() ? "" : ", " + glError);
        release();
        return false;
    }
    return true;
}

// glClearBufferfv takes the colour as an argument, so the context's clear colour is neither used
// nor changed. Nothing happens before a successful create.
void HostFramebuffer::clear(float r, float g, float b, float a) {
    if (mFramebuffer == 0) return;
    BindingGuard guard;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
    const GLfloat colour[4] = {r, g, b, a};
    glClearBufferfv(GL_COLOR, 0, colour);
}

// The size goes in twice, with the texture name. After release every field is 0.
ffgl::FFGLTextureStruct HostFramebuffer::textureRecord() const {
    const auto w = static_cast<std::uint32_t>(mWidth), h = static_cast<std::uint32_t>(mHeight);
    return ffgl::FFGLTextureStruct{w, h, w, h, mTexture};
}

// Before create, or after release, the size is 0, so this returns an empty Image without touching
// GL.
Image HostFramebuffer::readRgba8() const { return readFramebufferRgba8(mFramebuffer, 0, 0, mWidth, mHeight); }

FloatImage HostFramebuffer::readRgba32f() const { return readFramebufferRgba32f(mFramebuffer, 0, 0, mWidth, mHeight); }

void HostFramebuffer::release() {
    if (mFramebuffer != 0) glDeleteFramebuffers(1, &mFramebuffer);
    if (mTexture != 0) glDeleteTextures(1, &mTexture);
    mFramebuffer = 0;
    mTexture = 0;
    mWidth = 0;
    mHeight = 0;
}

// ---- readback ----

Image readFramebufferRgba8(GLuint framebuffer, int x, int y, int width, int height) {
    // A non-positive size returns an empty image before any GL call.
    if (width <= 0 || height <= 0) return Image();
    std::vector<std::uint8_t> rows(rgbaCount(width, height));
    readPixelsInto(framebuffer, x, y, width, height, GL_UNSIGNED_BYTE, rows.data());
    // The buffer arrives bottom row first, and fromBottomFirstRows puts the rows back in the
    // host's order.
    return fromBottomFirstRows(width, height, rows.data());
}

FloatImage readFramebufferRgba32f(GLuint framebuffer, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return FloatImage();
    std::vector<float> rows(rgbaCount(width, height));

    readPixelsInto(framebuffer, x, y, width, height, GL_FLOAT, rows.data());
    return floatFromBottomFirstRows(width, height, rows.data());
}

// Wraps the texture in a temporary framebuffer so it can be read like any other. The previous
// binding is restored right after attaching, and the read binds the temporary framebuffer again
// under its own guard.
FloatImage readTextureRgba32f(GLuint texture, int x, int y, int width, int height) {
    GLuint framebuffer = 0;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    FloatImage image = readFramebufferRgba32f(framebuffer, x, y, width, height);
    glDeleteFramebuffers(1, &framebuffer);
    return image;
}

}  // namespace ffglhost
