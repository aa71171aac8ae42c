// What render may do at its --out: the names of its own frames, and the outputs refused before
// anything is read or written (the input by identity, existing work without -y, a folder named as
// a video).
#include "tools/ffgl-host/OutputTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestTempFolder.h"

namespace {

using ffglhost::OutputKind;

// A rendered frame name is "frame_", at least four digits, then ".png" in lower case and nothing
// more. Five digits pass; three digits, a letter among the digits, a prefix, a hyphen, a trailing
// ".bak" or ".PNG" fail.
TEST(HostOutputTarget, OnlyTheRendersOwnFrameNamesCount) {
    for (const char* name : {"frame_0000.png", "frame_0123.png", "frame_12345.png"}) {
        EXPECT_TRUE(ffglhost::isRenderedFrameName(name)) << name;
    }
    for (const char* name : {"frame_000.png", "frame_00a1.png", "frame_0001.png.bak", "frame_0001.PNG",
                             "my_frame_0001.png", "frame-0001.png", "notes.txt", "frame_.png"}) {
        EXPECT_FALSE(ffglhost::isRenderedFrameName(name)) << name;
    }
}

TEST(HostOutputTarget, ExistingWorkAndTheInputAreRefused) {
    // The setup gives an input file, a hard link to it, an empty folder, a folder holding an old
    // frame, and a folder named like a .mov file.
    const std::filesystem::path folder = qivtest::freshTempFolder("output_target");
    const std::string input = (folder / "clip.mp4").string();
    std::ofstream(input) << "clip";
    // The link shares the input's file, so "is the input" has to be decided by file identity
    // rather than by comparing path text. The ".." path below checks the same thing.
    std::filesystem::create_hard_link(input, folder / "linked.mp4");
    std::filesystem::create_directories(folder / "empty");
    std::filesystem::create_directories(folder / "used");
    std::ofstream((folder / "used" / "frame_0000.png").string()) << "old";
    std::filesystem::create_directories(folder / "named.mov");
    struct Case {
        std::string out;
        OutputKind kind;
        bool overwrite;
        const char* message;  // "" for allowed
    };
    // -y never permits writing over the input, whether as a file, through "..", through the link,
    // or as a PNG folder. It never permits a PNG folder that holds the input either. A folder
    // named as a .mov output is refused. A folder with old frames is refused without -y and
    // allowed with it.
    const Case cases[] = {
        {(folder / "new.mp4").string(), OutputKind::Mp4, false, ""},
        {(folder / "new_folder").string(), OutputKind::PngFolder, false, ""},
        {(folder / "empty").string(), OutputKind::PngFolder, false, ""},
        {input, OutputKind::Mp4, true, "is the input"},
        {(folder / "empty" / ".." / "clip.mp4").string(), OutputKind::Mp4, true, "is the input"},
        {(folder / "linked.mp4").string(), OutputKind::Mp4, true, "is the input"},
        {(folder / "named.mov").string(), OutputKind::Mov, true, "is a folder"},
        {(folder / "used").string(), OutputKind::PngFolder, false, "is not empty"},
        {(folder / "used").string(), OutputKind::PngFolder, true, ""},
        {folder.string(), OutputKind::PngFolder, true, "holds the input"},
        {input, OutputKind::PngFolder, true, "is the input"},
    };
    for (const Case& c : cases) {
        std::string error;
        // checkOutputTarget returns whether the output may be used and fills error when it may
        // not.
        const bool allowed = ffglhost::checkOutputTarget(c.out, c.kind, input, c.overwrite, error);
        // An empty message marks an allowed case.
        EXPECT_EQ(allowed, *c.message == '\0') << c.out << ": " << error;
        if (!allowed) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.out << ": " << error;
        }
    }
    // The same file under a name that is not the input's: an existing file, refused without -y.
    std::ofstream((folder / "other.mp4").string()) << "other";
    std::string error;
    EXPECT_FALSE(ffglhost::checkOutputTarget((folder / "other.mp4").string(), OutputKind::Mp4, input, false, error));
    // Without -y the refusal mentions -y, so the user learns how to go ahead.
    EXPECT_NE(error.find("-y"), std::string::npos) << error;
    EXPECT_TRUE(ffglhost::checkOutputTarget((folder / "other.mp4").string(), OutputKind::Mp4, input, true, error));
}

// Only regular files with rendered-frame names are removed, and the count of removed files is
// returned: here 2. The look-alike ".bak" file, the notes, and a folder whose name matches the
// frame pattern are all kept.
TEST(HostOutputTarget, RemovingOldFramesLeavesEverythingElse) {
    const std::filesystem::path folder = qivtest::freshTempFolder("old_frames");
    for (const char* name : {"frame_0000.png", "frame_0001.png", "notes.txt", "frame_0001.png.bak"}) {
        std::ofstream((folder / name).string()) << "x";
    }
    std::filesystem::create_directories(folder / "frame_0002.png");  // a folder, not a frame
    std::string error;
    EXPECT_EQ(ffglhost::removeRenderedFrames(folder.string(), error), 2) << error;
    EXPECT_FALSE(std::filesystem::exists(folder / "frame_0000.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "frame_0001.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "frame_0001.png.bak"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "frame_0002.png"));
}

}  // namespace
