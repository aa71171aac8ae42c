// The lines a validator child process writes and the parent reads back: what the parent makes of
// them decides which check a crash is blamed on.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tools/ffgl-host/validate/ChildProtocol.h"

namespace {

using ffglhost::beginLine;
using ffglhost::callLine;
using ffglhost::CheckOutcome;
using ffglhost::resultLine;

// The same lines as a Windows program writes them to a text-mode stream.
std::string crlf(const std::string& lines) {
    // Puts a '\r' in front of every '\n' and copies every other character as it is, so "a\nb\n"
    // becomes "a\r\nb\r\n". A string with no newline comes back unchanged, and an empty string
    // gives an empty string.
    std::string out;
    for (const char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Each case gives a child's whole output and three expectations. The first is how many result
// lines the parser accepts. The second is the check whose begin line has no result after it, or
// empty when there is none. The third is the last call line written inside that unfinished check,
// or empty when it made no call before the output stopped.
TEST(ChildProtocol, ResultsAndTheCheckACrashInterrupted) {
    struct Case {
        const char* name;
        std::string output;
        std::size_t results;
        std::string unfinished;
        std::string lastCall;
    };
    // In the half-line case, a result line cut off partway must not count, so the result count is
    // 0 and "a.one" stays unfinished. In the plugin-lines case, a line such as "pass\tnot ours"
    // that the plugin printed must not be read as a verdict: only the real result line is counted.
    const Case cases[] = {
        {"nothing written", "", 0, "", ""},
        {"one check done", beginLine("a.one") + callLine("x") + resultLine("a.one", CheckOutcome::pass("fine")), 1, "",
         ""},
        {"a crash in the second check, in its second call",
         beginLine("a.one") + callLine("x") + resultLine("a.one", CheckOutcome::pass("fine")) + beginLine("a.two") +
             callLine("y") + callLine("z"),
         1, "a.two", "z"},
        {"a crash before the check's first call",
         beginLine("a.one") + callLine("x") + resultLine("a.one", CheckOutcome::pass("fine")) + beginLine("a.two"), 1,
         "a.two", ""},
        {"a crash with half a line written", beginLine("a.one") + "@ffgl-host-validate res", 0, "a.one", ""},
        {"the plugin's own lines in between",
         "hello from the plugin\n" + beginLine("a.one") + "pass\tnot ours\n" +
             resultLine("a.one", CheckOutcome::warn("odd")),
         1, "", ""},
        {"lines ending in \\r\\n, as a Windows child writes them",
         crlf(beginLine("a.one")) + crlf(callLine("x")) + crlf(resultLine("a.one", CheckOutcome::pass("fine"))) +
             crlf(beginLine("a.two")) + crlf(callLine("y")),
         1, "a.two", "y"},
    };
    // Each case's name goes into the failure message, so a mismatch says which case it was.
    for (const Case& c : cases) {
        const ffglhost::ChildReport report = ffglhost::parseChildOutput(c.output);
        EXPECT_EQ(report.results.size(), c.results) << c.name;
        EXPECT_EQ(report.unfinished, c.unfinished) << c.name;
        EXPECT_EQ(report.lastCall, c.lastCall) << c.name;
    }
}

// A reason holding a tab and a newline must not break the line-based protocol. Each of those
// characters comes back as one space, so "first\tsecond\nthird" reads "first second third".
TEST(ChildProtocol, AReasonWithTabsAndNewlinesComesBackOnOneLine) {
    const std::string text = resultLine("g.c", CheckOutcome::fail("first\tsecond\nthird"));
    // The begin line comes before the result, as it does when a real child writes them.
    const ffglhost::ChildReport report = ffglhost::parseChildOutput(beginLine("g.c") + text);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].check, "g.c");
    EXPECT_EQ(report.results[0].outcome.verdict, ffglhost::Verdict::Fail);
    EXPECT_EQ(report.results[0].outcome.reason, "first second third");
}

// Five outcomes are written as begin/result pairs under the same check name. Each must come back
// at the same index, with its verdict, basis, reason and list of cases intact. This includes a
// pass with a basis other than the default, and warn and fail outcomes with several cases each.
TEST(ChildProtocol, EachOutcomeComesBackWithItsBasisAndEveryCase) {
    const CheckOutcome outcomes[] = {
        CheckOutcome::pass("held"),
        CheckOutcome::pass("held beyond the contract", ffglhost::Basis::Robustness),
        CheckOutcome::warn("advice", {"first case", "second case", "third case"}),
        CheckOutcome::fail("broken", {"one", "two"}),
        CheckOutcome::notApplicable("no input"),
    };
    std::string output;
    // The check name repeats here; each result still counts, because it follows its own begin
    // line.
    for (const CheckOutcome& outcome : outcomes) output += beginLine("g.c") + resultLine("g.c", outcome);
    const ffglhost::ChildReport report = ffglhost::parseChildOutput(output);
    ASSERT_EQ(report.results.size(), std::size(outcomes));
    for (std::size_t i = 0; i < std::size(outcomes); ++i) {
        // Labels any failure in this iteration with the outcome's reason, so a mismatch shows
        // which outcome it was.
        SCOPED_TRACE(outcomes[i].reason);
        EXPECT_EQ(report.results[i].outcome.verdict, outcomes[i].verdict);
        EXPECT_EQ(report.results[i].outcome.basis, outcomes[i].basis);
        EXPECT_EQ(report.results[i].outcome.reason, outcomes[i].reason);
        EXPECT_EQ(report.results[i].outcome.cases, outcomes[i].cases);
    }
}

// Lines that are not part of the protocol are kept as what the plugin said. Plain lines are tagged
// "(output)" and lines written through saidLine are tagged "(log)". Chatter written before any
// begin line goes with the first check's result.
TEST(ChildProtocol, WhatThePluginSaysStaysWithTheCheckItCameIn) {
    const std::string output = "loading chatter\n" + beginLine("a.one") + ffglhost::saidLine("log: compile error") +
                               "stdout: line 3\n" + resultLine("a.one", CheckOutcome::fail("no instance")) +
                               beginLine("a.two") + "stderr: dying\n" + callLine("process (17)");
    const ffglhost::ChildReport report = ffglhost::parseChildOutput(output);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(
        report.results[0].pluginSaid,
        (std::vector<std::string>{"(output) loading chatter", "(log) log: compile error", "(output) stdout: line 3"}));
    // The plugin's lines after the last begin line have no result to join, so they land in
    // unfinishedSaid instead of any result.
    EXPECT_EQ(report.unfinished, "a.two");
    EXPECT_EQ(report.unfinishedSaid, std::vector<std::string>{"(output) stderr: dying"});
}

}  // namespace
