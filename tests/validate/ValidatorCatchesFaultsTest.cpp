// `ffgl-host validate` run as a user runs it, on tiny effects built with one deliberate fault each:
// the check meant for that fault must fail, naming it, and no check about something else may fail.
// The same effect without a fault must pass.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ProcessPlatform.h"

namespace {

struct Report {
    int exitCode = -1;
    std::map<std::string, std::pair<std::string, std::string>> checks;  // name -> (result, reason)
    std::string output;
};

std::string tinyEffectPath(const std::string& fault) {
    return std::string(QIV_TINY_EFFECT_DIR) + "/tiny_effect_" + fault + QIV_MODULE_SUFFIX;
}

Report validate(const std::string& plugin) {
    const ffglhost::ChildRun run =
        ffglhost::runChildProcess({QIV_FFGL_HOST, "validate", plugin, "--size", "32x24", "--json"}, 300);
    Report report;
    report.output = run.output;
    if (run.finishedNormally) report.exitCode = run.exitCode;
    const std::regex row(R"re("check": "([^"]+)", "result": "(pass|warn|fail)", "reason": "((?:[^"\\]|\\.)*)")re");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), row), end; it != end; ++it)
        report.checks[(*it)[1]] = {(*it)[2], (*it)[3]};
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

TEST(ValidatorCatchesFaults, TheTinyEffectWithoutAFaultPasses) {
    const Report report = validate(tinyEffectPath("None"));
    expectEveryCheckReported(report);
    for (const auto& [name, row] : report.checks) EXPECT_NE(row.first, "fail") << name << ": " << row.second;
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

}  // namespace
