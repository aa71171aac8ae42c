// The validator's report: what decides the exit status, and the table and JSON as people and
// scripts read them (the Windows check greps a failed row as "fail  CHECK ... REASON" and the
// summary's last words as "0 fail").
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tools/ffgl-host/validate/ValidationReport.h"

namespace {

using ffglhost::Basis;
using ffglhost::CheckOutcome;
using ffglhost::ValidationSummary;

// Builds a summary for x.so at 32x24 whose checks are named group.check0, group.check1 and so on,
// in the order the outcomes are given. Each gets no plugin words and a reproduce command that
// names it with --only. The outcomes are taken by value so each can be moved into its row.
ValidationSummary summaryOf(std::vector<CheckOutcome> outcomes, bool strict) {
    ValidationSummary summary;
    summary.pluginPath = "x.so";
    summary.width = 32;
    summary.height = 24;
    summary.strict = strict;
    int n = 0;
    for (CheckOutcome& outcome : outcomes) {
        const std::string name = "group.check" + std::to_string(n++);
        // The fields in order: check name, outcome, plugin lines, reproduce command.
        summary.results.push_back({name, std::move(outcome), {}, "ffgl-host validate x.so --only " + name});
    }
    return summary;
}

// A fail fails the run with or without --strict. A warn fails it only under --strict. n/a never
// fails it, and neither does a pass, including one on the robustness basis.
TEST(ValidationReport, OnlyContractFailsFailTheRunUnlessStrict) {
    struct Case {
        const char* name;
        std::vector<CheckOutcome> outcomes;
        bool failed;
        bool failedStrict;
    };
    const Case cases[] = {
        {"all pass", {CheckOutcome::pass("ok"), CheckOutcome::pass("ok", Basis::Robustness)}, false, false},
        {"advice", {CheckOutcome::pass("ok"), CheckOutcome::warn("careful plugins do more")}, false, true},
        {"cannot tell", {CheckOutcome::notApplicable("a source takes no input")}, false, false},
        {"a contract fault", {CheckOutcome::fail("broken"), CheckOutcome::notApplicable("n/a")}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summaryOf(c.outcomes, false).failed(), c.failed) << c.name;
        EXPECT_EQ(summaryOf(c.outcomes, true).failed(), c.failedStrict) << c.name << " with --strict";
    }
}

// One check of each verdict. Each table row reads verdict, name, basis, reason. The warn was made
// with no basis given yet shows "robustness", and the n/a shows "-" as its basis. Each case gets
// its own "- " line, and a reproduce command appears only under a row that is not a pass.
TEST(ValidationReport, TheTableShowsEachBasisEveryCaseAndThePluginsWords) {
    ValidationSummary summary =
        summaryOf({CheckOutcome::fail("blend left on (2 problems in all, each listed)", {"first", "second"}),
                   CheckOutcome::warn("advice"), CheckOutcome::notApplicable("a source takes no input"),
                   CheckOutcome::pass("fine")},
                  false);
    // Two identical lines, so the report must fold them into one line marked "(x2)". The single
    // line must stay as it is.
    summary.results[0].pluginSaid = {"(log) hello", "(log) hello", "(output) bye"};
    const std::string table = ffglhost::formatValidationTable(summary);
    EXPECT_TRUE(std::regex_search(table, std::regex("\nfail +group\\.check0 +contract +blend left on"))) << table;
    EXPECT_TRUE(std::regex_search(table, std::regex("\nwarn +group\\.check1 +robustness +advice"))) << table;
    EXPECT_TRUE(std::regex_search(table, std::regex("\nn/a +group\\.check2 +- +a source"))) << table;
    EXPECT_NE(table.find("- first\n"), std::string::npos) << table;
    EXPECT_NE(table.find("- second\n"), std::string::npos) << table;
    EXPECT_NE(table.find("plugin said: (log) hello (x2)\n"), std::string::npos) << table;
    EXPECT_NE(table.find("plugin said: (output) bye\n"), std::string::npos) << table;
    EXPECT_NE(table.find("reproduce: ffgl-host validate x.so --only group.check0"), std::string::npos) << table;
    EXPECT_EQ(table.find("reproduce: ffgl-host validate x.so --only group.check3"), std::string::npos)
        << "no rerun command under a pass";
    // The summary counts come in the order pass, n/a, warn, fail and end with the fail count and a
    // newline. That is the text the Windows check greps as "0 fail".
    EXPECT_TRUE(std::regex_search(table, std::regex("1 pass, 1 n/a.*, 1 warn .*, 1 fail\n$"))) << table;

    // The JSON carries the same folded plugin lines as the table. The summary object ends with the
    // n/a count and "failed": true.
    const std::string json = ffglhost::formatValidationJson(summary);
    EXPECT_NE(json.find("\"result\": \"fail\", \"reason\": \"blend left on (2 problems in all, each listed)\", "
                        "\"basis\": \"contract\", \"cases\": [\"first\", \"second\"], "
                        "\"plugin_said\": [\"(log) hello (x2)\", \"(output) bye\"]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"not_applicable\": 1, \"failed\": true}"), std::string::npos) << json;
}

}  // namespace
