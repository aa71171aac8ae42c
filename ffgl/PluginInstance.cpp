#include "ffgl/PluginInstance.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ffgl {

bool PluginInstance::setHostTime(double seconds) {
    if (!std::isfinite(seconds)) return false;
    mHostTime = seconds;
    return true;
}

void PluginInstance::setBeatInfo(float bpm, float barPhase) {
    // Careless hosts may send garbage; keep the last usable values instead of feeding NaN onwards.
    if (std::isfinite(bpm)) mBpm = bpm;
    if (std::isfinite(barPhase)) mBarPhase = barPhase;
}

const char* PluginInstance::displayValue(std::uint32_t index) {
    mDisplayBuffer.fill('\0');
    const Parameter* p = mParameters.at(index);
    if (!p) return mDisplayBuffer.data();
    if (p->kind == ParameterKind::Option) {
        const size_t i = static_cast<size_t>(p->value);
        const std::string& label = i < p->labels.size() ? p->labels[i] : std::string();
        std::memcpy(mDisplayBuffer.data(), label.data(), std::min<size_t>(label.size(), 16));
    } else {
        std::snprintf(mDisplayBuffer.data(), mDisplayBuffer.size(), "%.3f", static_cast<double>(p->value));
    }
    return mDisplayBuffer.data();
}

}  // namespace ffgl
