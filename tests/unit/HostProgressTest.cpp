// The progress line of long renders and benches: its figures and wording, and when it is written
// (times are handed to the meter, so the schedule is checked without waiting).
#include "tools/ffgl-host/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(HostProgress, DurationsReadAsSecondsMinutesOrHours) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0 s"},      {-3.0, "0 s"},       {59.4, "59 s"},      {59.6, "1:00"},        {185.0, "3:05"},
        {3599.0, "59:59"}, {3600.0, "1:00:00"}, {3723.0, "1:02:03"}, {36000.0, "10:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(ffglhost::formatDuration(c.seconds), c.expected) << c.seconds;
}

TEST(HostProgress, LineShowsFramesRateAndTimeLeft) {
    struct Case {
        const char* name;
        const char* label;
        int done;
        int total;
        double elapsed;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing done yet", "render", 0, 900, 0.0, "render: 0/900 frames (0%), -- fps"},
        {"frames but no time measured", "render", 5, 900, 0.0, "render: 5/900 frames (0%), -- fps"},
        {"time left from the remaining frames", "render", 120, 900, 5.0,
         "render: 120/900 frames (13%), 24.0 fps, 33 s left"},
        {"minutes left", "render", 30, 3630, 1.0, "render: 30/3630 frames (0%), 30.0 fps, 2:00 left"},
        {"hours left", "render", 100, 100000, 10.0, "render: 100/100000 frames (0%), 10.0 fps, 2:46:30 left"},
        {"the percentage does not round up to 100 early", "bench", 999, 1000, 10.0,
         "bench: 999/1000 frames (99%), 99.9 fps, 0 s left"},
        {"all done reads the time taken", "bench", 70, 70, 2.5, "bench: 70/70 frames (100%), 28.0 fps, done in 3 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ffglhost::formatProgress(c.label, c.done, c.total, c.elapsed), c.expected) << c.name;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HostProgress, ShortRunsShowNothing) {
    for (ffglhost::ProgressStyle style : {ffglhost::ProgressStyle::Lines, ffglhost::ProgressStyle::Terminal}) {
        std::ostringstream out;
        ffglhost::ProgressMeter meter(out, style, "render", 30);
        for (int i = 1; i <= 30; ++i) meter.update(i, i * 0.03);
        meter.finish(30, 0.9);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(HostProgress, OffShowsNothingEvenForLongRuns) {
    std::ostringstream out;
    ffglhost::ProgressMeter meter(out, ffglhost::ProgressStyle::Off, "render", 100);
    for (int i = 1; i <= 100; ++i) meter.update(i, i * 1.0);
    meter.finish(100, 100.0);
    EXPECT_EQ(out.str(), "");
}

TEST(HostProgress, LinesEveryFewSecondsAndALastOne) {
    std::ostringstream out;
    ffglhost::ProgressMeter meter(out, ffglhost::ProgressStyle::Lines, "render", 100);
    // Ten frames a second for ten seconds.
    for (int i = 1; i <= 100; ++i) meter.update(i, i * 0.1);
    meter.finish(100, 10.0);
    const std::vector<std::string> lines = splitLines(out.str());
    EXPECT_EQ(out.str().find('\r'), std::string::npos) << "no carriage returns in a log";
    // At 1.0 s (the first), 6.0 s (five later), then the last.
    ASSERT_EQ(lines.size(), 3u) << out.str();
    EXPECT_EQ(lines[0], "render: 10/100 frames (10%), 10.0 fps, 9 s left");
    EXPECT_EQ(lines[1], "render: 60/100 frames (60%), 10.0 fps, 4 s left");
    EXPECT_EQ(lines[2], "render: 100/100 frames (100%), 10.0 fps, done in 10 s");
}

TEST(HostProgress, TerminalRewritesOneLineAndEndsIt) {
    std::ostringstream out;
    ffglhost::ProgressMeter meter(out, ffglhost::ProgressStyle::Terminal, "bench", 100);
    meter.update(50, 1.0);
    meter.update(50, 1.1);  // too soon after the last redraw
    meter.update(51, 6.0);  // slower now: the rate loses a digit and the line gets shorter
    meter.finish(100, 7.0);
    const std::string text = out.str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\r');
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line only";
    std::vector<std::string> draws;
    std::istringstream in(text.substr(1, text.size() - 2));
    for (std::string draw; std::getline(in, draw, '\r');) draws.push_back(draw);
    ASSERT_EQ(draws.size(), 3u) << text;
    EXPECT_EQ(draws[0], "bench: 50/100 frames (50%), 50.0 fps, 1 s left");
    // A space over the last character of the longer line before.
    EXPECT_EQ(draws[1], "bench: 51/100 frames (51%), 8.5 fps, 6 s left ");
    EXPECT_EQ(draws[2], "bench: 100/100 frames (100%), 14.3 fps, done in 7 s");
}

// A last line already shown as it is (the run ended just as a line was due) is not shown again.
TEST(HostProgress, LinesShowTheLastFiguresOnce) {
    std::ostringstream out;
    ffglhost::ProgressMeter meter(out, ffglhost::ProgressStyle::Lines, "render", 60);
    for (int i = 1; i <= 60; ++i) meter.update(i, i * 0.1);  // lines at 1.0 s and 6.0 s, the last frame
    meter.finish(60, 6.0);
    const std::vector<std::string> lines = splitLines(out.str());
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_EQ(lines[1], "render: 60/60 frames (100%), 10.0 fps, done in 6 s");
}

// On a terminal narrower than the line, each draw is cut to one column less than the width: a line
// that wraps cannot be redrawn in place by a carriage return.
TEST(HostProgress, TerminalLinesFitANarrowTerminal) {
    std::ostringstream out;
    ffglhost::ProgressMeter meter(out, ffglhost::ProgressStyle::Terminal, "render", 100, 30);
    meter.update(50, 1.0);
    meter.update(60, 2.0);
    meter.finish(100, 3.0);
    const std::string text = out.str();
    std::istringstream in(text.substr(1, text.size() - 2));
    int draws = 0;
    for (std::string draw; std::getline(in, draw, '\r'); ++draws) {
        EXPECT_EQ(draw.size(), 29u) << draw;
    }
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(text.substr(1, 29), "render: 50/100 frames (50%), ");
}

}  // namespace
