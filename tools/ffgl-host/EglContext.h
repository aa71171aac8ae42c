// A headless OpenGL context: EGL on Mesa's surfaceless platform, no window system, no surface.
#pragma once

#include <memory>
#include <string>

namespace ffglhost {

// Owns one OpenGL 4.1 core context (the profile FFGL hosts provide; the driver may hand back a
// newer compatible version) and makes it current with no draw or read surface, so everything is
// rendered into framebuffer objects. The first context in the process also loads the GL entry points.
// EGL types stay out of this header because EGL's platform header can pull in window-system
// macros that clash with test frameworks.
class EglContext {
public:
    // Throws std::runtime_error with a readable reason when no context can be made. Tests of how a
    // plugin copes with an older GL ask for another core version; the process's first context
    // decides which entry points the host side has.
    explicit EglContext(int major = 4, int minor = 1);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Makes this context current on the calling thread; throws on failure.
    void makeCurrent();
    bool isCurrent() const;

    // GL_VERSION and GL_RENDERER as reported by the driver.
    std::string glVersion() const;
    std::string glRenderer() const;

private:
    struct Handles;
    std::unique_ptr<Handles> mHandles;
};

}  // namespace ffglhost
