// Handlers behind plugMain, grouped by what answers them: the plugin's static records, the
// prototype's parameter list, and live instances. Each returns the value plugMain hands back.
#pragma once

#include "ffgl/FfglAbi.h"

namespace ffgl {

// A pointer argument the host may have passed, or nullptr when it cannot be a record: small
// values (one host passes a plain index where a record pointer is due), the FF_FAIL pattern that a
// failed call returned, and addresses above any user address space.
template <typename T>
T* recordPointer(FFMixed input) {
    const auto address = reinterpret_cast<std::uintptr_t>(input.PointerValue);
    if (address < 0x10000 || address == 0xFFFFFFFFu) return nullptr;
    if constexpr (sizeof(std::uintptr_t) == 8) {
        if (address >> 56 != 0) return nullptr;
    }
    return static_cast<T*>(input.PointerValue);
}

FFMixed integerResult(std::uint32_t value);
FFMixed floatResult(float value);
FFMixed pointerResult(const void* pointer);

// Static records, capabilities, initialise and deinitialise.
bool answerPluginQuery(std::uint32_t code, FFMixed input, FFMixed& result);
// Parameter declarations, answered by the prototype (or the instance, where one is given).
bool answerParameterQuery(std::uint32_t code, FFMixed input, FFInstanceID instance, FFMixed& result);
// Instance life cycle, frames, host notifications and parameter values.
bool answerInstanceCall(std::uint32_t code, FFMixed input, FFInstanceID instance, FFMixed& result);

}  // namespace ffgl
