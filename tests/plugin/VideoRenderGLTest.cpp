// The render command from a clip to a video file, through the built plugin: the clip decides the
// size, rate and length unless told otherwise, the file holds the frames the PNG output would hold
// the right way up, a failure midway keeps the frames before it as a complete file (one before the
// first frame leaves none), and no output writes over what the user did not ask to replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ffgl-host/PngIO.h"
#include "tools/ffgl-host/Renderer.h"
#include "tools/ffgl-host/SyntheticWalker.h"
#include "tools/ffgl-host/VideoReader.h"
#include "tools/ffgl-host/VideoWriter.h"
#include "unit/TestClipEncoder.h"
#include "unit/VideoTestPictures.h"

namespace {

using ffglhost::Image;
using ffglhost::RenderJob;
using ffglhost::VideoCodec;
using ffglhost::VideoReader;
using ffglhost::VideoWriter;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kClipFrames = 5;
constexpr double kClipFps = 25.0;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The walker as a clip, kClipFrames frames at kClipFps.
std::string writeWalkerClip(const std::string& path, VideoCodec codec, int width, int height) {
    std::string error;
    const auto writer = VideoWriter::open(path, codec, width, height, kClipFps, error);
    EXPECT_TRUE(writer) << error;
    if (!writer) return path;
    for (int i = 0; i < kClipFrames; ++i) {
        EXPECT_TRUE(writer->write(ffglhost::renderWalker(width, height, i, kClipFps), error)) << error;
    }
    EXPECT_TRUE(writer->finish(error)) << error;
    return path;
}

// A render job as the command line makes it for `ffgl-host render PLUGIN --input clip --out out`.
RenderJob clipJob(const std::string& clip, const std::string& out) {
    RenderJob job;
    job.pluginPath = QIV_PLUGIN_PATH;
    job.input = clip;
    job.outDir = out;
    job.sizeFromClip = job.framesFromClip = job.fpsFromClip = true;
    return job;
}

bool render(const RenderJob& job, std::string& error) {
    std::ostringstream log;
    return ffglhost::runRender(job, log, error);
}

double meanAbsoluteDifference(const Image& a, const Image& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / static_cast<double>(a.rgba.size());
}

// A clip cut with `ffmpeg -ss 0.08 -c copy` keeps all five packets from the keyframe on, and an
// edit list that shows only the last three frames: the render is as long as what is shown.
TEST(VideoRenderGLTest, AClipRendersToAVideoOfItsSizeRateAndLength) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_video");
    const std::string clip = writeWalkerClip(folder + "/walker.mp4", VideoCodec::H264, kWidth, kHeight);
    const std::string cut = folder + "/cut.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -ss 0.08 -i " + clip + " -c copy " + cut).c_str()), 0)
        << "the ffmpeg program is needed (scripts/install-deps.sh test)";
    std::string error;
    ASSERT_EQ(VideoReader::countPackets(cut, error), kClipFrames) << error;
    struct Case {
        const char* out;
        const std::string& input;
        int firstClipFrame;
        bool alpha;
        double fps;  // asked for, 0 for the clip's
        int frames;  // expected in the output
    };
    const Case cases[] = {
        {"all.mp4", clip, 0, false, 0.0, kClipFrames},
        {"from_2.mp4", clip, 2, false, 0.0, kClipFrames - 2},
        {"alpha.mov", clip, 0, true, 0.0, kClipFrames},
        {"cut.mov", cut, 0, true, 0.0, kClipFrames - 2},
        // Twice the rate: every frame twice, the same 0.2 s.
        {"double_rate.mov", clip, 0, true, 2 * kClipFps, 2 * kClipFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        RenderJob job = clipJob(c.input, folder + "/" + c.out);
        job.firstClipFrame = c.firstClipFrame;
        job.alpha = c.alpha;
        if (c.fps > 0.0) {
            job.fps = c.fps;
            job.fpsFromClip = false;
        }
        ASSERT_TRUE(render(job, error)) << error;
        EXPECT_FALSE(exists(VideoWriter::temporaryPath(job.outDir)));
        EXPECT_EQ(qivtest::decodedFrameCount(job.outDir, error), c.frames) << error;
        const auto reader = VideoReader::open(job.outDir, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().width, kWidth);
        EXPECT_EQ(reader->info().height, kHeight);
        EXPECT_NEAR(reader->info().fps, c.fps > 0.0 ? c.fps : kClipFps, 1e-6);
        EXPECT_EQ(reader->info().hasAlpha, c.alpha);
    }
}

// The video holds what the PNG frames hold (over black for H.264): same frames, same order, the
// right way up. A flipped, shifted or doubly premultiplied video is far off.
TEST(VideoRenderGLTest, TheVideoMatchesThePngFramesOfTheSameRender) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_match");
    const std::string clip = writeWalkerClip(folder + "/walker.mov", VideoCodec::ProRes4444, kWidth, kHeight);
    struct Case {
        const char* out;
        bool alpha;
        double tolerance;  // mean absolute difference per channel
    };
    const Case cases[] = {
        {"result.mp4", false, 6.0},
        {"result.mov", true, 3.0},
    };
    std::string error;
    ASSERT_TRUE(render(clipJob(clip, folder + "/frames"), error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        RenderJob job = clipJob(clip, folder + "/" + c.out);
        job.alpha = c.alpha;
        ASSERT_TRUE(render(job, error)) << error;
        const auto reader = VideoReader::open(job.outDir, error);
        ASSERT_TRUE(reader) << error;
        for (int i = 0; i < kClipFrames; ++i) {
            Image png;
            char name[32];
            std::snprintf(name, sizeof name, "/frames/frame_%04d.png", i);
            ASSERT_TRUE(ffglhost::readPng(folder + name, png, error)) << error;
            if (!c.alpha) {
                for (std::size_t p = 3; p < png.rgba.size(); p += 4) png.rgba[p] = 255;  // over black
            }
            Image frame;
            ASSERT_TRUE(reader->next(frame, error)) << error;
            EXPECT_LT(meanAbsoluteDifference(frame, png), c.tolerance) << "frame " << i;
            // Against the neighbouring frame it must be further off than against its own.
            if (i > 0) {
                Image previous;
                std::snprintf(name, sizeof name, "/frames/frame_%04d.png", i - 1);
                ASSERT_TRUE(ffglhost::readPng(folder + name, previous, error)) << error;
                if (!c.alpha) {
                    for (std::size_t p = 3; p < previous.rgba.size(); p += 4) previous.rgba[p] = 255;
                }
                EXPECT_LT(meanAbsoluteDifference(frame, png), meanAbsoluteDifference(frame, previous)) << i;
            }
        }
    }
}

TEST(VideoRenderGLTest, FailuresBeforeTheFirstFrameLeaveNoVideoFile) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_failures");
    const std::string oddClip = writeWalkerClip(folder + "/odd.mov", VideoCodec::ProRes4444, kWidth - 1, kHeight - 1);
    struct Case {
        const char* name;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {"missing clip", folder + "/absent.mp4", "absent.mp4"},
        {"odd clip to H.264", oddClip, "even width and height, and 63x47 is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderJob job = clipJob(c.input, folder + "/result.mp4");
        std::string error;
        EXPECT_FALSE(render(job, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        EXPECT_FALSE(exists(job.outDir));
        EXPECT_FALSE(exists(VideoWriter::temporaryPath(job.outDir)));
    }
}

// A clip that ends before the frames asked for, or changes size, fails the run; the frames rendered
// before are kept as a complete, playable file, and the error says how many.
TEST(VideoRenderGLTest, AClipThatFailsMidwayKeepsTheFramesRenderedBefore) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_midway");
    const std::string clip = writeWalkerClip(folder + "/walker.mp4", VideoCodec::H264, kWidth, kHeight);
    const std::string resizing = folder + "/resizing.mov";
    std::string error;
    ASSERT_TRUE(
        qivtest::encodeTestClip(resizing, {"png", "rgba", {}},
                                {qivtest::numberedFrame(kWidth, kHeight, 0), qivtest::numberedFrame(kWidth, kHeight, 1),
                                 qivtest::numberedFrame(kWidth / 2, kHeight / 2, 2)},
                                error))
        << error;
    struct Case {
        const char* name;
        std::string input;
        int frames;  // asked for; 0: all of the clip
        const char* out;
        const char* message;
        int kept;
    };
    const Case cases[] = {
        {"clip shorter than --frames", clip, 8, "short.mp4", "ends after 5 frame(s)", kClipFrames},
        {"size change midway", resizing, 0, "resized.mp4", "frame 2 is 32x24", 2},
        {"size change midway, alpha", resizing, 0, "resized.mov", "frame 2 is 32x24", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderJob job = clipJob(c.input, folder + "/" + c.out);
        job.alpha = std::string(c.out).find(".mov") != std::string::npos;
        if (c.frames > 0) {
            job.frames = c.frames;
            job.framesFromClip = false;
        }
        EXPECT_FALSE(render(job, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("kept the " + std::to_string(c.kept) + " frame(s)"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        EXPECT_FALSE(exists(VideoWriter::temporaryPath(job.outDir)));
        EXPECT_EQ(qivtest::decodedFrameCount(job.outDir, error), c.kept) << error;
    }
}

// Nothing of the user's is written over unless asked: not the input (by identity, whatever the
// name), not an existing file, not a folder of earlier frames; a folder named as a video is refused
// before any work. With -y a video is replaced and a folder loses the frames of the earlier render,
// but nothing else.
TEST(VideoRenderGLTest, OutputsThatWouldDestroyFilesAreRefused) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_refused");
    const std::string clip = writeWalkerClip(folder + "/walker.mp4", VideoCodec::H264, kWidth, kHeight);
    const std::uintmax_t clipSize = std::filesystem::file_size(clip);
    std::filesystem::create_hard_link(clip, folder + "/linked.mp4");
    std::filesystem::create_directories(folder + "/taken");
    std::filesystem::create_directories(folder + "/folder.mp4");
    { std::ofstream(folder + "/taken/notes.txt") << "mine"; }
    { std::ofstream(folder + "/existing.mp4") << "not a render"; }
    struct Case {
        const char* name;
        std::string out;
        bool overwrite;
        const char* message;
    };
    const Case cases[] = {
        {"the input itself", clip, true, "is the input"},
        {"the input by another spelling", folder + "/taken/../walker.mp4", true, "is the input"},
        {"the input through a hard link", folder + "/linked.mp4", true, "is the input"},
        {"an existing video file", folder + "/existing.mp4", false, "exists; give -y (--overwrite)"},
        {"a folder named as a video", folder + "/folder.mp4", true, "is a folder; a video output needs a file name"},
        {"a folder with files in it", folder + "/taken", false, "is not empty"},
        {"the input's own folder", folder, true, "holds the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderJob job = clipJob(clip, c.out);
        job.overwrite = c.overwrite;
        std::string error;
        EXPECT_FALSE(render(job, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(std::filesystem::file_size(clip), clipSize);
    EXPECT_EQ(qivtest::decodedFrameCount(clip, error), kClipFrames) << error;
    EXPECT_EQ(std::filesystem::file_size(folder + "/existing.mp4"), std::string("not a render").size());
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/folder.mp4"));

    // With -y: the file replaced by the render, the folder's old frames gone and its notes kept.
    RenderJob replace = clipJob(clip, folder + "/existing.mp4");
    replace.overwrite = true;
    ASSERT_TRUE(render(replace, error)) << error;
    EXPECT_EQ(qivtest::decodedFrameCount(replace.outDir, error), kClipFrames) << error;
    for (int i = 0; i < 9; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/taken/frame_%04d.png", i);
        std::ofstream(folder + name) << "stale";
    }
    RenderJob frames = clipJob(clip, folder + "/taken");
    frames.overwrite = true;
    ASSERT_TRUE(render(frames, error)) << error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/taken")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "frame_0002.png", "frame_0003.png",
                                               "frame_0004.png", "notes.txt"}));
    Image first;
    EXPECT_TRUE(ffglhost::readPng(folder + "/taken/frame_0000.png", first, error)) << error;
}

// The output takes the picture's shape as shown: an anamorphic clip (stored at half its width,
// sample aspect ratio 2:1) comes out at its full width, and a size of one dimension gets the other
// from that shape (even for H.264).
TEST(VideoRenderGLTest, TheOutputKeepsTheShapeOfTheClipAsShown) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_shape");
    const std::string clip = folder + "/anamorphic.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=32x48:rate=25 -t 0.08 "
                           "-vf setsar=2 -c:v libx264 -pix_fmt yuv420p " +
                           clip)
                              .c_str()),
              0)
        << "the ffmpeg program is needed (scripts/install-deps.sh test)";
    struct Case {
        const char* out;
        int width, height;  // asked for, 0 for one to follow; both 0: the clip's size
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"as_shown.mp4", 0, 0, 64, 48},
        {"width_given.mp4", 32, 0, 32, 24},
        {"height_given.mp4", 0, 30, 40, 30},
        {"odd_height.mov", 0, 25, 33, 25},  // ProRes takes odd sizes; 25 * 4 / 3 = 33.3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        RenderJob job = clipJob(clip, folder + "/" + c.out);
        job.alpha = std::string(c.out).find(".mov") != std::string::npos;
        if (c.width != 0 || c.height != 0) {
            job.width = c.width;
            job.height = c.height;
            job.sizeFromClip = false;
        }
        std::string error;
        ASSERT_TRUE(render(job, error)) << error;
        const auto reader = VideoReader::open(job.outDir, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().width, c.expectedWidth);
        EXPECT_EQ(reader->info().height, c.expectedHeight);
        EXPECT_DOUBLE_EQ(reader->info().sampleAspect, 1.0);
    }
}

// The seconds of sound in `path` by ffprobe (the sum of its audio packets), -1 when it has none.
double soundSeconds(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams a:0 -show_entries packet=duration_time -of csv=p=0 " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1.0;
    double total = 0.0;
    int packets = 0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        double duration = 0.0;
        if (std::sscanf(line, "%lf", &duration) != 1) continue;  // ffprobe adds lines of its own
        total += duration;
        ++packets;
    }
    pclose(pipe);
    return packets > 0 ? total : -1.0;
}

// A clip's sound goes into the video for the frames rendered (from --from on, as long as they last):
// as it is when the container takes it, re-encoded as AAC when not (24-bit PCM in .mp4), with a
// line that says which; --no-audio leaves it out.
TEST(VideoRenderGLTest, TheClipsSoundIsCopiedForTheFramesRendered) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_sound");
    for (const char* codec : {"aac", "pcm_s24le"}) {
        const std::string clip = folder + "/" + codec + ".mov";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi "
                               "-i sine -t 0.4 -c:v libx264 -pix_fmt yuv420p -c:a " +
                               std::string(codec) + " " + clip)
                                  .c_str()),
                  0)
            << "the ffmpeg program is needed (scripts/install-deps.sh test)";
    }
    struct Case {
        const char* clip;
        const char* out;
        bool noAudio;
        double seconds;  // of sound expected, -1 for none
        const char* note;
    };
    const Case cases[] = {
        {"aac.mov", "aac.mp4", false, 0.16, "the clip's aac sound, copied"},
        {"aac.mov", "silent.mp4", true, -1.0, ""},
        {"pcm_s24le.mov", "pcm.mov", false, 0.16, "the clip's pcm_s24le sound, copied"},
        {"pcm_s24le.mov", "pcm.mp4", false, 0.16, "pcm_s24le sound does not go into .mp4 as it is: re-encoded as AAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        RenderJob job = clipJob(folder + "/" + c.clip, folder + "/" + c.out);
        job.firstClipFrame = 2;
        job.frames = 4;  // 0.16 s from 0.08 s on
        job.framesFromClip = false;
        job.noAudio = c.noAudio;
        std::ostringstream log;
        std::string error;
        ASSERT_TRUE(ffglhost::runRender(job, log, error)) << error;
        EXPECT_NE(log.str().find(c.note), std::string::npos) << log.str();
        const double seconds = soundSeconds(job.outDir);
        if (c.seconds < 0.0) {
            EXPECT_LT(seconds, 0.0);
        } else {
            // AAC comes in packets of 1024 samples (23 ms at 44.1 kHz).
            EXPECT_NEAR(seconds, c.seconds, 0.03);
        }
    }
}

// Footage without alpha, with Mask_Source left at its default, gets a one-line hint at the luma key;
// keyed footage, or a Mask_Source chosen, gets none.
TEST(VideoRenderGLTest, OpaqueFootageAtTheDefaultMaskGetsAHint) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_hint");
    const std::string opaque = writeWalkerClip(folder + "/opaque.mp4", VideoCodec::H264, kWidth, kHeight);
    const std::string keyed = writeWalkerClip(folder + "/keyed.mov", VideoCodec::ProRes4444, kWidth, kHeight);
    const std::string still = folder + "/still.png";
    std::string error;
    Image opaqueStill = ffglhost::renderWalker(kWidth, kHeight, 0, kClipFps);
    for (std::size_t i = 3; i < opaqueStill.rgba.size(); i += 4) opaqueStill.rgba[i] = 255;
    ASSERT_TRUE(ffglhost::writePng(still, opaqueStill, error)) << error;
    const std::string dancer = "synthetic:dancer";
    struct Case {
        const char* name;
        const std::string& clip;
        std::vector<std::string> settings;
        bool hint;
    };
    const Case cases[] = {
        {"opaque at the defaults", opaque, {}, true},
        {"opaque, mask chosen", opaque, {"Mask_Source=Luma Key"}, false},
        {"opaque, mask set to its default", opaque, {"Mask_Source=0"}, false},
        {"keyed", keyed, {}, false},
        {"opaque still", still, {}, true},
        {"the keyed synthetic dancer", dancer, {}, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderJob job = clipJob(c.clip, folder + "/out" + std::to_string(run++));
        job.frames = 1;
        job.framesFromClip = false;
        job.width = kWidth;
        job.height = kHeight;
        job.settings = c.settings;
        std::ostringstream log;
        ASSERT_TRUE(ffglhost::runRender(job, log, error)) << error;
        const bool hinted = log.str().find("hint: the input has no alpha") != std::string::npos;
        EXPECT_EQ(hinted, c.hint) << log.str();
        if (hinted) {
            EXPECT_NE(log.str().find("--set Mask_Source=1"), std::string::npos) << log.str();
        }
    }
}

// A --set that names no parameter is found before the output is made: no empty folder, no file.
TEST(VideoRenderGLTest, ASettingTypoLeavesNoOutput) {
    const std::string folder = qivtest::freshFolder("render_typo");
    for (const char* out : {"/frames", "/result.mp4"}) {
        RenderJob job;
        job.pluginPath = QIV_PLUGIN_PATH;
        job.width = kWidth;
        job.height = kHeight;
        job.frames = 2;
        job.outDir = folder + out;
        job.settings = {"Mask_Sorce=1"};
        std::string error;
        EXPECT_FALSE(render(job, error));
        EXPECT_NE(error.find("Mask_Sorce"), std::string::npos) << error;
        EXPECT_FALSE(exists(job.outDir)) << out;
    }
}

}  // namespace
