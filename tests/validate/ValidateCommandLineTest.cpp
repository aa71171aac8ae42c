// `ffgl-host validate`'s command line: what reaches the job, and what is a usage error (exit 2)
// with the reason said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ffgl-host/CommandLine.h"

namespace {

using ffglhost::CommandLine;

// Puts the program name in front, as argv[0] holds it, so each test lists only the words after it.
// args is taken by value and changed in place.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ffgl-host");
    return ffglhost::parseCommandLine(args);
}

// First the defaults of a bare "validate x.so": 64x48, table output, not strict, every check, a
// 120 s group limit and no fixed slow limit. Next every user option at once. Last the two options
// a parent passes to a group's child.
TEST(ValidateCommandLine, OptionsReachTheJob) {
    const CommandLine plain = parse({"validate", "x.so"});
    ASSERT_EQ(plain.action, CommandLine::Action::Run) << plain.error;
    EXPECT_EQ(plain.validate.pluginPath, "x.so");
    EXPECT_EQ(plain.validate.width, 64);
    EXPECT_EQ(plain.validate.height, 48);
    EXPECT_FALSE(plain.validate.json);
    EXPECT_FALSE(plain.validate.strict);
    EXPECT_TRUE(plain.validate.only.empty());
    EXPECT_TRUE(plain.validate.runGroup.empty()) << "a user's run is the parent, not a group's child";
    EXPECT_EQ(plain.validate.timeoutSeconds, 120);
    EXPECT_EQ(plain.validate.slowCallSeconds, 0) << "slow is measured against this machine's copy";

    // "--group-limit" sets timeoutSeconds and "--slow-limit" sets slowCallSeconds. The "--size"
    // value 32x24 splits at the 'x' into width 32 and height 24.
    const CommandLine full = parse({"validate", "x.so", "--size", "32x24", "--json", "--only", "lifecycle.memory",
                                    "--group-limit", "900", "--strict", "--slow-limit", "60"});
    ASSERT_EQ(full.action, CommandLine::Action::Run) << full.error;
    EXPECT_EQ(full.validate.timeoutSeconds, 900);
    EXPECT_EQ(full.validate.slowCallSeconds, 60);
    EXPECT_EQ(full.validate.width, 32);
    EXPECT_EQ(full.validate.height, 24);
    EXPECT_TRUE(full.validate.json);
    EXPECT_TRUE(full.validate.strict);
    EXPECT_EQ(full.validate.only, "lifecycle.memory");

    // A child's command line: the group to run, and the index of the check it starts from.
    const CommandLine child = parse({"validate", "x.so", "--run-group", "time", "--from", "2"});
    ASSERT_EQ(child.action, CommandLine::Action::Run) << child.error;
    EXPECT_EQ(child.validate.runGroup, "time");
    EXPECT_EQ(child.validate.firstCheck, 2);
}

// Every case must be a usage error, attributed to the validate command, whose text contains the
// fragment given. Fragments such as "size must be between" are only the start of the message, so
// the words after them can change freely. The "soon" case asks only that the option be named.
TEST(ValidateCommandLine, BadArgumentsAreUsageErrorsThatSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // part of the error
    };
    // "--json" alone still counts as no plugin given: an option is never taken as the plugin path.
    // A zero for --group-limit or --slow-limit is refused, and so is -1 for --from.
    const Case cases[] = {
        {{"validate"}, "no plugin given"},
        {{"validate", "--json"}, "no plugin given"},
        {{"validate", "x.so", "--only", "memory"}, "no check called \"memory\""},
        {{"validate", "x.so", "--only"}, "--only needs a value"},
        {{"validate", "x.so", "--size", "0x48"}, "--size wants WxH"},
        {{"validate", "x.so", "--size", "8192x8192"}, "size must be between"},
        {{"validate", "x.so", "--frames", "3"}, "unknown option for validate: --frames"},
        {{"validate", "x.so", "--from", "-1"}, "--from wants"},
        {{"validate", "x.so", "--group-limit", "0"}, "--group-limit wants"},
        {{"validate", "x.so", "--group-limit", "soon"}, "--group-limit"},
        {{"validate", "x.so", "--slow-limit", "0"}, "--slow-limit wants"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // The case's fragment is printed with a failure, so it shows which case went wrong.
        EXPECT_EQ(line.action, CommandLine::Action::UsageError) << c.message;
        EXPECT_EQ(line.command, "validate") << c.message;
        EXPECT_NE(line.error.find(c.message), std::string::npos) << line.error;
    }
}

}  // namespace
