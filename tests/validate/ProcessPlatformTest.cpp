// How the validator runs its child processes: what a child wrote and how it ended are what a
// failed check reports, so each way of ending must come back as itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ffgl-host/validate/ProcessPlatform.h"

namespace {

TEST(ProcessPlatform, EachWayAChildEndsIsToldApart) {
    struct Case {
        std::vector<std::string> arguments;
        bool started;
        bool finishedNormally;
        int exitCode;
        std::string output;
        std::string how;  // part of the description
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "echo one; echo two"}, true, true, 0, "one\ntwo\n", "exit code 0"},
        {{"/bin/sh", "-c", "echo partial; exit 3"}, true, true, 3, "partial\n", "exit code 3"},
        {{"/bin/sh", "-c", "echo before; kill -SEGV $$"}, true, false, 0, "before\n", "signal 11"},
        {{"/bin/sh", "-c", "kill -ABRT $$"}, true, false, 0, "", "signal 6"},
        {{"/nonexistent/program"}, false, false, 0, "", "cannot run /nonexistent/program"},
    };
    for (const Case& c : cases) {
        const ffglhost::ChildRun run = ffglhost::runChildProcess(c.arguments, 60);
        const std::string name = c.arguments.back();
        EXPECT_EQ(run.started, c.started) << name;
        EXPECT_EQ(run.finishedNormally, c.finishedNormally) << name;
        EXPECT_EQ(run.exitCode, c.exitCode) << name;
        EXPECT_FALSE(run.timedOut) << name;
        EXPECT_EQ(run.output, c.output) << name;
        EXPECT_NE(run.how.find(c.how), std::string::npos) << name << ": " << run.how;
    }
}

// The time limit is on silence: a child that keeps writing runs past it, a silent one is stopped.
TEST(ProcessPlatform, OnlyASilentChildIsStopped) {
    const ffglhost::ChildRun talking = ffglhost::runChildProcess(
        {"/bin/sh", "-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do echo $i; sleep 0.2; done"}, 2);
    EXPECT_FALSE(talking.timedOut) << talking.how;
    EXPECT_TRUE(talking.finishedNormally) << talking.how;
    const ffglhost::ChildRun silent = ffglhost::runChildProcess({"/bin/sh", "-c", "echo start; exec sleep 60"}, 1);
    EXPECT_TRUE(silent.timedOut) << silent.how;
    EXPECT_EQ(silent.output, "start\n");
    EXPECT_NE(silent.how.find("no sign of progress for 1 s"), std::string::npos) << silent.how;
}

TEST(ProcessPlatform, TheProgramFindsItselfAndItsMemory) {
    EXPECT_NE(ffglhost::currentExecutablePath().find("validate_tests"), std::string::npos);
    EXPECT_GT(ffglhost::residentMemoryBytes(), 0u);
}

}  // namespace
