// `ffgl-host validate` run as a user runs it, on tiny effects built with one deliberate fault each:
// the check meant for that fault must fail, naming it, and no check about something else may fail.
// The same effect without a fault must pass, strictly. Variants that differ as real plugins
// legitimately do keep the contract (exit 0) with the verdict each difference deserves, and
// plugins that fail in their own words have those words in the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ProcessPlatform.h"

namespace {

struct Report {
    int exitCode = -1;
    std::map<std::string, std::pair<std::string, std::string>> checks;  // name -> (result, reason)
    std::map<std::string, std::string> rows;                            // name -> its whole JSON object
    std::string output;
};

std::string tinyEffectPath(const std::string& fault) {
    return std::string(QIV_TINY_EFFECT_DIR) + "/tiny_effect_" + fault + QIV_MODULE_SUFFIX;
}

Report validate(const std::string& plugin, bool strict = false) {
    std::vector<std::string> arguments = {QIV_FFGL_HOST, "validate", plugin, "--size", "32x24", "--json"};
    if (strict) arguments.push_back("--strict");
    const ffglhost::ChildRun run = ffglhost::runChildProcess(arguments, 300);
    Report report;
    report.output = run.output;
    if (run.finishedNormally) report.exitCode = run.exitCode;
    const std::regex row(R"re("check": "([^"]+)", "result": "(pass|warn|fail|n/a)", "reason": "((?:[^"\\]|\\.)*)")re");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), row), end; it != end; ++it) {
        report.checks[(*it)[1]] = {(*it)[2], (*it)[3]};
        const std::size_t start = static_cast<std::size_t>(it->position());
        report.rows[(*it)[1]] = run.output.substr(start, run.output.find("\"reproduce\"", start) - start);
    }
    return report;
}

// Every check of the catalogue has a row, whatever crashed on the way.
void expectEveryCheckReported(const Report& report) {
    for (const ffglhost::CheckGroup& group : ffglhost::checkCatalogue()) {
        for (const ffglhost::Check& check : group.checks) {
            const std::string name = std::string(group.name) + "." + check.name;
            EXPECT_EQ(report.checks.count(name), 1u) << name << " has no row in\n" << report.output;
        }
    }
}

TEST(ValidatorCatchesFaults, TheTinyEffectWithoutAFaultPassesStrictly) {
    const Report report = validate(tinyEffectPath("None"), true);
    expectEveryCheckReported(report);
    for (const auto& [name, row] : report.checks) EXPECT_EQ(row.first, "pass") << name << ": " << row.second;
    EXPECT_EQ(report.exitCode, 0);
}

TEST(ValidatorCatchesFaults, EachFaultFailsItsCheckAndNoUnrelatedOne) {
    struct Case {
        const char* fault;
        const char* caughtBy;       // the check that must fail
        const char* reasonNames;    // a word its reason must hold
        const char* relatedChecks;  // failing checks must start with this: the same concern
    };
    const Case cases[] = {
        {"LeavesBlendOn", "host-state.clean-state", "blend", "host-state."},
        {"LeaksTexturePerFrame", "lifecycle.long-run", "textures +", "lifecycle."},
        {"CrashesOnNullInput", "bad-input.no-input", "crashed the host: signal 11 (Segmentation fault) in process (17)",
         "bad-input.no-input"},
        {"IgnoresViewportOrigin", "bad-input.odd-viewport", "outside", "bad-input.odd-viewport"},
        {"DefaultOutsideRange", "describe.defaults", "outside its range", "describe.defaults"},
        {"SharesSettingsBetweenInstances", "instances.interleaved", "share state", "instances."},
        {"LeaksMemoryPerInstance", "lifecycle.memory", "resident memory", "lifecycle.memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const Report report = validate(tinyEffectPath(c.fault));
        expectEveryCheckReported(report);
        const auto caught = report.checks.find(c.caughtBy);
        ASSERT_NE(caught, report.checks.end()) << report.output;
        EXPECT_EQ(caught->second.first, "fail") << caught->second.second;
        EXPECT_NE(caught->second.second.find(c.reasonNames), std::string::npos) << caught->second.second;
        for (const auto& [name, row] : report.checks) {
            if (row.first != "fail") continue;
            EXPECT_EQ(name.rfind(c.relatedChecks, 0), 0u)
                << "an unrelated check failed: " << name << ": " << row.second;
        }
        EXPECT_EQ(report.exitCode, 1) << "a failed check makes the exit status 1";
    }
}

// A legitimately different plugin: the checks its difference concerns get the verdict it
// deserves, every other check passes, and the exit status is 0 (the contract holds).
TEST(ValidatorCatchesFaults, LegitimatelyDifferentPluginsKeepTheContract) {
    struct Expected {
        const char* check;
        const char* result;
        std::vector<const char*> mentions;  // each somewhere in the row: reason, cases
    };
    struct Case {
        const char* variant;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"ResetsStateToDefaults",
         {{"host-state.hostile-state",
           "warn",
           {"active texture: GL_TEXTURE5 -> GL_TEXTURE0 (the default", "program: ", "vertex array: "}},
          {"host-state.picture-unchanged", "warn", {"additive blending: ", "rasteriser discard: "}}}},
        {"Source",
         {{"bad-input.no-input", "n/a", {"a source takes no input"}},
          {"bad-input.deleted-texture", "n/a", {}},
          {"bad-input.other-target", "n/a", {}},
          {"bad-input.padded-input", "n/a", {}}}},
        {"NoSetTime",
         {{"time.backwards", "n/a", {"does not declare set-time"}},
          {"time.jumps", "n/a", {}},
          {"time.repeats", "n/a", {}},
          {"time.not-a-time", "n/a", {}}}},
        // NaN, infinities and values out of range kept as sent: advice, each value named; no trace of
        // them once the defaults come back, so no fault.
        {"KeepsWhatItIsSent",
         {{"parameters.non-finite",
           "warn",
           {"Gain reads back nan after nan", "Gain reads back inf after inf", "Mode reads back -inf"}},
          {"parameters.out-of-range", "warn", {"Gain keeps -10 (sent -10)", "Gain keeps 1e+30 (sent 1e+30)"}},
          {"parameters.option-indices", "warn", {"Mode keeps 2 (sent 2)", "Mode keeps 0.5 (sent 0.5)"}}}},
        // One frame stalls 3 s; a call counts as slow from 2.5 s at most.
        {"StallsAtAnHour", {{"time.jumps", "warn", {"slow: process (17) at frame 1 took 3."}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Report report = validate(tinyEffectPath(c.variant));
        expectEveryCheckReported(report);
        for (const Expected& e : c.expected) {
            const auto row = report.checks.find(e.check);
            ASSERT_NE(row, report.checks.end()) << e.check << "\n" << report.output;
            EXPECT_EQ(row->second.first, e.result) << e.check << ": " << row->second.second;
            for (const char* mention : e.mentions)
                EXPECT_NE(report.rows[e.check].find(mention), std::string::npos)
                    << e.check << " does not mention " << mention << ":\n"
                    << report.rows[e.check];
        }
        for (const auto& [name, row] : report.checks) {
            const bool concerned =
                std::any_of(c.expected.begin(), c.expected.end(), [&](const Expected& e) { return name == e.check; });
            if (!concerned) {
                EXPECT_EQ(row.first, "pass") << name << ": " << row.second;
            }
        }
        EXPECT_EQ(report.exitCode, 0) << "no contract fault, so exit status 0";
    }
}

TEST(ValidatorCatchesFaults, StrictFailsOnAdvice) {
    Report report = validate(tinyEffectPath("ResetsStateToDefaults"), true);
    EXPECT_EQ(report.checks["host-state.hostile-state"].first, "warn");
    EXPECT_EQ(report.exitCode, 1) << "--strict makes a warn fail the run";
}

// A plugin that fails in its own words: the report names them under the check, and a check after
// an exception runs in a fresh process and passes (the plugin that throws makes no instance in the
// process it threw in).
TEST(ValidatorCatchesFaults, ThePluginsOwnWordsReachTheReport) {
    struct Case {
        const char* variant;
        const char* check;
        std::vector<const char*> mentions;
        std::vector<const char*> passAfter;  // checks after it in its group, which must still pass
    };
    const Case cases[] = {
        {"ShaderDoesNotCompile",
         "lifecycle.long-run",
         {"instantiate (18) answered failure", "(log) Fragment Shader error: ", "syntax error",
          "(output) Fragment Shader error: "},
         {}},
        {"ThrowsOnNaN",
         "parameters.non-finite",
         {"plugMain let an exception out: std::length_error", "a particle count that is no number",
          "in set-parameter (8) Gain = nan"},
         {"parameters.out-of-range", "parameters.option-indices"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Report report = validate(tinyEffectPath(c.variant));
        expectEveryCheckReported(report);
        EXPECT_EQ(report.checks[c.check].first, "fail") << report.checks[c.check].second;
        for (const char* mention : c.mentions)
            EXPECT_NE(report.rows[c.check].find(mention), std::string::npos)
                << c.check << " does not mention " << mention << ":\n"
                << report.rows[c.check];
        for (const char* later : c.passAfter)
            EXPECT_EQ(report.checks[later].first, "pass") << later << ": " << report.checks[later].second;
        EXPECT_EQ(report.exitCode, 1);
    }
}

}  // namespace
