// Writing video: what the host writes reads back as the picture it rendered (over black for H.264,
// with its alpha for ProRes 4444), frames in order at the rate asked for, and a file only ever
// appears under its own name complete; setups the codecs cannot take are refused up front.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VideoTestPictures.h"
#include "tools/ffgl-host/FrameOutput.h"
#include "tools/ffgl-host/VideoReader.h"
#include "tools/ffgl-host/VideoWriter.h"

namespace {

using ffglhost::Image;
using ffglhost::VideoCodec;
using ffglhost::VideoReader;
using ffglhost::VideoWriter;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(VideoWriter, WrittenFramesReadBackInOrderWithinTheCodecsTolerance) {
    SKIP_WITHOUT_VIDEO();
    struct Case {
        const char* file;
        VideoCodec codec;
        int width, height;
        double fps;
        bool alpha;  // read back with its alpha; else opaque, the picture over black
    };
    // The 30000/1001 case checks that a fractional rate comes back within 1e-6, and the 65x49
    // ProRes case checks that ProRes takes odd sizes, which H.264 refuses below.
    const Case cases[] = {
        {"h264.mp4", VideoCodec::H264, kWidth, kHeight, 25.0, false},
        {"h264.mov", VideoCodec::H264, kWidth, kHeight, 30000.0 / 1001.0, false},
        {"prores.mov", VideoCodec::ProRes4444, kWidth, kHeight, 24.0, true},
        {"prores_odd.mov", VideoCodec::ProRes4444, kWidth + 1, kHeight + 1, 30.0, true},
    };
    const std::string folder = qivtest::freshFolder("writer");
    const int frameCount = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        std::string error;
        {
            const std::unique_ptr<VideoWriter> writer =
                VideoWriter::open(path, c.codec, c.width, c.height, c.fps, error);
            ASSERT_TRUE(writer) << error;
            for (int i = 0; i < frameCount; ++i) {
                ASSERT_TRUE(writer->write(qivtest::quadrantFrame(c.width, c.height, i), error)) << error;
            }
            ASSERT_TRUE(writer->finish(error)) << error;
        }
        // After finish, only the named file remains and the temporary one is gone.
        EXPECT_FALSE(exists(VideoWriter::temporaryPath(path)));
        // One packet per written frame: none was lost or duplicated.
        EXPECT_EQ(VideoReader::countPackets(path, error), frameCount) << error;
        const std::unique_ptr<VideoReader> reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().width, c.width);
        EXPECT_EQ(reader->info().height, c.height);
        EXPECT_NEAR(reader->info().fps, c.fps, 1e-6);
        EXPECT_EQ(reader->info().hasAlpha, c.alpha);
        for (int i = 0; i < frameCount; ++i) {
            Image frame;
            ASSERT_TRUE(reader->next(frame, error)) << error;
            // Without alpha, the expected colours are the premultiplied quadrants over black with
            // alpha 255; four levels of difference cover the lossy codecs.
            EXPECT_EQ(qivtest::quadrantMismatch(frame, i, !c.alpha, 4.0), "") << "frame " << i;
        }
    }
}

TEST(VideoWriter, OnlyAFinishedFileTakesItsName) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("writer_partial");
    const std::string path = folder + "/out.mp4";
    const std::string partial = VideoWriter::temporaryPath(path);
    // The partial file is written in the same folder as the final one.
    EXPECT_EQ(std::filesystem::path(partial).parent_path(), std::filesystem::path(path).parent_path());
    std::string error;

    // Dropped midway: nothing left at all.
    {
        const auto writer = VideoWriter::open(path, VideoCodec::H264, kWidth, kHeight, 25.0, error);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->write(qivtest::quadrantFrame(kWidth, kHeight, 0), error)) << error;
        // While frames are still being written, the data exists only under the temporary name.
        EXPECT_TRUE(exists(partial));
        EXPECT_FALSE(exists(path));
    }
    // Dropping the writer without finish removes the partial file and leaves no output at all.
    EXPECT_FALSE(exists(partial));
    EXPECT_FALSE(exists(path));

    // An earlier complete file survives a later run that fails.
    std::ofstream(path) << "an earlier result";
    {
        const auto writer = VideoWriter::open(path, VideoCodec::H264, kWidth, kHeight, 25.0, error);
        ASSERT_TRUE(writer) << error;
        // A 32x48 frame is refused because the video was opened at 64x48, and the message gives
        // both sizes.
        EXPECT_FALSE(writer->write(qivtest::quadrantFrame(kWidth / 2, kHeight, 0), error));
        EXPECT_NE(error.find("a 32x48 frame in a 64x48 video"), std::string::npos) << error;
    }
    // The failed run leaves no partial file behind and does not touch the earlier file.
    EXPECT_FALSE(exists(partial));
    std::ifstream earlier(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), std::istreambuf_iterator<char>()),
              "an earlier result");
}

// Each bad setup, whether an odd size for H.264, ProRes outside .mov, an unknown extension or a
// folder that does not exist, must fail at open, before any file or temporary file appears.
TEST(VideoWriter, SetupsTheCodecsCannotTakeAreRefusedWithoutAFile) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("writer_refused");
    struct Case {
        std::string file;
        VideoCodec codec;
        int width, height;
        const char* message;
    };
    const Case cases[] = {
        {"odd_width.mp4", VideoCodec::H264, 63, 48, "needs an even width and height, and 63x48 is not"},
        {"odd_height.mov", VideoCodec::H264, 64, 47, "needs an even width and height, and 64x47 is not"},
        {"prores.mp4", VideoCodec::ProRes4444, 64, 48, "ProRes 4444 (with alpha) goes to .mov"},
        {"clip.avi", VideoCodec::H264, 64, 48, "video goes to .mp4 or .mov"},
        {"no_such_folder/clip.mp4", VideoCodec::H264, 64, 48, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        std::string error;
        EXPECT_FALSE(VideoWriter::open(path, c.codec, c.width, c.height, 25.0, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(VideoWriter::temporaryPath(path)));
    }
}

TEST(FrameOutput, TheOutNameChoosesFramesOrAVideo) {
    const std::string folder = qivtest::freshFolder("output_kind");
    // A folder whose name contains a dot, so an existing directory is taken as a PNG folder even
    // though its name looks like it has an extension.
    std::filesystem::create_directories(folder + "/takes.v2");
    using Kind = ffglhost::OutputKind;
    struct Case {
        std::string path;
        bool alpha;
        bool ok;
        Kind kind;
        const char* message;
    };
    // Extensions match case-insensitively, a path with no extension is a PNG folder, and alpha is
    // accepted only with .mov; the kind of a refused case is not checked.
    const Case cases[] = {
        {"out/render", false, true, Kind::PngFolder, ""},
        {"out/render", true, true, Kind::PngFolder, ""},
        {folder + "/takes.v2", false, true, Kind::PngFolder, ""},
        {"show/clip.mp4", false, true, Kind::Mp4, ""},
        {"show/CLIP.MP4", false, true, Kind::Mp4, ""},
        {"show/clip.mov", false, true, Kind::Mov, ""},
        {"show/clip.mov", true, true, Kind::Mov, ""},
        {"show/clip.mp4", true, false, Kind::Mp4, "--alpha needs a .mov output"},
        {"show/clip.avi", false, false, Kind::Mp4, "unknown extension \".avi\""},
        {"show/still.png", false, false, Kind::Mp4, "unknown extension \".png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.alpha ? " with alpha" : ""));
        // It starts as Mov so that a successful call has to set the kind for the Mp4 and PngFolder
        // cases to pass.
        Kind kind = Kind::Mov;
        std::string error;
        EXPECT_EQ(ffglhost::outputKindFor(c.path, c.alpha, kind, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(kind, c.kind);
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

}  // namespace
