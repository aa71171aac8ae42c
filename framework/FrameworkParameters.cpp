#include "framework/FrameworkParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace fx {
namespace {

// When the framework declares a parameter.
enum class DeclaredWhen {
    Always,
    Make3D,           // only for effects set up with make3D
    FrameworkMotion,  // only when the effect did not declare its own "Motion_Sens"
    ByEffect,         // never: the value is read only when the effect declares the parameter itself
};

// A default other than the row's own, for one FrameworkParameterOptions::defaultsKind.
struct KindDefault {
    int defaultsKind;
    float value;
};

// One framework parameter: its declaration and where its value goes. Build rows with range(),
// option() or byEffect() and refine them with the chained setters.
struct Row {
    const char* name = "";
    ffgl::ParameterKind kind = ffgl::ParameterKind::Range;
    float defaultValue = 0.f;  // an option's default is its label index
    float minimum = 0.f;       // ranges only
    float maximum = 1.f;
    std::vector<std::string> labels;  // options only
    std::vector<KindDefault> kindDefaults;
    DeclaredWhen when = DeclaredWhen::Always;
    float FrameworkValues::*value = nullptr;
    // Null for parameters every effect has. Rows may share a flag: it is set when all of them were
    // found.
    bool FrameworkValues::*has = nullptr;

    Row only(DeclaredWhen condition) const {
        Row row = *this;
        row.when = condition;
        return row;
    }
    Row flag(bool FrameworkValues::*member) const {
        Row row = *this;
        row.has = member;
        return row;
    }
    Row defaultFor(int defaultsKind, float defaultForKind) const {
        Row row = *this;
        row.kindDefaults.push_back({defaultsKind, defaultForKind});
        return row;
    }

    float defaultWith(int defaultsKind) const {
        for (const KindDefault& d : kindDefaults) {
            if (d.defaultsKind == defaultsKind) return d.value;
        }
        return defaultValue;
    }
};

Row range(const char* name, float defaultValue, float minimum, float maximum, float FrameworkValues::*value) {
    Row row;
    row.name = name;
    row.defaultValue = defaultValue;
    row.minimum = minimum;
    row.maximum = maximum;
    row.value = value;
    return row;
}

Row option(const char* name, std::vector<std::string> labels, int defaultIndex, float FrameworkValues::*value) {
    Row row;
    row.name = name;
    row.kind = ffgl::ParameterKind::Option;
    row.defaultValue = static_cast<float>(defaultIndex);
    row.labels = std::move(labels);
    row.value = value;
    return row;
}

Row byEffect(const char* name, float FrameworkValues::*value, bool FrameworkValues::*has) {
    Row row;
    row.name = name;
    row.when = DeclaredWhen::ByEffect;
    row.value = value;
    row.has = has;
    return row;
}

// The framework's parameters in the order they are declared, after the effect's own.
const std::vector<Row>& rows() {
    using V = FrameworkValues;
    using W = DeclaredWhen;
    static const std::vector<Row> table = {
        option("Motion_Mode", {"No Motion", "Motion"}, 0, &V::motionMode).only(W::FrameworkMotion).flag(&V::hasMotion),
        range("Motion", 1.0f, 0.f, 1.f, &V::motion).only(W::FrameworkMotion).flag(&V::hasMotion),
        range("Motion_Sens", 0.6f, 0.f, 1.f, &V::motionSens).only(W::FrameworkMotion),
        range("Motion_Decay", 0.92f, 0.f, 0.99f, &V::motionDecay).only(W::FrameworkMotion),
        range("Studio_3D", 0.0f, 0.f, 1.f, &V::studio3D).only(W::Make3D).flag(&V::hasStudio3D),
        range("Debris", 0.35f, 0.f, 1.f, &V::debris),
        range("Collide", 1.0f, 0.f, 1.f, &V::collide),
        range("Ground", 1.0f, 0.f, 1.f, &V::ground),
        option("Material",
               {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
                "Sand Dust", "Digital"},
               0, &V::material),
        range("Edge_Smooth", 0.8f, 0.f, 1.f, &V::edgeSmooth),
        range("Inertia", 1.0f, 0.f, 2.f, &V::inertia),
        option("Scope", {"Full Frame", "Person"}, 1, &V::scope).defaultFor(2, 0),
        option("Mask_Source", {"Alpha (QivAlpha)", "Luma Key"}, 0, &V::maskSource).defaultFor(1, 1),
        range("Luma_Key", 0.12f, 0.f, 1.f, &V::lumaKey),
        option("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0, &V::renderScale).flag(&V::hasRenderScale),
        byEffect("Delay", &V::delay, &V::hasDelay),
    };
    return table;
}

bool declared(DeclaredWhen when, const FrameworkParameterOptions& options, bool frameworkMotion) {
    switch (when) {
        case DeclaredWhen::Always:
            return true;
        case DeclaredWhen::Make3D:
            return options.make3D;
        case DeclaredWhen::FrameworkMotion:
            return frameworkMotion;
        case DeclaredWhen::ByEffect:
            return false;
    }
    return false;
}

}  // namespace

std::string displayNameFor(const std::string& name) {
    std::string display = name;
    std::replace(display.begin(), display.end(), '_', ' ');
    return display;
}

FrameworkParameterResult declareFrameworkParameters(ffgl::ParameterSet& parameters,
                                                    const FrameworkParameterOptions& options) {
    FrameworkParameterResult result;
    result.frameworkMotion = !parameters.contains("Motion_Sens");
    for (const Row& row : rows()) {
        if (!declared(row.when, options, result.frameworkMotion)) continue;
        const float defaultValue = row.defaultWith(options.defaultsKind);
        if (row.kind == ffgl::ParameterKind::Option)
            parameters.addOption(row.name, row.labels, static_cast<std::uint32_t>(defaultValue));
        else
            parameters.addRange(row.name, defaultValue, row.minimum, row.maximum);
    }

    for (std::uint32_t i = 0; i < parameters.size(); ++i)
        parameters.setDisplayName(i, displayNameFor(parameters.at(i)->name));
    return result;
}

// Looked up by name whether or not the framework declared them: an effect's own Motion_Sens (or
// Delay) is read like the framework's.
void FrameworkParameterIndices::resolve(const ffgl::ParameterSet& parameters) {
    const std::vector<Row>& table = rows();
    mIndices.assign(table.size(), -1);
    for (std::size_t i = 0; i < table.size(); ++i) mIndices[i] = parameters.indexOf(table[i].name);
}

FrameworkValues FrameworkParameterIndices::read(const ffgl::ParameterSet& parameters) const {
    const std::vector<Row>& table = rows();
    FrameworkValues values;
    for (const Row& row : table) {
        if (row.has) values.*row.has = true;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        const int index = i < mIndices.size() ? mIndices[i] : -1;
        if (index >= 0)
            values.*row.value = parameters.at(static_cast<std::uint32_t>(index))->value;
        else if (row.has)
            values.*row.has = false;
    }
    return values;
}

}  // namespace fx
