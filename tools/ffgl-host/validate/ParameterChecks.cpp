// parameters: values a host (or an automation curve, or a corrupt preset) may send that the
// plugin never asked for. None may crash the plugin, throw or leave a GL error; a value that is no
// number leaves no trace once the defaults come back. Keeping such a value is advice.
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/Pictures.h"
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
// a frame with every parameter at its last value. `judge` returns a problem for a value read back,
// or "" when it is fine; every such problem is a case of the outcome. A call that breaks (a GL
// error, an exception) fails; judged problems, and a frame that answers failure, are advice.
CheckOutcome sendValues(ValidationHost& host, const std::function<bool(const ParameterDescription&)>& applies,
                        const std::function<std::vector<float>(const ParameterDescription&)>& values,
                        const std::function<std::string(const ParameterDescription&, float sent, float read)>& judge,
                        const std::string& what, const std::string& advice) {
    CallAudit audit;
    PluginLibrary& plugin = host.plugin();
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    int parameters = 0;
    std::vector<std::string> odd;
    for (const ParameterDescription& p : host.description().parameters) {
        if (!applies(p)) continue;
        ++parameters;
        for (float value : values(p)) {
            const std::string call = "set-parameter (8) " + p.name + " = " + shown(value);
            audit.run(call, [&] { return plugin.setParameter(instance, p.index, value); });
            std::optional<float> read;
            audit.run("get-parameter (9) " + p.name, [&] {
                read = plugin.getParameter(instance, p.index);
                return read.has_value();
            });
            const std::string problem = !read ? "get-parameter (9) failed after " + call : judge(p, value, *read);
            if (!problem.empty()) odd.push_back(problem);
        }
        if (p.defaultValue) plugin.setParameter(instance, p.index, *p.defaultValue);
    }
    // Every parameter at its worst at once, for the frame.
    for (const ParameterDescription& p : host.description().parameters) {
        if (!applies(p)) continue;
        const std::vector<float> sent = values(p);
        if (!sent.empty())
            audit.run("set-parameter (8) " + p.name + " = " + shown(sent.back()),
                      [&] { return plugin.setParameter(instance, p.index, sent.back()); });
    }
    const bool drawn = host.frame(audit, instance, 0, checkFrameSeconds(0));
    host.deinstantiate(audit, instance);
    if (!audit.clean()) return audit.failure();
    if (parameters == 0) return CheckOutcome::notApplicable("no parameter of that kind");
    if (!drawn) odd.push_back("process (17) answered failure with every parameter at such a value");
    if (!odd.empty())
        return CheckOutcome::warn(
            advice + ": " + odd.front() +
                (odd.size() > 1 ? " (" + countOf(odd.size(), "case") + " in all, each listed)" : ""),
            odd.size() > 1 ? odd : std::vector<std::string>{});
    return CheckOutcome::pass(
        countOf(static_cast<std::size_t>(parameters), "parameter") + ": " + what + "; the frame after draws",
        Basis::Robustness);
}

ffgl::RangeStruct rangeOf(const ParameterDescription& p) { return p.range ? *p.range : ffgl::RangeStruct{0.0f, 1.0f}; }

// NaN and infinities are judged by what the plugin does with them: no crash, no exception, no GL
// error, and no trace left once the defaults are sent again (a fresh instance that got them and then
// its defaults draws what one that got only its defaults draws). Reading back the value sent is
// advice only.
CheckOutcome checkNonFinite(ValidationHost& host) {
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> nonFinite = {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity};
    CheckOutcome outcome = sendValues(
        host, takesNumbers, [&](const ParameterDescription&) { return nonFinite; },
        [](const ParameterDescription& p, float sent, float read) -> std::string {
            if (std::isfinite(read)) return "";
            return p.name + " reads back " + shown(read) + " after " + shown(sent) + " was sent";
        },
        "NaN and infinities refused or read back finite",
        "hosts show and store what they read back, and a careful plugin refuses a value that is no number");
    if (outcome.verdict == Verdict::Fail || outcome.verdict == Verdict::NotApplicable) return outcome;
    if (host.referenceUnusable()) {
        outcome.reason += " (whether they leave a trace cannot be told: pictures cannot be compared)";
        return outcome;
    }
    // Two fresh instances: one gets the odd values and then its defaults, the other its defaults only.
    CallAudit audit;
    PluginLibrary& plugin = host.plugin();
    const auto sendDefaults = [&](ffgl::FFInstanceID instance) {
        for (const ParameterDescription& p : host.description().parameters) {
            if (takesNumbers(p) && p.defaultValue)
                audit.run("set-parameter (8) " + p.name + " to its default",
                          [&] { return plugin.setParameter(instance, p.index, *p.defaultValue); });
        }
    };
    const std::optional<Image> picture =
        host.renderFresh(audit, ValidationHost::kReferenceFrames, {}, [&](ffgl::FFInstanceID instance) {
            for (const ParameterDescription& p : host.description().parameters) {
                if (!takesNumbers(p)) continue;
                for (float value : nonFinite)
                    audit.run("set-parameter (8) " + p.name + " = " + shown(value),
                              [&] { return plugin.setParameter(instance, p.index, value); });
            }
            sendDefaults(instance);
        });
    const std::optional<Image> control = host.renderFresh(audit, ValidationHost::kReferenceFrames, {}, sendDefaults);
    if (!audit.clean()) return audit.failure();
    if (!picture || !control) return CheckOutcome::fail("after NaN and infinities and then the defaults, no picture");
    const PictureDifference difference = comparePictures(*picture, *control);
    if (!difference.matches())
        return CheckOutcome::fail(
            "NaN and infinities leave a trace: after them and then the defaults again, the "
            "picture differs from that of an instance that only got the defaults (" +
            difference.describe() + ")");
    if (outcome.verdict == Verdict::Pass)
        return CheckOutcome::pass(outcome.reason + "; after the defaults again no trace in the picture");
    outcome.reason += "; after the defaults again no trace in the picture";
    return outcome;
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
        "values far outside their ranges read back inside them",
        "hosts show and store what they read back, and a careful plugin clamps a value to its range");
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
        "option values past the labels read back as an option's value",
        "hosts show the option they read back, and a careful plugin keeps to its options");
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
