// The two functions the plugin exports. Every host call arrives here; nothing thrown inside may
// cross back into the host.
#include "ffgl/EntryHandlers.h"
#include "ffgl/LogCallback.h"

#include <cstring>

#if defined(_WIN32)
#define QIV_EXPORT extern "C" __declspec(dllexport)
#define QIV_CALL __stdcall
#else
#define QIV_EXPORT extern "C" __attribute__((visibility("default")))
#define QIV_CALL
#endif

namespace ffgl {

FFMixed integerResult(std::uint32_t value) {
    FFMixed result;
    result.PointerValue = nullptr;  // the whole eight bytes are defined
    result.UIntValue = value;
    return result;
}

FFMixed floatResult(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return integerResult(bits);
}

FFMixed pointerResult(const void* pointer) {
    FFMixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

}  // namespace ffgl

QIV_EXPORT ffgl::FFMixed QIV_CALL plugMain(std::uint32_t functionCode, ffgl::FFMixed input,
                                           ffgl::FFInstanceID instance) {
    using namespace ffgl;
    // Integer inputs live in the low half only; a host may leave the upper half undefined.
    try {
        FFMixed result = integerResult(kFail);
        if (answerPluginQuery(functionCode, input, result)) return result;
        if (answerParameterQuery(functionCode, input, instance, result)) return result;
        if (answerInstanceCall(functionCode, input, instance, result)) return result;
        return integerResult(kFail);  // unknown, retired and unassigned codes
    } catch (...) {
        if (functionCode == fn::kInstantiateGL) return pointerResult(failPointer());
        return integerResult(kFail);
    }
}

QIV_EXPORT void QIV_CALL SetLogCallback(ffgl::LogCallbackFunc callback) { ffgl::storeLogCallback(callback); }
