// A headless OpenGL context for the host: EGL on Mesa's surfaceless platform on Linux (no window
// system, no surface), WGL on a hidden window on Windows. One implementation file per platform
// (HostGlContextEgl.cpp, HostGlContextWgl.cpp), chosen by the build.
#pragma once

#include <memory>
#include <string>

namespace ffglhost {

// Owns one OpenGL 4.1 core context (the profile FFGL hosts provide; the driver may hand back a
// newer compatible version) and makes it current; everything is rendered into framebuffer objects,
// never to a visible surface. The first context in the process also loads the GL entry points.
// Window-system types stay out of this header because their headers pull in macros that clash with
// test frameworks and with our own names.
class HostGlContext {
public:
    // Throws std::runtime_error with a readable reason when no context can be made. Tests of how a
    // plugin copes with an older GL ask for another core version; the process's first context
    // decides which entry points the host side has.
    explicit HostGlContext(int major = 4, int minor = 1);
    ~HostGlContext();
    HostGlContext(const HostGlContext&) = delete;
    HostGlContext& operator=(const HostGlContext&) = delete;

    // Makes this context current on the calling thread; throws on failure.
    void makeCurrent();
    bool isCurrent() const;
    // Whether any GL context (this host's or another) is current on the calling thread.
    static bool anyCurrent();

    // GL_VERSION and GL_RENDERER as reported by the driver.
    std::string glVersion() const;
    std::string glRenderer() const;

private:
    struct Handles;
    std::unique_ptr<Handles> mHandles;
};

}  // namespace ffglhost
