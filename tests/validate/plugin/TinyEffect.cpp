// A tiny FFGL 2.1 effect for the validator's tests: it copies its input scaled by a gain, or
// inverted, with everything a careful plugin does (checks its input, neutralises and restores the
// host's state, frees what it makes). Built once as it is and once per variant: TINY_EFFECT_FAULT
// names the one thing a copy does differently. Most are faults, each the kind of mistake one check
// is there to find; the others are plugins that differ as real plugins legitimately do (a source,
// no set-time, resetting the GL state to the defaults as the contract allows, slow) or fail in ways
// the report must name (a shader that does not compile, an exception).
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Exports plugMain and SetLogCallback from the DLL, so the host can look them up by name.
#define TINY_EFFECT_EXPORT __declspec(dllexport)
#else
#include <EGL/egl.h>
#include <time.h>
// Default visibility keeps the two entry points exported even when the build hides every other
// symbol.
#define TINY_EFFECT_EXPORT __attribute__((visibility("default")))
#endif
#include <glad/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "ffgl/FfglAbi.h"

namespace {

// One enumerator per variant. TINY_EFFECT_FAULT must name one of them. Every branch below is
// compiled in each build, but only the branches its kFault selects ever run.
enum class Fault {
    None,
    LeavesBlendOn,                   // enables blending for its pass and never disables it
    LeaksTexturePerFrame,            // makes a scratch texture every frame and never deletes it
    CrashesOnNullInput,              // reads the first input without looking whether there is one
    IgnoresViewportOrigin,           // draws at (0, 0) with its instance size, wherever the host's viewport is
    DefaultOutsideRange,             // reports a default above the top of its range
    SharesSettingsBetweenInstances,  // keeps its settings in one place for every instance
    LeaksMemoryPerInstance,          // allocates a working buffer per instance and never frees it
    // Legitimately different:
    ResetsStateToDefaults,  // takes the host's state as the contract promises it and puts the defaults back
    Source,                 // a source: no input, draws a gradient
    NoSetTime,              // does not declare set-time
    StallsAtAnHour,         // the frame after set-time 3600 takes 3 s
    KeepsWhatItIsSent,      // stores every parameter value as sent: NaN, out of range, past the options
    // Failing in a way the report must name in the plugin's own words:
    ShaderDoesNotCompile,  // its fragment shader has a syntax error; it logs the compiler's message
    ThrowsOnNaN,           // a NaN parameter value makes it throw std::length_error out of plugMain, leaving
                           // its process-wide state half changed: it makes no instance after that
};
// Fault::TINY_EFFECT_FAULT only compiles when the macro names an enumerator, so a misspelt variant
// fails the build.
constexpr Fault kFault = Fault::TINY_EFFECT_FAULT;

// Parameter indices as the host numbers them. kParameterCount bounds every index test below.
constexpr std::uint32_t kGain = 0, kMode = 1, kParameterCount = 2;
// 1.5 lies above the 0..1 range that kGetRange reports for Gain, which is the DefaultOutsideRange
// fault. Every other build reports 0.75.
constexpr float kGainDefault = kFault == Fault::DefaultOutsideRange ? 1.5f : 0.75f;
// Option labels indexed by element number. The element values are the same numbers as floats: 0
// for Copy, 1 for Invert.
const char* const kModeLabels[] = {"Copy", "Invert"};

// Writes the pointer member first, as null, so no byte of m is left unset by the narrower 32-bit
// write that follows.
ffgl::FFMixed fromU32(std::uint32_t value) {
    ffgl::FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}
// The host receives the static info structs and parameter names through a non-const pointer
// member.
ffgl::FFMixed fromPointer(const void* pointer) {
    ffgl::FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}
// A float travels as its bit pattern in the 32-bit member. memcpy moves the bits without
// converting them, so NaN and infinities arrive unchanged.
ffgl::FFMixed fromFloat(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return fromU32(bits);
}
// Undoes fromFloat for values coming from the host, so a NaN sent stays a NaN here.
float toFloat(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// The two replies, built once from the ABI's success and failure codes.
const ffgl::FFMixed kFailed = fromU32(ffgl::kFail);
const ffgl::FFMixed kSucceeded = fromU32(ffgl::kSuccess);

// After setParameter, gain lies in 0..1 and mode is 0 (copy) or 1 (invert). KeepsWhatItIsSent
// stores any value instead.
struct Settings {
    float gain = kGainDefault;
    float mode = 0.0f;
};
// The single store that every instance reads and writes in the SharesSettingsBetweenInstances
// build.
Settings gSharedSettings;

// Made with new by instantiate and deleted on kDeinstantiateGL. viewport comes from instantiate
// and kResize, and hostSeconds from kSetTime.
struct Instance {
    ffgl::FFGLViewportStruct viewport{};
    Settings ownSettings;
    GLuint program = 0, vertexArray = 0;
    double hostSeconds = 0.0;
    // Every read and write of a parameter goes through here, so the sharing fault changes all of
    // them at once.
    Settings& settings() { return kFault == Fault::SharesSettingsBetweenInstances ? gSharedSettings : ownSettings; }
};
// plugMain treats an ID as an instance only when it is in this set. Any other pointer is never
// dereferenced as an Instance.
std::set<Instance*> gInstances;

// Becomes true once GL entry points have been loaded, on the first instantiate that manages it.
bool gLoaded = false;
// Once set, every later instantiate in this process is refused.
bool gHalfChanged = false;  // ThrowsOnNaN after its exception
// The host's logging callback. It stays null until SetLogCallback is called, and it is used only
// for the shader compiler's message.
ffgl::LogCallbackFunc gLog = nullptr;
// Where LeaksMemoryPerInstance keeps only the latest of its buffers (volatile: the compiler must not
// drop an allocation that is never read).
unsigned char* volatile gLostBuffer = nullptr;

// uv * pictureScale maps the triangle's 0..1 coordinates onto the used part of a texture that may
// be larger than the picture. For example, a 30-pixel-wide picture in a 32-wide texture gives
// 0.9375. The colour is c.a - c.rgb when inverted, then every channel is multiplied by gain.
const char* const kCopyFragment =
    "#version 410 core\n"
    "uniform sampler2D source;\n"
    "uniform vec2 pictureScale;\n"
    "uniform float gain;\n"
    "uniform float invert;\n"
    "in vec2 uv;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec4 c = texture(source, uv * pictureScale);\n"
    "  c.rgb = mix(c.rgb, c.a - c.rgb, invert);\n"
    "  colour = c * gain;\n"
    "}\n";
// The source's shader has no sampler or picture scale, so processSource sets only gain and invert.
// Its colour comes from uv alone.
const char* const kGradientFragment =
    "#version 410 core\n"
    "uniform float gain;\n"
    "uniform float invert;\n"
    "in vec2 uv;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec3 c = vec3(uv, 0.5);\n"
    "  colour = vec4(mix(c, 1.0 - c, invert) * gain, 1.0);\n"
    "}\n";
// This text cannot compile, so the driver's error log reaches stdout and the host's log.
const char* const kBrokenFragment =
    "#version 410 core\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  colour = vec4(1.0) +* undeclaredThing;\n"
    "}\n";

// Compile status is not checked here; createProgram checks only the fragment shader's.
GLuint compile(GLenum type, const char* text) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The compiler's message goes both to stdout and to the host's callback, which the report shows as
// "(output)" and "(log)". The result depends on the link alone. The vertex array is made even on
// failure, so release always has both names to delete.
bool createProgram(Instance& instance) {
    // A full-screen triangle with no vertex buffer. Vertex IDs 0, 1 and 2 give p = (0,0), (2,0)
    // and (0,2), so clip space -1..1 is covered and the parts past it are clipped away.
    const GLuint vertex = compile(GL_VERTEX_SHADER,
                                  "#version 410 core\n"
                                  "out vec2 uv;\n"
                                  "void main() {\n"
                                  "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                                  "  uv = p;\n"
                                  "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                                  "}\n");
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFault == Fault::ShaderDoesNotCompile ? kBrokenFragment
                                                        : kFault == Fault::Source             ? kGradientFragment
                                                                                              : kCopyFragment);
    GLint compiled = GL_FALSE;
    glGetShaderiv(fragment, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // Zeroed, so the text stays terminated even if the driver writes no log.
        char log[1024] = {};
        glGetShaderInfoLog(fragment, sizeof log, nullptr, log);
        const std::string message = std::string("Fragment Shader error: ") + log;
        std::printf("%s\n", message.c_str());
        if (gLog != nullptr) gLog(message.c_str());
    }
    instance.program = glCreateProgram();
    glAttachShader(instance.program, vertex);
    glAttachShader(instance.program, fragment);
    glLinkProgram(instance.program);
    // Deleting attached shaders only flags them; GL frees them along with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(instance.program, GL_LINK_STATUS, &linked);
    // A core-profile draw needs a vertex array bound, even an empty one like this.
    glGenVertexArrays(1, &instance.vertexArray);
    return linked == GL_TRUE;
}

// Used on kDeinstantiateGL and when building the program fails.
void release(Instance& instance) {
    glDeleteProgram(instance.program);
    glDeleteVertexArrays(1, &instance.vertexArray);
}

// What the pass changes or must have at its default, read on entry and put back on return.
class SavedState {
public:
    // Blend enable and colour mask are saved and restored per draw buffer, for indices 0 to 7.
    static constexpr GLuint kDrawBuffers = 8;
    // Makes unit 0 active before reading the 2D binding, so the texture saved is unit 0's, the
    // only unit the pass uses. The entry unit is kept in mActiveTexture.
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &mProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mVertexArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mActiveTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &mTexture);
        glGetIntegerv(GL_SAMPLER_BINDING, &mSampler);
        glGetIntegerv(GL_VIEWPORT, mViewport.data());
        // Only the first of the two values read is put back, for both faces.
        glGetIntegerv(GL_POLYGON_MODE, mPolygonMode.data());
        for (GLuint i = 0; i < kDrawBuffers; ++i) {
            mBlend[i] = glIsEnabledi(GL_BLEND, i);
            glGetBooleani_v(GL_COLOR_WRITEMASK, i, mColourMask[i].data());
        }
        for (std::size_t i = 0; i < kSwitches.size(); ++i) mSwitches[i] = glIsEnabled(kSwitches[i]);
    }
    // Puts in place what the draw needs: no sampler on unit 0, no blending, every colour channel
    // written, filled polygons and every switch off. The viewport is left alone, so the pass draws
    // into the host's viewport.
    void neutralise() const {
        glBindSampler(0, 0);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (GLenum capability : kSwitches) glDisable(capability);
    }
    // Rebinds the texture while unit 0 is still active, then makes the entry unit active again.
    // Swapping these two steps would rebind the texture on the wrong unit.
    void restore() const {
        glUseProgram(static_cast<GLuint>(mProgram));
        glBindVertexArray(static_cast<GLuint>(mVertexArray));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mTexture));
        glBindSampler(0, static_cast<GLuint>(mSampler));
        glActiveTexture(static_cast<GLenum>(mActiveTexture));
        glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(mPolygonMode[0]));
        for (GLuint i = 0; i < kDrawBuffers; ++i) {
            // The fault build enables blending on every draw buffer whatever it was. Otherwise
            // only buffers that were enabled are enabled again, because neutralise left all of
            // them off.
            if (kFault == Fault::LeavesBlendOn) {
                glEnablei(GL_BLEND, i);
            } else if (mBlend[i] == GL_TRUE) {
                glEnablei(GL_BLEND, i);
            }
            glColorMaski(i, mColourMask[i][0], mColourMask[i][1], mColourMask[i][2], mColourMask[i][3]);
        }
        // neutralise turned every switch off, so only those that were on at entry need turning
        // back on.
        for (std::size_t i = 0; i < kSwitches.size(); ++i) {
            if (mSwitches[i] == GL_TRUE) glEnable(kSwitches[i]);
        }
    }

private:
    // The capabilities switched off for the pass and turned back on afterwards if they were on.
    static constexpr std::array<GLenum, 8> kSwitches = {GL_SCISSOR_TEST,     GL_CULL_FACE,          GL_DEPTH_TEST,
                                                        GL_STENCIL_TEST,     GL_RASTERIZER_DISCARD, GL_COLOR_LOGIC_OP,
                                                        GL_FRAMEBUFFER_SRGB, GL_PRIMITIVE_RESTART};
    GLint mProgram = 0, mVertexArray = 0, mActiveTexture = 0, mTexture = 0, mSampler = 0;
    std::array<GLint, 4> mViewport{};
    std::array<GLint, 2> mPolygonMode{};
    std::array<GLboolean, kDrawBuffers> mBlend{};
    std::array<std::array<GLboolean, 4>, kDrawBuffers> mColourMask{};
    std::array<GLboolean, kSwitches.size()> mSwitches{};
};

// Whether `name` is a 2D texture: binding a name made for another target is an error, taken back
// here so that it never reaches the host.
bool is2DTexture(GLuint name) {
    // Clears pending errors first, so the glGetError after the bind reports the bind alone. An
    // earlier error would otherwise make a good texture look like one made for another target.
    if (name == 0 || glIsTexture(name) != GL_TRUE) return false;
    while (glGetError() != GL_NO_ERROR) {}
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    const bool bound = glGetError() == GL_NO_ERROR;
    // The previous binding is put back whether or not the test bind worked.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return bound;
}

[[maybe_unused]] void pause3Seconds() {
#ifdef _WIN32
    Sleep(3000);
#else
    timespec rest{3, 0};
    // An interrupted nanosleep writes the time still left into rest, so the loop sleeps only that
    // remainder and the pause totals 3 s.
    while (nanosleep(&rest, &rest) != 0) {}
#endif
}

// The legitimately lazy way: the state on entry is taken to be the defaults the contract promises,
// and the defaults are put back on return.
[[maybe_unused]] bool processTakingDefaults(Instance& instance, const ffgl::FFGLTextureStruct& input) {
    // No SavedState here, so nothing from entry is recorded. Unit 0 is made active and stays
    // active on return.
    const Settings& settings = instance.settings();
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(instance.program);
    glUniform1i(glGetUniformLocation(instance.program, "source"), 0);
    glUniform2f(glGetUniformLocation(instance.program, "pictureScale"),
                static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    glUniform1f(glGetUniformLocation(instance.program, "gain"), settings.gain);
    glUniform1f(glGetUniformLocation(instance.program, "invert"), settings.mode);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glBindVertexArray(instance.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Puts back default bindings of 0 rather than whatever the host had bound at entry.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    return true;
}

// A source has no input to check, so none of the input tests or input faults apply. It still saves
// and neutralises the state like the careful path.
[[maybe_unused]] bool processSource(Instance& instance) {
    const SavedState saved;
    saved.neutralise();
    const Settings& settings = instance.settings();
    glUseProgram(instance.program);
    glUniform1f(glGetUniformLocation(instance.program, "gain"), settings.gain);
    glUniform1f(glGetUniformLocation(instance.program, "invert"), settings.mode);
    glBindVertexArray(instance.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    saved.restore();
    return true;
}

bool process(Instance& instance, const ffgl::ProcessOpenGLStruct& frame) {
    if (kFault == Fault::Source) return processSource(instance);
    // Only a set-time of exactly 3600.0 triggers the stall. Resetting hostSeconds to 0 makes it
    // stall once per such set-time, not on every later frame.
    if (kFault == Fault::StallsAtAnHour && instance.hostSeconds == 3600.0) {
        instance.hostSeconds = 0.0;
        pause3Seconds();
    }
    const ffgl::FFGLTextureStruct* input = nullptr;
    if (kFault == Fault::CrashesOnNullInput) {
        // CrashesOnNullInput reads the first input without checking the count or any pointer.
        input = frame.inputTextures[0];
        if (input->Handle == 0) return false;
    } else {
        // With no usable input the frame fails and nothing is drawn.
        if (frame.numInputTextures < 1 || frame.inputTextures == nullptr || frame.inputTextures[0] == nullptr)
            return false;
        input = frame.inputTextures[0];
    }
    // Refuses zero sizes, a picture larger than its texture (Width 32 in HardwareWidth 16, say)
    // and a handle that is not a 2D texture.
    if (input->Width == 0 || input->Height == 0 || input->HardwareWidth < input->Width ||
        input->HardwareHeight < input->Height || !is2DTexture(input->Handle))
        return false;
    // Runs before SavedState, so this variant neither records nor restores anything.
    if (kFault == Fault::ResetsStateToDefaults) return processTakingDefaults(instance, *input);
    const SavedState saved;
    saved.neutralise();
    // Draws at (0, 0) with the instance's size, dropping the host's origin. restore puts the
    // host's viewport back afterwards.
    if (kFault == Fault::IgnoresViewportOrigin)
        glViewport(0, 0, static_cast<GLsizei>(instance.viewport.width), static_cast<GLsizei>(instance.viewport.height));
    // The scratch name is bound and then dropped, so one texture is lost per frame. The input bind
    // below replaces it.
    if (kFault == Fault::LeaksTexturePerFrame) {
        GLuint scratch = 0;
        glGenTextures(1, &scratch);
        glBindTexture(GL_TEXTURE_2D, scratch);
    }
    const Settings& settings = instance.settings();
    glUseProgram(instance.program);
    // The sampler reads unit 0, which the SavedState constructor made active.
    glUniform1i(glGetUniformLocation(instance.program, "source"), 0);
    glUniform2f(glGetUniformLocation(instance.program, "pictureScale"),
                static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
                static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight));
    glUniform1f(glGetUniformLocation(instance.program, "gain"), settings.gain);
    glUniform1f(glGetUniformLocation(instance.program, "invert"), settings.mode);
    glBindTexture(GL_TEXTURE_2D, input->Handle);
    glBindVertexArray(instance.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    saved.restore();
    return true;
}

// Values arrive as float bit patterns. Non-finite values and unknown indices fail. Gain is clamped
// to 0..1, so -10 gives 0 and 1e30 gives 1. Mode becomes 1 for 0.5 up to just under 1.5 and 0
// otherwise, so 0.5 gives 1 and 2 gives 0.
bool setParameter(Instance& instance, const ffgl::SetParameterStruct& request) {
    const float value = toFloat(request.NewParameterValue.UIntValue);
    // The flag is set before throwing, so every later instantiate in this process fails.
    if (kFault == Fault::ThrowsOnNaN && std::isnan(value)) {
        gHalfChanged = true;
        throw std::length_error("a particle count that is no number");
    }
    // Stores the raw value for either parameter, NaN, infinities and values past the range
    // included.
    if (kFault == Fault::KeepsWhatItIsSent && request.ParameterNumber < kParameterCount) {
        (request.ParameterNumber == kGain ? instance.settings().gain : instance.settings().mode) = value;
        return true;
    }
    if (!std::isfinite(value)) return false;
    Settings& settings = instance.settings();
    if (request.ParameterNumber == kGain) {
        settings.gain = std::fmin(std::fmax(value, 0.0f), 1.0f);
    } else if (request.ParameterNumber == kMode) {
        settings.mode = value >= 0.5f && value < 1.5f ? 1.0f : 0.0f;
    } else {
        return false;
    }
    return true;
}

// Reached only with an instance that is registered in gInstances.
ffgl::FFMixed instanceCall(std::uint32_t code, ffgl::FFMixed input, Instance& instance) {
    switch (code) {
        case ffgl::fn::kProcessOpenGL:
            if (input.PointerValue == nullptr) return kFailed;
            return process(instance, *static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue)) ? kSucceeded
                                                                                                         : kFailed;
        case ffgl::fn::kDeinstantiateGL:
            // The instance leaves the set before it is deleted, so a later call with the same
            // pointer takes the global path.
            release(instance);
            gInstances.erase(&instance);
            delete &instance;
            return kSucceeded;
        case ffgl::fn::kSetParameter:
            if (input.PointerValue == nullptr) return kFailed;
            return setParameter(instance, *static_cast<const ffgl::SetParameterStruct*>(input.PointerValue))
                       ? kSucceeded
                       : kFailed;
        // The parameter index comes in UIntValue, not as a pointer.
        case ffgl::fn::kGetParameter:
            if (input.UIntValue == kGain) return fromFloat(instance.settings().gain);
            if (input.UIntValue == kMode) return fromFloat(instance.settings().mode);
            return kFailed;
        case ffgl::fn::kResize:
            if (input.PointerValue == nullptr) return kFailed;
            instance.viewport = *static_cast<const ffgl::FFGLViewportStruct*>(input.PointerValue);
            return kSucceeded;
        // The time arrives by pointer as a double. A non-finite time fails and the previous time
        // is kept.
        case ffgl::fn::kSetTime: {
            if (input.PointerValue == nullptr) return kFailed;
            double seconds = 0.0;
            std::memcpy(&seconds, input.PointerValue, sizeof seconds);
            if (!std::isfinite(seconds)) return kFailed;
            instance.hostSeconds = seconds;
            return kSucceeded;
        }
        // Accepted and ignored.
        case ffgl::fn::kSetBeatInfo:
        case ffgl::fn::kSetHostInfo:
        case ffgl::fn::kConnect:
        case ffgl::fn::kDisconnect:
            return kSucceeded;
        default:
            return kFailed;
    }
}

// The GL entry points of the host's current context.
GLADapiproc glEntryPoint(const char* name) {
#ifdef _WIN32
    // wglGetProcAddress knows the functions after GL 1.1 only; those come from opengl32 itself.
    const PROC proc = wglGetProcAddress(name);
    // The code treats the values 1, 2, 3 and -1 like null and falls back to opengl32.
    const auto value = reinterpret_cast<std::intptr_t>(proc);
    if (proc != nullptr && value != 1 && value != 2 && value != 3 && value != -1)
        return reinterpret_cast<GLADapiproc>(proc);
    // Loaded once; the static keeps the handle for every later lookup.
    static const HMODULE openGl = LoadLibraryW(L"opengl32.dll");
    return openGl != nullptr ? reinterpret_cast<GLADapiproc>(GetProcAddress(openGl, name)) : nullptr;
#else
    // Looks the name up through EGL.
    return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name));
#endif
}

// input points to the host's viewport. GL is loaded on the first instantiate, when the host's
// context is current. A load reported as failed still counts if glGetString was found.
ffgl::FFMixed instantiate(ffgl::FFMixed input) {
    if (input.PointerValue == nullptr) return kFailed;
    if (!gLoaded) gLoaded = gladLoadGL(glEntryPoint) != 0 || glGetString != nullptr;
    if (!gLoaded || gHalfChanged) return kFailed;
    if (kFault == Fault::LeaksMemoryPerInstance) {
        // 2 MiB per instance, filled with 1s so its pages are resident. Each instantiate
        // overwrites the previous pointer, losing one buffer per instance.
        constexpr std::size_t kBufferBytes = 2 * 1024 * 1024;
        gLostBuffer = static_cast<unsigned char*>(std::malloc(kBufferBytes));
        if (gLostBuffer != nullptr) std::memset(gLostBuffer, 1, kBufferBytes);  // touched, so it is resident
    }
    auto* instance = new Instance;
    instance->viewport = *static_cast<const ffgl::FFGLViewportStruct*>(input.PointerValue);
    // The host's program and vertex array bindings are read here and put back after the build, so
    // instantiating leaves them as they were.
    GLint program = 0, vertexArray = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    const bool made = createProgram(*instance);
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    // release deletes the program and vertex array before the Instance itself goes.
    if (!made) {
        release(*instance);
        delete instance;
        return kFailed;
    }
    // Registered only once complete; before this, plugMain would not treat the pointer as an
    // instance.
    gInstances.insert(instance);
    return fromPointer(instance);
}

ffgl::FFMixed globalCall(std::uint32_t code, ffgl::FFMixed input) {
    // API version 2.1, a four-character ID, the name, and the type: a source in the Source build,
    // an effect otherwise.
    static const ffgl::PluginInfoStruct info = {
        2, 1, {'T', 'n', 'y', 'E'}, "Tiny Effect", kFault == Fault::Source ? ffgl::kTypeSource : ffgl::kTypeEffect};
    static const ffgl::PluginExtendedInfoStruct extended = {1, 0, "A copy with a gain", "validator test", 0, nullptr};
    // Fixed 16-byte arrays, returned by pointer for each valid index.
    static const char kNames[kParameterCount][16] = {"Gain", "Mode"};
    switch (code) {
        case ffgl::fn::kGetInfo:
            return fromPointer(&info);
        case ffgl::fn::kGetExtendedInfo:
            return fromPointer(&extended);
        case ffgl::fn::kInitialiseV2:
        case ffgl::fn::kDeinitialise:
            return kSucceeded;
        case ffgl::fn::kGetNumParameters:
            return fromU32(kParameterCount);
        case ffgl::fn::kGetParameterName:
            return input.UIntValue < kParameterCount ? fromPointer(kNames[input.UIntValue]) : kFailed;
        case ffgl::fn::kGetParameterType:
            if (input.UIntValue == kGain) return fromU32(ffgl::ptype::kStandard);
            return input.UIntValue == kMode ? fromU32(ffgl::ptype::kOption) : kFailed;
        case ffgl::fn::kGetParameterDefault:
            if (input.UIntValue == kGain) return fromFloat(kGainDefault);
            return input.UIntValue == kMode ? fromFloat(0.0f) : kFailed;
        // Both parameters report the range 0..1, which Mode's option values 0 and 1 fit.
        case ffgl::fn::kGetRange: {
            auto* request = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
            if (request == nullptr || request->parameterNumber >= kParameterCount) return kFailed;
            request->range = {0.0f, 1.0f};
            return kSucceeded;
        }
        case ffgl::fn::kGetNumParameterElements:
            // Only Mode has elements: two of them.
            return input.UIntValue == kMode ? fromU32(2) : kFailed;
        case ffgl::fn::kGetParameterElementName:
        // Both codes read the same request struct. The name is "Copy" or "Invert", and the value
        // is the element number, 0 or 1.
        case ffgl::fn::kGetParameterElementValue: {
            const auto* request = static_cast<const ffgl::GetParameterElementNameStruct*>(input.PointerValue);
            if (request == nullptr || request->ParameterNumber != kMode || request->ElementNumber > 1) return kFailed;
            if (code == ffgl::fn::kGetParameterElementName) return fromPointer(kModeLabels[request->ElementNumber]);
            return fromFloat(static_cast<float>(request->ElementNumber));
        }
        // Set-time is declared except in the NoSetTime build. Minimum and maximum input frames are
        // 1 for the effect and 0 for the source, and every other capability is false.
        case ffgl::fn::kGetPluginCaps:
            switch (input.UIntValue) {
                case ffgl::cap::kSetTime:
                    return fromU32(kFault == Fault::NoSetTime ? ffgl::kFalse : ffgl::kTrue);
                case ffgl::cap::kMinInputFrames:
                case ffgl::cap::kMaxInputFrames:
                    return fromU32(kFault == Fault::Source ? 0 : 1);
                default:
                    return fromU32(ffgl::kFalse);
            }
        case ffgl::fn::kInstantiateGL:
            return instantiate(input);
        default:
            return kFailed;
    }
}

}  // namespace

extern "C" TINY_EFFECT_EXPORT ffgl::FFMixed plugMain(std::uint32_t code, ffgl::FFMixed input,
                                                     ffgl::FFInstanceID instanceId) {
    auto* instance = static_cast<Instance*>(instanceId);
    // A registered instance gets the instance calls.
    if (instance != nullptr && gInstances.count(instance) != 0) return instanceCall(code, input, *instance);
    // A non-null ID that is not registered is refused, except for kInitialiseV2 and kDeinitialise.
    // Those two, and every call with a null ID, go to the global calls.
    if (instance != nullptr && code != ffgl::fn::kInitialiseV2 && code != ffgl::fn::kDeinitialise) return kFailed;
    return globalCall(code, input);
}

// Stores the host's callback, read when the fragment shader fails to compile. Passing null stops
// the logging.
extern "C" TINY_EFFECT_EXPORT void SetLogCallback(ffgl::LogCallbackFunc callback) { gLog = callback; }
