// The render options for video: what a clip decides when --size, --frames or --fps are left out,
// --from and --alpha, and the video outputs refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ffgl-host/CommandLine.h"

namespace {

using ffglhost::CommandLine;
using Action = ffglhost::CommandLine::Action;

// Every case here is a render of x.so, so the lists hold only render's options.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffgl-host", "render", "x.so"});
    return ffglhost::parseCommandLine(args);
}

// With --input, each of size, frames and fps that is not given is marked to come from the clip,
// and each one given is not. The last case has no --input and gives all three values, so none are
// taken from a clip.
TEST(HostVideoOptions, AClipDecidesWhatIsNotGiven) {
    struct Case {
        std::vector<std::string> args;
        bool size, frames, fps;  // left to the clip
    };
    const Case cases[] = {
        {{"--input", "clip.mp4"}, true, true, true},
        {{"--input", "clip.mp4", "--size", "320x180"}, false, true, true},
        {{"--input", "clip.mp4", "--frames", "10"}, true, false, true},
        {{"--input", "clip.mp4", "--fps", "25"}, true, true, false},
        {{"--fps", "25", "--frames", "3", "--size", "64x48"}, false, false, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::Run) << line.error;
        EXPECT_EQ(line.render.sizeFromClip, c.size);
        EXPECT_EQ(line.render.framesFromClip, c.frames);
        EXPECT_EQ(line.render.fpsFromClip, c.fps);
    }
}

TEST(HostVideoOptions, FromAndAlphaReachTheJob) {
    // --out keeps a file name such as "result.mov" in outDir, the same field that holds a folder.
    const CommandLine line = parse({"--input", "clip.mov", "--from", "12", "--alpha", "--out", "result.mov"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    EXPECT_EQ(line.render.firstClipFrame, 12);
    EXPECT_TRUE(line.render.alpha);
    EXPECT_EQ(line.render.outDir, "result.mov");
    // Without the options, the first clip frame is 0 and alpha is off.
    EXPECT_EQ(parse({}).render.firstClipFrame, 0);
    EXPECT_FALSE(parse({}).render.alpha);
}

// The output's extension decides the checks. ".avi" is unknown, and --alpha needs ".mov". Without
// --alpha, .mp4 and .mov both need even width and height. An odd size passes for .mov with
// --alpha, and for an output without an extension.
TEST(HostVideoOptions, VideoOutputsTheCodecsCannotTakeAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        // An empty message marks a case that must parse as Run.
        const char* message;  // "" for accepted
    };
    const Case cases[] = {
        {{"--out", "result.avi"}, "unknown extension \".avi\""},
        {{"--out", "result.mp4", "--alpha"}, "--alpha needs a .mov output"},
        {{"--out", "result.mp4", "--size", "641x360"}, "even width and height, and 641x360 is not"},
        {{"--out", "result.mov", "--size", "640x361"}, "even width and height"},
        {{"--out", "result.mov", "--size", "641x361", "--alpha"}, ""},
        {{"--out", "frames", "--size", "641x361"}, ""},
        {{"--from", "-1"}, "--from must be a frame index, 0 or more"},
        {{"--from", "two"}, "--from wants a whole number"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        if (*c.message == '\0') {
            EXPECT_EQ(line.action, Action::Run) << line.error;
        } else {
            // A refused case must be a usage error whose text contains the message.
            EXPECT_EQ(line.action, Action::UsageError);
            EXPECT_NE(line.error.find(c.message), std::string::npos) << line.error;
        }
    }
}

// The render usage has to mention clip input, --from, --alpha, the two video extensions and the
// even-size rule.
TEST(HostVideoOptions, UsageNamesTheVideoOptions) {
    const std::string text = ffglhost::usageText("render");
    for (const char* part : {"video clip", "--from N", "--alpha", ".mp4 or .mov", "even sizes"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
