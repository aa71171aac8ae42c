// ffgl-host's command line: help and the version before anything else is checked, --start for
// render and bench, and the usage errors a user sees.
#include "tools/ffgl-host/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QivVersion.h"

namespace {

using ffglhost::CommandLine;
using Action = ffglhost::CommandLine::Action;

// Each case lists only the words a user types; the program name is put in front here so
// parseCommandLine gets an argv-like list. The vector is taken by value, so the insert leaves the
// case's own list untouched.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ffgl-host");
    return ffglhost::parseCommandLine(args);
}

// Gives the arguments as one space-separated line for failure messages, e.g. {"render", "x.so",
// "--start"} reads "render x.so --start".
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text;
}

// --version wins wherever it stands: after a command, and beside "--frames 0", which on its own is
// a usage error for bench.
TEST(HostCommandLine, VersionNamesTheHostAndTheProjectVersion) {
    EXPECT_EQ(parse({"--version"}).action, Action::Version);
    // After a command too, whatever else is there.
    EXPECT_EQ(parse({"render", "--version"}).action, Action::Version);
    EXPECT_EQ(parse({"bench", "x.so", "--frames", "0", "--version"}).action, Action::Version);
    const std::string text = ffglhost::versionText();
    // The version text is the host's name, then the project label with QIV_VERSION_STRING in
    // parentheses, and a trailing newline.
    EXPECT_EQ(text, std::string("ffgl-host (Qiv Nimbra ") + QIV_VERSION_STRING + ")\n");
}

// Help is picked before any value is checked, so a bad --size, a negative --start, --frames 0 or
// an unknown option next to --help or -h still yields Help. The command field tells whose usage to
// show: "" for the general one.
TEST(HostCommandLine, HelpComesBeforeAnyOtherCheck) {
    struct Case {
        std::vector<std::string> args;
        // "" means the general usage, not one command's.
        const char* command;  // whose usage
    };
    // As a command, "help" takes the next word as the command whose usage is wanted, so "help
    // bench" gives "bench".
    const Case cases[] = {
        {{"--help"}, ""},
        {{"-h"}, ""},
        {{"help"}, ""},
        {{"help", "bench"}, "bench"},
        {{"render", "--help"}, "render"},
        {{"render", "-h"}, "render"},
        {{"bench", "--help"}, "bench"},
        {{"info", "-h"}, "info"},
        {{"render", "x.so", "--help"}, "render"},
        {{"render", "x.so", "--size", "nonsense", "--help"}, "render"},
        {{"bench", "x.so", "--start", "-5", "-h"}, "bench"},
        {{"bench", "--frames", "0", "--bogus", "--help"}, "bench"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // The parse error is printed so a case that fell into a usage error shows why.
        EXPECT_EQ(line.action, Action::Help) << joined(c.args) << ": " << line.error;
        EXPECT_EQ(line.command, c.command) << joined(c.args);
    }
}

// Each command's usage holds its own synopsis and the exit statuses but not the other commands'
// synopses. The general usage ("") names all three commands, --version, the per-command help, and
// the statuses 0, 1 and 2, each padded with two spaces.
TEST(HostCommandLine, UsageIsPerCommandAndListsTheExitStatuses) {
    struct Case {
        const char* command;
        // has: substrings that must appear; lacks: substrings that must not.
        std::vector<const char*> has;
        std::vector<const char*> lacks;
    };
    const Case cases[] = {
        {"render",
         {"ffgl-host render PLUGIN", "--start SECONDS", "exit status", "  2  "},
         {"bench PLUGIN", "info PLUGIN"}},
        {"bench", {"ffgl-host bench PLUGIN", "--start SECONDS", "--warmup", "exit status"}, {"render PLUGIN"}},
        {"info", {"ffgl-host info PLUGIN", "exit status"}, {"render PLUGIN", "bench PLUGIN"}},
        {"",
         {"info PLUGIN", "render PLUGIN", "bench PLUGIN", "--version", "COMMAND --help", "  0  ", "  1  ", "  2  "},
         {}},
    };
    for (const Case& c : cases) {
        const std::string text = ffglhost::usageText(c.command);
        for (const char* part : c.has) EXPECT_NE(text.find(part), std::string::npos) << c.command << ": " << part;
        for (const char* part : c.lacks) EXPECT_EQ(text.find(part), std::string::npos) << c.command << ": " << part;
    }
}

// Without --start the first frame time is 0. The value may sit anywhere among the options and may
// be written in exponent form: "3600e0" reads as 3600.
TEST(HostCommandLine, StartSetsTheFirstFrameTimeForRenderAndBench) {
    struct Case {
        std::vector<std::string> args;
        double expected;
    };
    const Case cases[] = {
        {{"render", "x.so"}, 0.0},
        {{"render", "x.so", "--start", "7200"}, 7200.0},
        {{"render", "x.so", "--start", "0"}, 0.0},
        {{"render", "x.so", "--frames", "5", "--start", "1.5", "--fps", "60"}, 1.5},
        {{"render", "x.so", "--start", "3600e0"}, 3600.0},
        {{"bench", "x.so"}, 0.0},
        {{"bench", "x.so", "--start", "86400", "--json"}, 86400.0},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::Run) << joined(c.args) << ": " << line.error;
        // Render and bench keep their own job fields, so the start time is read from whichever job
        // the parsed command names.
        const double start = line.command == "render" ? line.render.startSeconds : line.bench.startSeconds;
        EXPECT_DOUBLE_EQ(start, c.expected) << joined(c.args);
    }
}

// Each case must yield a usage error, the given command, and an error containing the message.
// --start refuses negatives, infinities, NaN, a value too large for a double (1e400), words and
// the empty string; a missing value has its own message. --fps must be above 0 and at most 1000.
// --size refuses "x", "-1x-1" and "0x360" for render, and "640x" for bench.
TEST(HostCommandLine, BadArgumentsAreUsageErrorsThatSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* command;
        const char* message;  // part of the error
    };
    // No arguments at all: a usage error with no command. An empty message is found at position 0,
    // so here only the action and command are checked.
    const Case cases[] = {
        {{}, "", ""},
        {{"draw", "x.so"}, "", "unknown command \"draw\""},
        {{"render"}, "render", "no plugin given"},
        {{"bench", "--json"}, "bench", "no plugin given"},
        {{"render", "x.so", "--start", "-1"}, "render", "--start wants a number of seconds, 0 or more, not \"-1\""},
        {{"render", "x.so", "--start", "-0.5"}, "render", "--start wants"},
        {{"render", "x.so", "--start", "inf"}, "render", "--start wants"},
        {{"render", "x.so", "--start", "nan"}, "render", "--start wants"},
        {{"render", "x.so", "--start", "1e400"}, "render", "--start wants"},
        {{"render", "x.so", "--start", "two hours"}, "render", "--start wants"},
        {{"render", "x.so", "--start", ""}, "render", "--start wants"},
        {{"render", "x.so", "--start"}, "render", "--start needs a value"},
        {{"bench", "x.so", "--start", "-3600"}, "bench", "--start wants"},
        {{"bench", "x.so", "--start", "-inf"}, "bench", "--start wants"},
        {{"info", "x.so", "--start", "10"}, "info", "unknown option for info: --start"},
        {{"render", "x.so", "--size", "big"}, "render", "--size wants WxH"},
        {{"bench", "x.so", "--frames", "0"}, "bench", "frames must be at least 1"},
        {{"render", "x.so", "--fps", "0"}, "render", "--fps wants a number of frames per second above 0"},
        {{"render", "x.so", "--fps", "1e9"}, "render", "at most 1000, not \"1e9\""},
        {{"render", "x.so", "--fps", "-30"}, "render", "--fps wants"},
        {{"render", "x.so", "--size", "x"}, "render", "--size wants"},
        {{"render", "x.so", "--size", "-1x-1"}, "render", "--size wants"},
        {{"render", "x.so", "--size", "0x360"}, "render", "--size wants"},
        {{"bench", "x.so", "--size", "640x"}, "bench", "--size wants"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::UsageError) << joined(c.args);
        EXPECT_EQ(line.command, c.command) << joined(c.args);
        // find returns npos only when the message is absent from the error.
        EXPECT_NE(line.error.find(c.message), std::string::npos) << joined(c.args) << ": " << line.error;
    }
}

// A usage error is one line and where to look, so the line stays in sight.
TEST(HostCommandLine, AUsageErrorPointsAtTheCommandsHelp) {
    // The hint names the command's own help, or the general help when the command is "".
    EXPECT_EQ(ffglhost::usageHint("render"), "see `ffgl-host render --help`\n");
    EXPECT_EQ(ffglhost::usageHint(""), "see `ffgl-host --help`\n");
}

// --live-clock and -y (or --overwrite) set separate render flags and combine in either order.
TEST(HostCommandLine, RenderSwitchesReachTheJob) {
    struct Case {
        std::vector<std::string> args;
        bool liveClock, overwrite;
    };
    const Case cases[] = {
        {{"render", "x.so"}, false, false},
        {{"render", "x.so", "--live-clock"}, true, false},
        {{"render", "x.so", "-y"}, false, true},
        {{"render", "x.so", "--overwrite", "--live-clock"}, true, true},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::Run) << joined(c.args) << ": " << line.error;
        EXPECT_EQ(line.render.liveClock, c.liveClock) << joined(c.args);
        EXPECT_EQ(line.render.overwrite, c.overwrite) << joined(c.args);
    }
    // -y is a render option only; bench refuses it.
    EXPECT_EQ(parse({"bench", "x.so", "-y"}).action, Action::UsageError);
}

// One dimension of --size leaves the other (0) to the input's shape.
TEST(HostCommandLine, RenderSizeMayGiveOneDimension) {
    struct Case {
        const char* size;
        int width, height;
    };
    // The X may be upper case, and a dimension given as -1 reads as 0, the same as leaving it out:
    // "640x-1" gives 640 by 0.
    const Case cases[] = {{"640x360", 640, 360}, {"640x", 640, 0},   {"640x-1", 640, 0},
                          {"x360", 0, 360},      {"-1x360", 0, 360}, {"64X48", 64, 48}};
    for (const Case& c : cases) {
        const CommandLine line = parse({"render", "x.so", "--size", c.size});
        ASSERT_EQ(line.action, Action::Run) << c.size << ": " << line.error;
        EXPECT_EQ(line.render.width, c.width) << c.size;
        EXPECT_EQ(line.render.height, c.height) << c.size;
        // Any --size turns off the size taken from a clip, even when one dimension is 0.
        EXPECT_FALSE(line.render.sizeFromClip) << c.size;
    }
}

// Each option lands in its job field: --set keeps "Name=Value" as one string, and --out goes to
// outDir.
TEST(HostCommandLine, OptionsStillReachTheJobs) {
    const CommandLine render = parse({"render", "x.so", "--size", "320x180", "--frames", "12", "--fps", "25", "--set",
                                      "Palette=Violet", "--out", "/tmp/o", "--check-state"});
    ASSERT_EQ(render.action, Action::Run) << render.error;
    EXPECT_EQ(render.command, "render");
    EXPECT_EQ(render.render.pluginPath, "x.so");
    EXPECT_EQ(render.render.width, 320);
    EXPECT_EQ(render.render.height, 180);
    EXPECT_EQ(render.render.frames, 12);
    EXPECT_DOUBLE_EQ(render.render.fps, 25.0);
    EXPECT_EQ(render.render.settings, std::vector<std::string>{"Palette=Violet"});
    EXPECT_EQ(render.render.outDir, "/tmp/o");
    EXPECT_TRUE(render.render.checkState);

    // --warmup 0 is allowed, unlike --frames 0. --passes takes no value, so the --json after it is
    // read as a separate switch.
    const CommandLine bench = parse({"bench", "x.so", "--warmup", "0", "--passes", "--json"});
    ASSERT_EQ(bench.action, Action::Run) << bench.error;
    EXPECT_EQ(bench.bench.warmup, 0);
    EXPECT_TRUE(bench.bench.passes);
    EXPECT_TRUE(bench.bench.json);

    // info has its own job with --json and --instance flags.
    const CommandLine info = parse({"info", "x.so", "--json", "--instance"});
    ASSERT_EQ(info.action, Action::Run) << info.error;
    EXPECT_TRUE(info.info.json);
    EXPECT_TRUE(info.info.withInstance);
}

}  // namespace
