// The parameters a plugin shows its host: declarations (name, kind, range, default, option labels,
// display name) and current values.
//
// Range parameters hold a value in their own units, within [min, max]. Option parameters hold the
// chosen label's index as a float (0 for the first label); the host sends that index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ffgl {

enum class ParameterKind { Range, Option };

struct Parameter {
    std::string name;         // identity for look-ups, the uniform name, and what hosts save
    std::string displayName;  // what the host shows; empty means "show the name"
    ParameterKind kind = ParameterKind::Range;
    float defaultValue = 0.f;
    float minimum = 0.f;
    float maximum = 1.f;
    std::vector<std::string> labels;  // options only
    float value = 0.f;
    // The name as hosts of the FFGL 2.1 era read it: a 16-byte field, zero-padded, plus room for a
    // terminating NUL for hosts that read it as a C string.
    std::array<char, 17> fixedName{};
};

class ParameterSet {
public:
    // Declares a parameter at the end of the list and returns its index. Names longer than 16
    // characters are cut in the fixed-width name field only (keep them to 15 for hosts that read
    // it as a C string).
    std::uint32_t addRange(std::string name, float defaultValue, float minimum, float maximum);
    std::uint32_t addOption(std::string name, std::vector<std::string> labels, std::uint32_t defaultIndex);
    void setDisplayName(std::uint32_t index, std::string displayName);

    std::uint32_t size() const { return static_cast<std::uint32_t>(mParameters.size()); }
    const Parameter* at(std::uint32_t index) const;
    // The index of the parameter with exactly this name, or -1.
    int indexOf(std::string_view name) const;
    bool contains(std::string_view name) const { return indexOf(name) >= 0; }
    const std::vector<Parameter>& all() const { return mParameters; }

    // The current value of a named parameter, or the fallback when there is none.
    float value(std::string_view name, float fallback = 0.f) const;

    // Stores a value sent by the host. Non-finite values are refused (false, value unchanged). A
    // range value outside [min, max] is clamped into it. An option value is taken as the index it
    // truncates to; an index outside the labels selects the first label.
    bool setFromHost(std::uint32_t index, float value);

    // Element count as hosts ask for it: the number of labels of an option, 1 otherwise.
    std::uint32_t elementCount(std::uint32_t index) const;

private:
    std::vector<Parameter> mParameters;
};

}  // namespace ffgl
