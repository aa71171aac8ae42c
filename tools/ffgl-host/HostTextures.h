// The GL objects a host owns around a plugin call: the input texture it hands over and the
// framebuffer the plugin draws into, plus reading results back. All of them need the owning GL
// context current; none of them leaves a binding changed.
#pragma once

#include <glad/gl.h>

#include <array>
#include <string>

#include "ffgl/FfglAbi.h"
#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// Premultiplied opaque magenta: the colour of input padding and of the host framebuffer before a
// plugin draws, chosen because no plausible effect output is that colour.
constexpr std::array<std::uint8_t, 4> kLoudColour = {255, 0, 255, 255};

// An RGBA8 GL_TEXTURE_2D holding a picture, with optional padding: the hardware size is the picture
// size plus `padding` texels to the right and on top (GL orientation), filled with kLoudColour so a
// plugin that samples outside [0, width/hardwareWidth] shows it. Linear filtering, clamp to edge,
// no mipmaps. The storage is reused while the hardware size stays the same, so uploading a new
// frame each frame creates no GL objects.
class InputTexture {
public:
    InputTexture() = default;
    ~InputTexture();  // releases if still owned and a context is current
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;
    InputTexture(InputTexture&& other) noexcept;
    InputTexture& operator=(InputTexture&& other) noexcept;

    // `picture` is premultiplied, top row first; it lands with its bottom row at texel row 0.
    // Returns false (with `error`) for an empty picture, a negative padding or a GL error.
    bool upload(const Image& picture, int padding, std::string& error);
    bool upload(const Image& picture, int paddingX, int paddingY, std::string& error);

    // The record a host puts in the process call; Handle is 0 before the first upload.
    const ffgl::FFGLTextureStruct& record() const { return mRecord; }
    GLuint handle() const { return mRecord.Handle; }

    // Deletes the texture now; afterwards the destructor makes no GL call.
    void release();

private:
    ffgl::FFGLTextureStruct mRecord{0, 0, 0, 0, 0};
};

// An offscreen colour target: a GL_TEXTURE_2D (RGBA8 or RGBA32F) attached to a framebuffer object,
// which is what the host passes as HostFBO.
class HostFramebuffer {
public:
    HostFramebuffer() = default;
    ~HostFramebuffer();  // releases if still owned and a context is current
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;
    HostFramebuffer(HostFramebuffer&& other) noexcept;
    HostFramebuffer& operator=(HostFramebuffer&& other) noexcept;

    // (Re)creates the target; `internalFormat` is GL_RGBA8 or GL_RGBA32F. False with `error` when the
    // size is not positive or the framebuffer is incomplete.
    bool create(int width, int height, GLenum internalFormat, std::string& error);
    bool create(int width, int height, std::string& error) { return create(width, height, GL_RGBA8, error); }

    // Fills the whole target with a premultiplied colour (0..1), e.g. kLoudColour before a plugin draws.
    void clear(float r, float g, float b, float a);

    GLuint framebuffer() const { return mFramebuffer; }
    GLuint colourTexture() const { return mTexture; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // The colour texture as an input record (hardware size = size), for chaining into another plugin.
    ffgl::FFGLTextureStruct textureRecord() const;

    Image readRgba8() const;
    FloatImage readRgba32f() const;

    void release();

private:
    GLuint mFramebuffer = 0;
    GLuint mTexture = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// Reads a rectangle (GL coordinates, bottom-left origin) of colour attachment 0 of `framebuffer`
// (0 = default framebuffer) as RGBA8 or float RGBA, returned top row first. Restores the read
// binding, read buffer and pack state it touches.
Image readFramebufferRgba8(GLuint framebuffer, int x, int y, int width, int height);
FloatImage readFramebufferRgba32f(GLuint framebuffer, int x, int y, int width, int height);
// The same rectangle of a 2D texture's level 0 as float RGBA, top row first, read through a
// framebuffer made for it and deleted again; the framebuffer binding is left as it was.
FloatImage readTextureRgba32f(GLuint texture, int x, int y, int width, int height);

}  // namespace ffglhost
