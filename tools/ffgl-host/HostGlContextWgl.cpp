// The Windows side of HostGlContext: WGL on a window that is never shown. A core-profile context
// needs wglCreateContextAttribsARB, which WGL only hands out while some context is current, so a
// throw-away legacy context on a throw-away window is made first to fetch it.
#include "tools/ffgl-host/HostGlContext.h"

#include "tools/ffgl-host/WindowsApi.h"
// glad after windows.h: its APIENTRY matches the one windows.h declares.
#include <glad/gl.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "tools/ffgl-host/HostGlLoader.h"
#include "tools/ffgl-host/WindowsText.h"

namespace ffglhost {
namespace {

// From the WGL_ARB_create_context and WGL_ARB_create_context_profile extensions.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x00000001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t* const kWindowClassName = L"QivFfglHostHiddenGlWindow";

[[noreturn]] void fail(const std::string& what) {
    const DWORD code = GetLastError();
    throw std::runtime_error("WGL: " + what + " (" + windowsErrorText(code) + ")");
}

// The class of the hidden windows, registered once per process and kept until it ends. CS_OWNDC
// gives each window one device context that keeps its pixel format.
void registerWindowClassOnce() {
    static std::once_flag once;
    static DWORD failure = 0;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClassName;
        if (RegisterClassExW(&windowClass) == 0) failure = GetLastError();
    });
    if (failure != 0) {
        SetLastError(failure);
        fail("cannot register the hidden window class");
    }
}

// A window that is never shown, only there to carry a device context with a GL pixel format.
class HiddenWindow {
public:
    HiddenWindow() {
        registerWindowClassOnce();
        mWindow =
            CreateWindowExW(0, kWindowClassName, L"ffgl-host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                            0, 0, 64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (mWindow == nullptr) fail("cannot create the hidden window");
    }
    ~HiddenWindow() { DestroyWindow(mWindow); }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    HWND handle() const { return mWindow; }

private:
    HWND mWindow = nullptr;
};

// The window's device context, with an RGBA double-buffered OpenGL pixel format set on it.
class WindowDeviceContext {
public:
    explicit WindowDeviceContext(HWND window) : mWindow(window), mDc(GetDC(window)) {
        if (mDc == nullptr) fail("the hidden window has no device context");
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        format.cAlphaBits = 8;
        format.cDepthBits = 24;
        format.cStencilBits = 8;
        format.iLayerType = PFD_MAIN_PLANE;
        const int index = ChoosePixelFormat(mDc, &format);
        if (index == 0) fail("no OpenGL pixel format");
        if (!SetPixelFormat(mDc, index, &format)) fail("cannot set the OpenGL pixel format");
    }
    ~WindowDeviceContext() { ReleaseDC(mWindow, mDc); }
    WindowDeviceContext(const WindowDeviceContext&) = delete;
    WindowDeviceContext& operator=(const WindowDeviceContext&) = delete;

    HDC handle() const { return mDc; }

private:
    HWND mWindow;
    HDC mDc;
};

// A WGL rendering context; made not current before it is deleted.
class RenderingContext {
public:
    explicit RenderingContext(HGLRC context) : mContext(context) {}
    ~RenderingContext() {
        if (mContext == nullptr) return;
        if (wglGetCurrentContext() == mContext) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(mContext);
    }
    RenderingContext(const RenderingContext&) = delete;
    RenderingContext& operator=(const RenderingContext&) = delete;

    HGLRC handle() const { return mContext; }

private:
    HGLRC mContext;
};

// Fetches wglCreateContextAttribsARB through a legacy context that lives only for the look-up.
CreateContextAttribs findCreateContextAttribs() {
    HiddenWindow window;
    WindowDeviceContext dc(window.handle());
    RenderingContext legacy(wglCreateContext(dc.handle()));
    if (legacy.handle() == nullptr) fail("cannot create the legacy context that looks up the core one");
    if (!wglMakeCurrent(dc.handle(), legacy.handle())) fail("cannot make the legacy context current");
    const PROC found = wglGetProcAddress("wglCreateContextAttribsARB");
    wglMakeCurrent(nullptr, nullptr);
    if (found == nullptr) {
        throw std::runtime_error("WGL: the driver has no wglCreateContextAttribsARB, so no core profile");
    }
    return reinterpret_cast<CreateContextAttribs>(reinterpret_cast<void*>(found));
}

// The GL loader's look-up: wglGetProcAddress knows what lies beyond OpenGL 1.1 (some drivers answer
// 1, 2, 3 or -1 instead of null for a name they do not know); the 1.1 functions are exports of
// opengl32.dll itself.
GLADapiproc wglFunction(const char* name) {
    const PROC driverFunction = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(driverFunction);
    if (driverFunction != nullptr && value != 1 && value != 2 && value != 3 && value != -1) {
        return reinterpret_cast<GLADapiproc>(reinterpret_cast<void*>(driverFunction));
    }
    static const HMODULE opengl32 = GetModuleHandleW(L"opengl32.dll");
    if (opengl32 == nullptr) return nullptr;
    return reinterpret_cast<GLADapiproc>(reinterpret_cast<void*>(GetProcAddress(opengl32, name)));
}

}  // namespace

struct HostGlContext::Handles {
    HiddenWindow window;
    WindowDeviceContext dc{window.handle()};
    std::unique_ptr<RenderingContext> context;
};

HostGlContext::HostGlContext(int requestedMajor, int requestedMinor) {
    const CreateContextAttribs createContextAttribs = findCreateContextAttribs();
    auto handles = std::make_unique<Handles>();
    const int attributes[] = {kWglContextMajorVersion,
                              requestedMajor,
                              kWglContextMinorVersion,
                              requestedMinor,
                              kWglContextProfileMask,
                              kWglContextCoreProfileBit,
                              0};
    handles->context =
        std::make_unique<RenderingContext>(createContextAttribs(handles->dc.handle(), nullptr, attributes));
    if (handles->context->handle() == nullptr) {
        fail("cannot create an OpenGL " + std::to_string(requestedMajor) + "." + std::to_string(requestedMinor) +
             " core context");
    }
    mHandles = std::move(handles);
    makeCurrent();
    loadGlEntryPointsOnce(wglFunction, requestedMajor, requestedMinor);
}

HostGlContext::~HostGlContext() = default;

void HostGlContext::makeCurrent() {
    if (!wglMakeCurrent(mHandles->dc.handle(), mHandles->context->handle())) fail("wglMakeCurrent failed");
}

bool HostGlContext::isCurrent() const { return wglGetCurrentContext() == mHandles->context->handle(); }

bool HostGlContext::anyCurrent() { return wglGetCurrentContext() != nullptr; }

std::string HostGlContext::glVersion() const { return glString(GL_VERSION); }

std::string HostGlContext::glRenderer() const { return glString(GL_RENDERER); }

}  // namespace ffglhost
