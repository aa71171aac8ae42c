#include "ffgl/ParameterSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ffgl {
namespace {

std::array<char, 17> fixedWidthName(const std::string& name) {
    std::array<char, 17> field{};
    std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 16));
    return field;
}

}  // namespace

std::uint32_t ParameterSet::addRange(std::string name, float defaultValue, float minimum, float maximum) {
    Parameter p;
    p.fixedName = fixedWidthName(name);
    p.name = std::move(name);
    p.kind = ParameterKind::Range;
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    p.value = defaultValue;
    mParameters.push_back(std::move(p));
    return size() - 1;
}

std::uint32_t ParameterSet::addOption(std::string name, std::vector<std::string> labels, std::uint32_t defaultIndex) {
    Parameter p;
    p.fixedName = fixedWidthName(name);
    p.name = std::move(name);
    p.kind = ParameterKind::Option;
    p.labels = std::move(labels);
    if (defaultIndex >= p.labels.size()) defaultIndex = 0;
    p.minimum = 0.f;
    p.maximum = p.labels.empty() ? 0.f : static_cast<float>(p.labels.size() - 1);
    p.defaultValue = static_cast<float>(defaultIndex);
    p.value = p.defaultValue;
    mParameters.push_back(std::move(p));
    return size() - 1;
}

void ParameterSet::setDisplayName(std::uint32_t index, std::string displayName) {
    if (index < mParameters.size()) mParameters[index].displayName = std::move(displayName);
}

const Parameter* ParameterSet::at(std::uint32_t index) const {
    return index < mParameters.size() ? &mParameters[index] : nullptr;
}

int ParameterSet::indexOf(std::string_view name) const {
    for (size_t i = 0; i < mParameters.size(); ++i) {
        if (mParameters[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

float ParameterSet::value(std::string_view name, float fallback) const {
    const int index = indexOf(name);
    return index >= 0 ? mParameters[static_cast<size_t>(index)].value : fallback;
}

bool ParameterSet::setFromHost(std::uint32_t index, float value) {
    if (index >= mParameters.size() || !std::isfinite(value)) return false;
    Parameter& p = mParameters[index];
    if (p.kind == ParameterKind::Range) {
        p.value = std::clamp(value, std::min(p.minimum, p.maximum), std::max(p.minimum, p.maximum));
        return true;
    }
    const float truncated = std::trunc(value);
    const bool inList = truncated >= 0.f && truncated < static_cast<float>(p.labels.size());
    p.value = inList ? truncated : 0.f;
    return true;
}

std::uint32_t ParameterSet::elementCount(std::uint32_t index) const {
    const Parameter* p = at(index);
    if (!p) return 0;
    return p->kind == ParameterKind::Option ? static_cast<std::uint32_t>(p->labels.size()) : 1u;
}

}  // namespace ffgl
