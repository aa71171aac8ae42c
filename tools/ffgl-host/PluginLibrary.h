// One FFGL plugin module loaded into the host process, with a typed wrapper for each call a host
// makes through plugMain. The wrappers never trust the plugin: failed pointer answers come back as
// empty optionals, strings are read with the length limits the binary interface sets, and only the
// low 32 bits of integer and float answers are looked at.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ffgl/FfglAbi.h"
#include "tools/ffgl-host/LoadedModule.h"

namespace ffglhost {

// Copy of the extended-info record with the strings taken out (NULL reads as "").
struct ExtendedInfo {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::string description;
    std::string about;
};

class PluginLibrary {
public:
    // Loads `path` (see LoadedModule) and finds plugMain. Returns null and says why in `error` when
    // the file cannot be loaded or has no plugMain.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string& error);

    ~PluginLibrary();  // unloads it; every instance must be gone and deinitialise sent before
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return mPath; }

    // True when the module exports SetLogCallback (optional).
    // Passes `callback` (may be null) to SetLogCallback when exported; returns whether it was.
    bool setLogCallback(ffgl::LogCallbackFunc callback) const;

    // ---- raw access, for tests that send odd inputs ----
    ffgl::FFMixed call(std::uint32_t code, ffgl::FFMixed input, ffgl::FFInstanceID instance) const;
    // Integer in, low 32 bits of the answer out (the upper input half is zero).
    std::uint32_t callU32(std::uint32_t code, std::uint32_t input, ffgl::FFInstanceID instance) const;
    // Pointer in, low 32 bits of the answer out.
    std::uint32_t callWithPointer(std::uint32_t code, const void* input, ffgl::FFInstanceID instance) const;
    // True when a pointer answer means failure: NULL, FF_FAIL widened to a pointer, or any value
    // too small to be an address (a plugin answering a status code to a pointer query).
    static bool isFailurePointer(const void* pointer);

    // ---- global queries (no instance, no GL needed) ----
    std::optional<ffgl::PluginInfoStruct> getInfo() const;                       // code 0
    std::optional<ExtendedInfo> getExtendedInfo() const;                         // code 13
    bool initialise() const;                                                     // code 34
    bool deinitialise() const;                                                   // code 2
    std::uint32_t capability(std::uint32_t capabilityCode) const;                // code 10, raw answer
    std::uint32_t numParameters() const;                                         // code 4 (0 on failure)
    std::optional<std::string> parameterName(std::uint32_t index) const;         // code 5, at most 16 bytes
    std::optional<std::uint32_t> parameterType(std::uint32_t index) const;       // code 15
    std::optional<float> parameterDefault(std::uint32_t index) const;            // code 6, float types
    std::optional<std::string> parameterDefaultText(std::uint32_t index) const;  // code 6, text/file types
    std::optional<ffgl::RangeStruct> parameterRange(std::uint32_t index) const;  // code 41
    std::optional<std::uint32_t> parameterUsage(std::uint32_t index) const;      // code 32
    std::optional<std::string> parameterGroup(std::uint32_t index) const;        // code 50

    // Option elements; `instance` may be null (answered by the plugin's prototype).
    std::optional<std::uint32_t> numParameterElements(std::uint32_t index,
                                                      ffgl::FFInstanceID instance = nullptr) const;  // 31
    std::optional<std::string> parameterElementName(std::uint32_t index, std::uint32_t element,
                                                    ffgl::FFInstanceID instance = nullptr) const;  // 35
    std::optional<float> parameterElementValue(std::uint32_t index, std::uint32_t element,
                                               ffgl::FFInstanceID instance = nullptr) const;                 // 36
    std::optional<bool> parameterVisible(std::uint32_t index, ffgl::FFInstanceID instance = nullptr) const;  // 45

    // ---- instance life cycle (GL context current) ----
    // Code 18; null when the plugin fails (NULL or FF_FAIL as a pointer).
    ffgl::FFInstanceID instantiateGL(const ffgl::FFGLViewportStruct& viewport) const;
    bool deinstantiateGL(ffgl::FFInstanceID instance) const;                                   // 19
    bool processOpenGL(ffgl::FFInstanceID instance, ffgl::ProcessOpenGLStruct& frame) const;   // 17
    bool resize(ffgl::FFInstanceID instance, const ffgl::FFGLViewportStruct& viewport) const;  // 23

    // ---- instance calls that need no GL ----
    bool setTime(ffgl::FFInstanceID instance, double seconds) const;                                          // 20
    bool setBeatInfo(ffgl::FFInstanceID instance, float bpm, float barPhase) const;                           // 38
    bool connect(ffgl::FFInstanceID instance) const;                                                          // 21
    bool disconnect(ffgl::FFInstanceID instance) const;                                                       // 22
    bool setParameter(ffgl::FFInstanceID instance, std::uint32_t index, float value) const;                   // 8
    bool setParameterText(ffgl::FFInstanceID instance, std::uint32_t index, const std::string& text) const;   // 8
    std::optional<float> getParameter(ffgl::FFInstanceID instance, std::uint32_t index) const;                // 9
    std::optional<std::string> getParameterDisplay(ffgl::FFInstanceID instance, std::uint32_t index) const;   // 7
    std::optional<std::string> parameterDisplayName(std::uint32_t index, ffgl::FFInstanceID instance) const;  // 51
    // Code 46: number of pending events when asked with no buffer.
    std::optional<std::uint32_t> pendingParameterEvents(ffgl::FFInstanceID instance) const;

private:
    PluginLibrary(std::string path, std::unique_ptr<LoadedModule> module, ffgl::PlugMainFunc plugMain,
                  ffgl::SetLogCallbackFunc setLog);
    // Codes 50 and 51 copy into a host buffer through a get-string record.
    std::optional<std::string> getStringThroughRecord(std::uint32_t code, std::uint32_t index,
                                                      ffgl::FFInstanceID instance) const;

    std::string mPath;
    std::unique_ptr<LoadedModule> mModule;
    ffgl::PlugMainFunc mPlugMain = nullptr;
    ffgl::SetLogCallbackFunc mSetLogCallback = nullptr;
};

// Float <-> the 32-bit pattern carried in FFMixed.
std::uint32_t floatBits(float value);
float floatFromBits(std::uint32_t bits);

}  // namespace ffglhost
