#include "tools/ffgl-host/PluginLibrary.h"

#include <cstring>
#include <utility>
#include <vector>

namespace ffglhost {
namespace {

// Fixed-width name fields (parameter names in the 2.1 era, display values) are at most 16 bytes
// and carry a NUL only when shorter.
constexpr std::size_t kNameFieldBytes = 16;
// Room for display names and groups; plugins write at most size - 1 characters.
constexpr std::size_t kStringBufferBytes = 256;
// Upper bound when copying NUL-terminated strings a plugin owns, against a missing terminator.
constexpr std::size_t kMaxPluginString = 64 * 1024;
// Nothing is mapped this low on the platforms we run on; a "pointer" here is a status code.
constexpr std::uintptr_t kLowestAddress = 0x10000;

ffgl::FFMixed mixedFromU32(std::uint32_t value) {
    ffgl::FFMixed m;
    m.PointerValue = nullptr;  // zero all eight bytes so the upper half is defined
    m.UIntValue = value;
    return m;
}

ffgl::FFMixed mixedFromPointer(const void* pointer) {
    ffgl::FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}

std::string copyBounded(const char* text, std::size_t limit) { return std::string(text, strnlen(text, limit)); }

}  // namespace

std::uint32_t floatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatFromBits(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error) {
    std::string why;
    std::unique_ptr<LoadedModule> module = LoadedModule::load(path, why);
    if (module == nullptr) {
        error = "cannot load plugin " + path + ": " + why;
        return nullptr;
    }
    auto plugMain = reinterpret_cast<ffgl::PlugMainFunc>(module->symbol("plugMain"));
    if (plugMain == nullptr) {
        error = path + " is not an FFGL plugin: it exports no plugMain";
        return nullptr;
    }
    auto setLog = reinterpret_cast<ffgl::SetLogCallbackFunc>(module->symbol("SetLogCallback"));
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(path, std::move(module), plugMain, setLog));
}

PluginLibrary::PluginLibrary(std::string path, std::unique_ptr<LoadedModule> module, ffgl::PlugMainFunc plugMain,
                             ffgl::SetLogCallbackFunc setLog)
    : mPath(std::move(path)), mModule(std::move(module)), mPlugMain(plugMain), mSetLogCallback(setLog) {}

PluginLibrary::~PluginLibrary() = default;

bool PluginLibrary::setLogCallback(ffgl::LogCallbackFunc callback) const {
    if (mSetLogCallback == nullptr) return false;
    mSetLogCallback(callback);
    return true;
}

ffgl::FFMixed PluginLibrary::call(std::uint32_t code, ffgl::FFMixed input, ffgl::FFInstanceID instance) const {
    return mPlugMain(code, input, instance);
}

std::uint32_t PluginLibrary::callU32(std::uint32_t code, std::uint32_t input, ffgl::FFInstanceID instance) const {
    return call(code, mixedFromU32(input), instance).UIntValue;
}

std::uint32_t PluginLibrary::callWithPointer(std::uint32_t code, const void* input, ffgl::FFInstanceID instance) const {
    return call(code, mixedFromPointer(input), instance).UIntValue;
}

bool PluginLibrary::isFailurePointer(const void* pointer) {
    const auto value = reinterpret_cast<std::uintptr_t>(pointer);
    return value < kLowestAddress || value == ffgl::kFail;
}

// ---- global queries ----

std::optional<ffgl::PluginInfoStruct> PluginLibrary::getInfo() const {
    void* p = call(ffgl::fn::kGetInfo, mixedFromU32(0), nullptr).PointerValue;
    if (isFailurePointer(p)) return std::nullopt;
    ffgl::PluginInfoStruct info;
    std::memcpy(&info, p, sizeof info);
    return info;
}

std::optional<ExtendedInfo> PluginLibrary::getExtendedInfo() const {
    void* p = call(ffgl::fn::kGetExtendedInfo, mixedFromU32(0), nullptr).PointerValue;
    if (isFailurePointer(p)) return std::nullopt;
    ffgl::PluginExtendedInfoStruct raw;
    std::memcpy(&raw, p, sizeof raw);
    ExtendedInfo info;
    info.majorVersion = raw.PluginMajorVersion;
    info.minorVersion = raw.PluginMinorVersion;
    if (!isFailurePointer(raw.Description)) info.description = copyBounded(raw.Description, kMaxPluginString);
    if (!isFailurePointer(raw.About)) info.about = copyBounded(raw.About, kMaxPluginString);
    return info;
}

bool PluginLibrary::initialise() const { return callU32(ffgl::fn::kInitialiseV2, 0, nullptr) == ffgl::kSuccess; }

bool PluginLibrary::deinitialise() const { return callU32(ffgl::fn::kDeinitialise, 0, nullptr) == ffgl::kSuccess; }

std::uint32_t PluginLibrary::capability(std::uint32_t capabilityCode) const {
    return callU32(ffgl::fn::kGetPluginCaps, capabilityCode, nullptr);
}

std::uint32_t PluginLibrary::numParameters() const {
    const std::uint32_t n = callU32(ffgl::fn::kGetNumParameters, 0, nullptr);
    return n == ffgl::kFail ? 0 : n;
}

std::optional<std::string> PluginLibrary::parameterName(std::uint32_t index) const {
    void* p = call(ffgl::fn::kGetParameterName, mixedFromU32(index), nullptr).PointerValue;
    if (isFailurePointer(p)) return std::nullopt;
    return copyBounded(static_cast<const char*>(p), kNameFieldBytes);
}

std::optional<std::uint32_t> PluginLibrary::parameterType(std::uint32_t index) const {
    const std::uint32_t t = callU32(ffgl::fn::kGetParameterType, index, nullptr);
    if (t == ffgl::kFail) return std::nullopt;
    return t;
}

std::optional<float> PluginLibrary::parameterDefault(std::uint32_t index) const {
    // FF_FAIL's bit pattern is a NaN, never a meaningful default, so it can stand for failure.
    const std::uint32_t bits = callU32(ffgl::fn::kGetParameterDefault, index, nullptr);
    if (bits == ffgl::kFail) return std::nullopt;
    return floatFromBits(bits);
}

std::optional<std::string> PluginLibrary::parameterDefaultText(std::uint32_t index) const {
    void* p = call(ffgl::fn::kGetParameterDefault, mixedFromU32(index), nullptr).PointerValue;
    if (isFailurePointer(p)) return std::nullopt;
    return copyBounded(static_cast<const char*>(p), kMaxPluginString);
}

std::optional<ffgl::RangeStruct> PluginLibrary::parameterRange(std::uint32_t index) const {
    ffgl::GetRangeStruct request{index, {0.0f, 0.0f}};
    if (callWithPointer(ffgl::fn::kGetRange, &request, nullptr) != ffgl::kSuccess) return std::nullopt;
    return request.range;
}

std::optional<std::uint32_t> PluginLibrary::parameterUsage(std::uint32_t index) const {
    const std::uint32_t usage = callU32(ffgl::fn::kGetParameterUsage, index, nullptr);
    if (usage == ffgl::kFail) return std::nullopt;
    return usage;
}

std::optional<std::string> PluginLibrary::parameterGroup(std::uint32_t index) const {
    return getStringThroughRecord(ffgl::fn::kGetParamGroup, index, nullptr);
}

std::optional<std::uint32_t> PluginLibrary::numParameterElements(std::uint32_t index,
                                                                 ffgl::FFInstanceID instance) const {
    const std::uint32_t n = callU32(ffgl::fn::kGetNumParameterElements, index, instance);
    if (n == ffgl::kFail) return std::nullopt;
    return n;
}

std::optional<std::string> PluginLibrary::parameterElementName(std::uint32_t index, std::uint32_t element,
                                                               ffgl::FFInstanceID instance) const {
    ffgl::GetParameterElementNameStruct request{index, element};
    void* p = call(ffgl::fn::kGetParameterElementName, mixedFromPointer(&request), instance).PointerValue;
    if (isFailurePointer(p)) return std::nullopt;
    return copyBounded(static_cast<const char*>(p), kMaxPluginString);
}

std::optional<float> PluginLibrary::parameterElementValue(std::uint32_t index, std::uint32_t element,
                                                          ffgl::FFInstanceID instance) const {
    ffgl::GetParameterElementValueStruct request{index, element};
    const std::uint32_t bits = callWithPointer(ffgl::fn::kGetParameterElementValue, &request, instance);
    if (bits == ffgl::kFail) return std::nullopt;
    return floatFromBits(bits);
}

std::optional<bool> PluginLibrary::parameterVisible(std::uint32_t index, ffgl::FFInstanceID instance) const {
    const std::uint32_t v = callU32(ffgl::fn::kGetParameterVisibility, index, instance);
    if (v == ffgl::kFail) return std::nullopt;
    return v != 0;
}

// ---- instance life cycle ----

ffgl::FFInstanceID PluginLibrary::instantiateGL(const ffgl::FFGLViewportStruct& viewport) const {
    ffgl::FFGLViewportStruct copy = viewport;
    void* instance = call(ffgl::fn::kInstantiateGL, mixedFromPointer(&copy), nullptr).PointerValue;
    return isFailurePointer(instance) ? nullptr : instance;
}

bool PluginLibrary::deinstantiateGL(ffgl::FFInstanceID instance) const {
    return callU32(ffgl::fn::kDeinstantiateGL, 0, instance) == ffgl::kSuccess;
}

bool PluginLibrary::processOpenGL(ffgl::FFInstanceID instance, ffgl::ProcessOpenGLStruct& frame) const {
    return callWithPointer(ffgl::fn::kProcessOpenGL, &frame, instance) == ffgl::kSuccess;
}

bool PluginLibrary::resize(ffgl::FFInstanceID instance, const ffgl::FFGLViewportStruct& viewport) const {
    ffgl::FFGLViewportStruct copy = viewport;
    return callWithPointer(ffgl::fn::kResize, &copy, instance) == ffgl::kSuccess;
}

// ---- instance calls without GL ----

bool PluginLibrary::setTime(ffgl::FFInstanceID instance, double seconds) const {
    double value = seconds;
    return callWithPointer(ffgl::fn::kSetTime, &value, instance) == ffgl::kSuccess;
}

bool PluginLibrary::setBeatInfo(ffgl::FFInstanceID instance, float bpm, float barPhase) const {
    ffgl::SetBeatInfoStruct beat{bpm, barPhase};
    return callWithPointer(ffgl::fn::kSetBeatInfo, &beat, instance) == ffgl::kSuccess;
}

bool PluginLibrary::connect(ffgl::FFInstanceID instance) const {
    return callU32(ffgl::fn::kConnect, 0, instance) == ffgl::kSuccess;
}

bool PluginLibrary::disconnect(ffgl::FFInstanceID instance) const {
    return callU32(ffgl::fn::kDisconnect, 0, instance) == ffgl::kSuccess;
}

bool PluginLibrary::setParameter(ffgl::FFInstanceID instance, std::uint32_t index, float value) const {
    ffgl::SetParameterStruct request;
    request.ParameterNumber = index;
    request.NewParameterValue = mixedFromU32(floatBits(value));
    return callWithPointer(ffgl::fn::kSetParameter, &request, instance) == ffgl::kSuccess;
}

bool PluginLibrary::setParameterText(ffgl::FFInstanceID instance, std::uint32_t index, const std::string& text) const {
    ffgl::SetParameterStruct request;
    request.ParameterNumber = index;
    request.NewParameterValue = mixedFromPointer(text.c_str());
    return callWithPointer(ffgl::fn::kSetParameter, &request, instance) == ffgl::kSuccess;
}

std::optional<float> PluginLibrary::getParameter(ffgl::FFInstanceID instance, std::uint32_t index) const {
    const std::uint32_t bits = callU32(ffgl::fn::kGetParameter, index, instance);
    if (bits == ffgl::kFail) return std::nullopt;
    return floatFromBits(bits);
}

std::optional<std::string> PluginLibrary::getParameterDisplay(ffgl::FFInstanceID instance, std::uint32_t index) const {
    void* p = call(ffgl::fn::kGetParameterDisplay, mixedFromU32(index), instance).PointerValue;
    if (isFailurePointer(p)) return std::nullopt;
    return copyBounded(static_cast<const char*>(p), kNameFieldBytes);
}

std::optional<std::string> PluginLibrary::parameterDisplayName(std::uint32_t index, ffgl::FFInstanceID instance) const {
    return getStringThroughRecord(ffgl::fn::kGetParamDisplayName, index, instance);
}

std::optional<std::uint32_t> PluginLibrary::pendingParameterEvents(ffgl::FFInstanceID instance) const {
    ffgl::GetParamEventsStruct request{0, nullptr};
    if (callWithPointer(ffgl::fn::kGetParameterEvents, &request, instance) != ffgl::kSuccess) return std::nullopt;
    return request.numEvents;
}

std::optional<std::string> PluginLibrary::getStringThroughRecord(std::uint32_t code, std::uint32_t index,
                                                                 ffgl::FFInstanceID instance) const {
    // Plugins copy without writing a terminator, so the buffer starts zeroed and they are allowed
    // one byte less than its size: whatever they write stays NUL-terminated.
    std::vector<char> buffer(kStringBufferBytes, '\0');
    ffgl::GetStringStruct request{};
    request.parameterNumber = index;
    request.stringBuffer.address = buffer.data();
    request.stringBuffer.maxToWrite = static_cast<std::uint32_t>(buffer.size() - 1);
    if (callWithPointer(code, &request, instance) != ffgl::kSuccess) return std::nullopt;
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace ffglhost
