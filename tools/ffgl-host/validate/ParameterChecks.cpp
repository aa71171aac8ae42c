// parameters: values a host (or an automation curve, or a corrupt preset) may send that the
// plugin never asked for. Each is refused or replaced by a valid value, and the next frame draws.
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

std::string shown(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

bool takesNumbers(const ParameterDescription& p) {
    return p.type && !isTextParameterType(*p.type) && *p.type != ffgl::ptype::kBuffer;
}

// Sends every value of `values(p)` to every parameter `applies` to, reading each back; then draws
// a frame. `judge` returns a problem for a value read back, or "" when it is fine; `what` says what
// was sent and how it came back, for the reason of a pass. A judged problem gives `forOddValues`;
// a call that breaks (a GL error, a failed frame) always fails.
CheckOutcome sendValues(ValidationHost& host, const std::function<bool(const ParameterDescription&)>& applies,
                        const std::function<std::vector<float>(const ParameterDescription&)>& values,
                        const std::function<std::string(const ParameterDescription&, float sent, float read)>& judge,
                        const std::string& what, Verdict forOddValues) {
    CallAudit audit;
    PluginLibrary& plugin = host.plugin();
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return CheckOutcome::fail("instantiate (18) answered failure; " + audit.summary());
    int parameters = 0;
    std::string odd;
    for (const ParameterDescription& p : host.description().parameters) {
        if (!applies(p)) continue;
        ++parameters;
        for (float value : values(p)) {
            const std::string call = "set-parameter (8) " + p.name + " = " + shown(value);
            audit.run(call, [&] { return plugin.setParameter(instance, p.index, value); });
            const std::optional<float> read = plugin.getParameter(instance, p.index);
            const std::string problem = !read ? "get-parameter (9) failed after " + call : judge(p, value, *read);
            if (!problem.empty() && odd.empty()) odd = problem;
        }
        if (p.defaultValue) plugin.setParameter(instance, p.index, *p.defaultValue);
    }
    // Every parameter at its worst at once, for the frame.
    for (const ParameterDescription& p : host.description().parameters) {
        if (!applies(p)) continue;
        const std::vector<float> sent = values(p);
        if (!sent.empty()) plugin.setParameter(instance, p.index, sent.back());
    }
    const bool drawn = host.frame(audit, instance, 0, checkFrameSeconds(0));
    host.deinstantiate(audit, instance);
    if (!audit.clean()) return CheckOutcome::fail(audit.summary());
    if (!drawn) return CheckOutcome::fail("process (17) answered failure after these values");
    if (parameters == 0) return CheckOutcome::pass("no parameter of that kind");
    if (!odd.empty()) return {forOddValues, odd};
    return CheckOutcome::pass(countOf(static_cast<std::size_t>(parameters), "parameter") + ": " + what +
                              "; the frame after draws");
}

ffgl::RangeStruct rangeOf(const ParameterDescription& p) { return p.range ? *p.range : ffgl::RangeStruct{0.0f, 1.0f}; }

CheckOutcome checkNonFinite(ValidationHost& host) {
    const float infinity = std::numeric_limits<float>::infinity();
    return sendValues(
        host, takesNumbers,
        [infinity](const ParameterDescription&) {
            return std::vector<float>{std::numeric_limits<float>::quiet_NaN(), infinity, -infinity};
        },
        [](const ParameterDescription& p, float sent, float read) -> std::string {
            if (std::isfinite(read)) return "";
            return p.name + " reads back " + shown(read) + " after " + shown(sent) + " was sent";
        },
        "NaN and infinities refused or read back finite", Verdict::Fail);
}

CheckOutcome checkOutOfRange(ValidationHost& host) {
    const auto ranged = [](const ParameterDescription& p) {
        return takesNumbers(p) && *p.type != ffgl::ptype::kOption && *p.type != ffgl::ptype::kBoolean &&
               *p.type != ffgl::ptype::kEvent;
    };
    return sendValues(
        host, ranged,
        [](const ParameterDescription& p) {
            const ffgl::RangeStruct r = rangeOf(p);
            const float span = std::max(1.0f, r.max - r.min);
            return std::vector<float>{r.min - 10.0f * span, r.max + 10.0f * span, -1e30f, 1e30f};
        },
        [](const ParameterDescription& p, float sent, float read) -> std::string {
            const ffgl::RangeStruct r = rangeOf(p);
            if (read >= r.min && read <= r.max) return "";
            return p.name + " keeps " + shown(read) + " (sent " + shown(sent) + ") outside its range " + shown(r.min) +
                   ".." + shown(r.max);
        },
        "values far outside their ranges read back inside them", Verdict::Warn);
}

CheckOutcome checkOptionIndices(ValidationHost& host) {
    const auto isOption = [](const ParameterDescription& p) {
        return p.type && *p.type == ffgl::ptype::kOption && !p.options.empty();
    };
    return sendValues(
        host, isOption,
        [](const ParameterDescription& p) {
            const float last = static_cast<float>(p.options.size());
            return std::vector<float>{last, last + 100.0f, -1.0f, 0.5f};
        },
        [](const ParameterDescription& p, float sent, float read) -> std::string {
            for (const OptionElement& option : p.options) {
                if (option.value == read) return "";
            }
            return p.name + " keeps " + shown(read) + " (sent " + shown(sent) + "), the value of none of its " +
                   std::to_string(p.options.size()) + " options";
        },
        "option values past the labels read back as an option's value", Verdict::Warn);
}

}  // namespace

std::vector<Check> parameterChecks() {
    return {
        {"non-finite", checkNonFinite},
        {"out-of-range", checkOutOfRange},
        {"option-indices", checkOptionIndices},
    };
}

}  // namespace ffglhost
