// describe: what the plugin says about itself, asked as a host asks before it makes an instance.
#include <cmath>
#include <cstdio>
#include <set>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

// Rejects any byte below 0x20 or equal to 0x7F; bytes 0x80 and above pass, so UTF-8 text counts as
// printable, and an empty string is printable.
bool printable(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) return false;
    }
    return true;
}

std::string parameterLabel(const ParameterDescription& p) {
    // E.g. "parameter 3 (Speed)", or just "parameter 3" when the name is empty.
    return "parameter " + std::to_string(p.index) + (p.name.empty() ? "" : " (" + p.name + ")");
}

std::string rangeText(const ffgl::RangeStruct& range) {
    char text[64];
    // Printed with %g, so a zero-to-one range reads "0..1".
    std::snprintf(text, sizeof text, "%g..%g", static_cast<double>(range.min), static_cast<double>(range.max));
    return text;
}

CheckOutcome checkInfo(ValidationHost& host) {
    const auto info = host.plugin().getInfo();
    if (!info) return CheckOutcome::fail("get-info (0) answered failure");
    const PluginDescription& d = host.description();
    std::string problems;
    if (d.apiMajor != 2)
        problems += "declares API " + std::to_string(d.apiMajor) + "." + std::to_string(d.apiMinor) +
                    " (an FFGL 2 host wants 2.x); ";
    if (pluginTypeName(d.type) == "unknown") problems += "unknown plugin type " + std::to_string(d.type) + "; ";
    if (d.name.empty() || !printable(d.name)) problems += "the name is empty or not printable; ";
    // Every problem ends in "; ", and the last two characters are cut so the reason ends cleanly;
    // checkCapabilities trims the same way.
    if (!problems.empty()) return CheckOutcome::fail(problems.substr(0, problems.size() - 2));
    const std::string summary = d.name + " (" + d.identifier + "), " + pluginTypeName(d.type) + ", API " +
                                std::to_string(d.apiMajor) + "." + std::to_string(d.apiMinor);
    // A bad identifier only warns, while the problems above fail the check and return before it is
    // looked at.
    if (d.identifier.size() != 4 || !printable(d.identifier))
        return CheckOutcome::warn(summary +
                                  ": the identifier is not four printable characters; hosts key presets on it");
    return CheckOutcome::pass(summary);
}

CheckOutcome checkExtendedInfo(ValidationHost& host) {
    const auto extended = host.plugin().getExtendedInfo();
    if (!extended) return CheckOutcome::fail("extended info (13) answered failure");
    std::string text =
        "version " + std::to_string(extended->majorVersion) + "." + std::to_string(extended->minorVersion);
    // Missing description and about text is only noted in the passing text, never failed.
    if (extended->description.empty() && extended->about.empty()) text += ", no description or about text";
    return CheckOutcome::pass(text);
}

CheckOutcome checkCapabilities(ValidationHost& host) {
    const PluginDescription& d = host.description();
    std::string problems;
    const auto yesNo = [&](const char* name, std::uint32_t answer) {
        // The failure code counts as an acceptable answer here; any other value besides true and
        // false is reported with its number.
        if (answer != ffgl::kTrue && answer != ffgl::kFalse && answer != ffgl::kFail)
            problems += std::string(name) + " answered " + std::to_string(answer) + " (not 0 or 1); ";
    };
    yesNo("set-time (5)", d.capSetTime);
    yesNo("top-left orientation (16)", d.capTopLeft);
    // The input count a host supplies: sources 0, mixers 2, any other type 1. E.g. a mixer
    // declaring 1..1 has a maximum of 1, below 2, and fails; an effect declaring 0..1 passes.
    const std::uint32_t wanted = d.type == ffgl::kTypeSource ? 0 : d.type == ffgl::kTypeMixer ? 2 : 1;
    // If either bound is the failure code, the range tests below are skipped, since comparing the
    // failure code with real counts says nothing.
    if (d.capMinInputs == ffgl::kFail || d.capMaxInputs == ffgl::kFail) {
        problems += "minimum/maximum input frames (10/11) not answered; ";
    } else {
        if (d.capMinInputs > d.capMaxInputs) problems += "minimum inputs above maximum; ";
        if (d.capMinInputs > wanted || d.capMaxInputs < wanted)
            problems += "inputs " + std::to_string(d.capMinInputs) + ".." + std::to_string(d.capMaxInputs) +
                        " exclude the " + std::to_string(wanted) + " a host gives " + pluginTypeName(d.type) + "s; ";
    }
    // The summary is built before the problems are judged but is used only on a pass.
    const std::string summary = "set-time " + std::to_string(d.capSetTime) + ", inputs " +
                                std::to_string(d.capMinInputs) + ".." + std::to_string(d.capMaxInputs) + ", top-left " +
                                std::to_string(d.capTopLeft);
    if (!problems.empty()) return CheckOutcome::fail(problems.substr(0, problems.size() - 2));
    return CheckOutcome::pass(summary);
}

CheckOutcome checkParameterNames(ValidationHost& host) {
    const PluginDescription& d = host.description();
    // A count above kMaxDescribedParameters fails the check without looking at any names.
    if (host.plugin().numParameters() > kMaxDescribedParameters)
        return CheckOutcome::fail("parameter count (4) answered " + std::to_string(host.plugin().numParameters()));
    std::set<std::string> seen;
    CheckFindings found;
    for (const ParameterDescription& p : d.parameters) {
        // Each parameter gets at most one finding, tested as empty, then unprintable, then
        // duplicate; only names passing the first two enter `seen`, so repeated empty names are
        // each reported as empty, not as duplicates. Duplicates are advice, not faults.
        if (p.name.empty()) {
            found.faults.push_back(parameterLabel(p) + ": name (5) failed or is empty");
        } else if (!printable(p.name)) {
            found.faults.push_back(parameterLabel(p) + ": the name is not printable");
        } else if (!seen.insert(p.name).second) {
            found.advice.push_back(parameterLabel(p) + ": name \"" + p.name +
                                   "\" used twice (hosts store values by name)");
        }
    }
    return found.outcome(countOf(d.parameters.size(), "parameter") + ", names printable and distinct");
}

CheckOutcome checkParameterTypes(ValidationHost& host) {
    const PluginDescription& d = host.description();
    CheckFindings found;
    for (const ParameterDescription& p : d.parameters) {
        // A missing type is a fault here; checkDefaults and checkOptionLabels skip such
        // parameters.
        if (!p.type) {
            found.faults.push_back(parameterLabel(p) + ": type (15) answered failure");
        } else if (parameterTypeName(*p.type) == "unknown") {
            found.faults.push_back(parameterLabel(p) + ": unknown type " + std::to_string(*p.type));
        }
    }
    return found.outcome("every type is one the binary interface defines");
}

CheckOutcome checkDisplayNames(ValidationHost& host) {
    CallAudit audit;
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    const PluginDescription& d = host.description();
    int answered = 0;
    CheckFindings found;
    for (const ParameterDescription& p : d.parameters) {
        const auto name = host.plugin().parameterDisplayName(p.index, instance);
        // A parameter whose display name is not answered is skipped without a finding; only
        // answered ones count toward `answered`.
        if (!name) continue;
        ++answered;
        if (!printable(*name)) found.faults.push_back(parameterLabel(p) + ": the display name is not printable");
    }
    host.deinstantiate(audit, instance);
    // Unprintable display names are reported ahead of any problems the audit recorded during
    // instantiate, the calls and deinstantiate.
    if (!found.faults.empty()) return found.outcome("");
    if (!audit.clean()) return audit.failure();
    if (answered == 0)
        return CheckOutcome::pass("display names (51) not answered; hosts show the names (51 came after API 2.1)");
    return CheckOutcome::pass(std::to_string(answered) + " of " + std::to_string(d.parameters.size()) +
                              " display names answered from an instance");
}

// The one problem with parameter `p`'s default, or "" when there is none.
std::string defaultProblem(const ParameterDescription& p) {
    // Precondition: p.type is set, as checkDefaults ensures by skipping typeless parameters; it is
    // dereferenced below.
    if (!p.defaultValue || !std::isfinite(*p.defaultValue))
        return parameterLabel(p) + ": the default (6) is missing or not a finite number";
    const float value = *p.defaultValue;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", static_cast<double>(value));
    // Events are judged like booleans: the default must be exactly 0 or 1.
    if (*p.type == ffgl::ptype::kBoolean || *p.type == ffgl::ptype::kEvent) {
        if (value != 0.0f && value != 1.0f)
            return parameterLabel(p) + ": boolean default " + shown + " is neither 0 nor 1";
        return "";
    }
    if (*p.type == ffgl::ptype::kOption) {
        bool isElement = false;
        // Exact float comparison: a default of 0.5 matches an option valued 0.5 but not one valued
        // 0.50001.
        for (const OptionElement& option : p.options) isElement = isElement || option.value == value;
        if (!isElement) return parameterLabel(p) + ": default " + shown + " is none of its options' values";
        return "";
    }
    // With no range answered, a default of 1.5 fails as outside 0..1.
    ffgl::RangeStruct range{0.0f, 1.0f};  // no range answered: the normalised 0..1
    if (p.range) range = *p.range;
    // A non-finite bound or a minimum above the maximum is reported instead of a range test, e.g.
    // range 5..2 gives "range (41) 5..2 is not a range".
    if (!std::isfinite(range.min) || !std::isfinite(range.max) || range.min > range.max)
        return parameterLabel(p) + ": range (41) " + rangeText(range) + " is not a range";
    // Both ends are inclusive: with range 0..10, a default of 10 passes and 12 gives "default 12
    // outside its range 0..10".
    if (value < range.min || value > range.max)
        return parameterLabel(p) + ": default " + shown + " outside its range " + rangeText(range);
    return "";
}

CheckOutcome checkDefaults(ValidationHost& host) {
    const PluginDescription& d = host.description();
    CheckFindings found;
    for (const ParameterDescription& p : d.parameters) {
        // Typeless parameters are left to the parameter-types check; text parameters only need
        // some default text, and its absence is advice; buffer parameters have no default to test.
        if (!p.type) continue;
        if (isTextParameterType(*p.type)) {
            if (!p.defaultText) found.advice.push_back(parameterLabel(p) + ": no default text (6)");
            continue;
        }
        if (*p.type == ffgl::ptype::kBuffer) continue;
        const std::string problem = defaultProblem(p);
        if (!problem.empty()) found.faults.push_back(problem);
    }
    return found.outcome("every default is finite and inside its range");
}

CheckOutcome checkOptionLabels(ValidationHost& host) {
    const PluginDescription& d = host.description();
    int options = 0;
    CheckFindings found;
    for (const ParameterDescription& p : d.parameters) {
        if (!p.type || *p.type != ffgl::ptype::kOption) continue;
        ++options;
        // An empty option list is a fault, and the loop below then adds nothing for that
        // parameter.
        if (p.options.empty())
            found.faults.push_back(parameterLabel(p) + ": an option parameter with no elements (31)");
        std::set<std::string> labels;
        std::set<float> values;
        for (const OptionElement& option : p.options) {
            // Labels and values are checked independently, so one element can yield two findings;
            // a repeated label is advice, while a repeated value is a fault.
            if (option.label.empty() || !printable(option.label)) {
                found.faults.push_back(parameterLabel(p) + ": an element name (35) is empty or not printable");
            } else if (!labels.insert(option.label).second) {
                found.advice.push_back(parameterLabel(p) + ": label \"" + option.label + "\" used twice");
            }
            if (!std::isfinite(option.value)) {
                found.faults.push_back(parameterLabel(p) + ": an element value (36) is not finite");
            } else if (!values.insert(option.value).second) {
                // The message names the later element's label, the one whose value was already
                // taken.
                found.faults.push_back(parameterLabel(p) + ": two elements share the value of \"" + option.label +
                                       "\"");
            }
        }
    }
    // Not applicable rather than a pass when no parameter is of option type.
    if (options == 0) return CheckOutcome::notApplicable("no option parameters");
    return found.outcome(countOf(static_cast<std::size_t>(options), "option parameter") +
                         ", labels and values distinct");
}

}  // namespace

std::vector<Check> describeChecks() {
    return {
        {"info", checkInfo},
        {"extended-info", checkExtendedInfo},
        {"capabilities", checkCapabilities},
        {"parameter-names", checkParameterNames},
        {"parameter-types", checkParameterTypes},
        {"display-names", checkDisplayNames},
        {"defaults", checkDefaults},
        {"option-labels", checkOptionLabels},
    };
}

}  // namespace ffglhost
