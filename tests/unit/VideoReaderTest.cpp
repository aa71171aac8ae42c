// Reading clips: exact pixels, alpha premultiplied once, rows top first and frames in order from
// lossless files written without the host's writer; VP9 alpha through libvpx; and files that cannot
// be read, or change size midway, refused with a message instead of a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestClipEncoder.h"
#include "VideoTestPictures.h"
#include "tools/ffgl-host/InputSource.h"
#include "tools/ffgl-host/VideoReader.h"
#include "tools/ffgl-host/VideoWriter.h"

namespace {

using ffglhost::Image;
using ffglhost::VideoReader;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::vector<Image> numberedFrames(int count) {
    std::vector<Image> frames;
    for (int i = 0; i < count; ++i) frames.push_back(qivtest::numberedFrame(kWidth, kHeight, i));
    return frames;
}

// A lossless PNG-in-MOV clip of `count` numbered frames, with alpha.
std::string writeNumberedClip(const std::string& folder, int count) {
    const std::string path = folder + "/numbered.mov";
    std::string error;
    EXPECT_TRUE(qivtest::encodeTestClip(path, {"png", "rgba", {}}, numberedFrames(count), error)) << error;
    return path;
}

TEST(VideoReader, LosslessClipsReadBackExactlyInOrder) {
    SKIP_WITHOUT_VIDEO();
    struct Case {
        const char* name;
        const char* file;
        qivtest::TestClip clip;
        bool alpha;
    };
    const Case cases[] = {
        {"PNG with alpha in MOV", "png_rgba.mov", {"png", "rgba", {}}, true},
        {"opaque PNG in MOV", "png_rgb.mov", {"png", "rgb24", {}}, false},
        {"QuickTime Animation, ARGB", "qtrle_argb.mov", {"qtrle", "argb", {}}, true},
        {"PNG with alpha in Matroska", "png_rgba.mkv", {"png", "rgba", {}}, true},
    };
    const std::string folder = qivtest::freshFolder("lossless");
    const int frameCount = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.file;
        std::string error;
        ASSERT_TRUE(qivtest::encodeTestClip(path, c.clip, numberedFrames(frameCount), error)) << error;
        EXPECT_EQ(VideoReader::countPackets(path, error), frameCount) << error;

        const std::unique_ptr<VideoReader> reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().width, kWidth);
        EXPECT_EQ(reader->info().height, kHeight);
        EXPECT_EQ(reader->info().hasAlpha, c.alpha);
        EXPECT_DOUBLE_EQ(reader->info().fps, 25.0);
        for (int i = 0; i < frameCount; ++i) {
            Image expected = qivtest::numberedFrame(kWidth, kHeight, i);
            if (c.alpha) {
                ffglhost::premultiplyAlpha(expected);
            } else {
                for (std::size_t p = 3; p < expected.rgba.size(); p += 4) expected.rgba[p] = 255;
            }
            Image frame;
            ASSERT_TRUE(reader->next(frame, error)) << "frame " << i << ": " << error;
            ASSERT_EQ(frame.width, kWidth);
            ASSERT_EQ(frame.height, kHeight);
            EXPECT_TRUE(frame.rgba == expected.rgba) << "frame " << i << " differs";
        }
        Image past;
        EXPECT_FALSE(reader->next(past, error));
        EXPECT_EQ(error, "") << "the end of a clip is not an error";
        EXPECT_EQ(reader->framesRead(), frameCount);
    }
}

// Debian's libavcodec carries libvpx, whose VP9 decoder is the one that reads WebM's alpha.
TEST(VideoReader, Vp9WithAlphaInWebmKeepsItsAlpha) {
    SKIP_WITHOUT_VIDEO();
    const std::string path = qivtest::freshFolder("vp9") + "/alpha.webm";
    std::vector<Image> frames;
    for (int i = 0; i < 3; ++i) {
        Image frame = qivtest::quadrantFrame(kWidth, kHeight, i);
        ffglhost::unpremultiplyAlpha(frame);
        frames.push_back(frame);
    }
    const qivtest::TestClip vp9{"libvpx-vp9", "yuva420p", {{"lossless", "1"}, {"deadline", "realtime"}}};
    std::string error;
    ASSERT_TRUE(qivtest::encodeTestClip(path, vp9, frames, error)) << error;
    const std::unique_ptr<VideoReader> reader = VideoReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->info().codec, "libvpx-vp9");
    EXPECT_TRUE(reader->info().hasAlpha);
    for (int i = 0; i < 3; ++i) {
        Image frame;
        ASSERT_TRUE(reader->next(frame, error)) << error;
        EXPECT_EQ(qivtest::quadrantMismatch(frame, i, false, 4.0), "") << "frame " << i;
    }
}

TEST(VideoReader, UnreadableFilesAreRefusedWithTheirName) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("unreadable");
    const std::string good = writeNumberedClip(folder, 3);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string contents;  // written to the file; none for "missing"
        bool write;
    };
    const Case cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"text", "this is not a video, just some words in a file\n", true},
        {"first half of a clip", bytes.substr(0, bytes.size() / 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + std::string(c.name) + ".mov";
        if (c.write) std::ofstream(path, std::ios::binary) << c.contents;
        std::string error;
        EXPECT_FALSE(VideoReader::open(path, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        error.clear();
        EXPECT_EQ(VideoReader::countPackets(path, error), -1);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(VideoReader, ASizeChangeMidClipIsAnErrorAtThatFrame) {
    SKIP_WITHOUT_VIDEO();
    const std::string path = qivtest::freshFolder("resize") + "/resize.mov";
    const std::vector<Image> frames = {qivtest::numberedFrame(kWidth, kHeight, 0),
                                       qivtest::numberedFrame(kWidth, kHeight, 1), qivtest::numberedFrame(32, 24, 2)};
    std::string error;
    ASSERT_TRUE(qivtest::encodeTestClip(path, {"png", "rgba", {}}, frames, error)) << error;
    const std::unique_ptr<VideoReader> reader = VideoReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    Image frame;
    ASSERT_TRUE(reader->next(frame, error)) << error;
    ASSERT_TRUE(reader->next(frame, error)) << error;
    EXPECT_FALSE(reader->next(frame, error));
    EXPECT_NE(error.find("frame 2 is 32x24"), std::string::npos) << error;
    EXPECT_NE(error.find("started at 64x48"), std::string::npos) << error;
}

// Phones store portrait clips on their side with a display matrix; players turn them upright, and
// so does the reader: a quarter turn clockwise shows the source's bottom-left corner top left.
TEST(VideoReader, ClipsAreTurnedUprightAsTheirDisplayMatrixSays) {
    SKIP_WITHOUT_VIDEO();
    struct Case {
        double clockwise;
        int expectedRotation;
        int width, height;  // as read
        // The source pixel shown at (x, y), the source being kWidth x kHeight.
        int (*sourceX)(int x, int y);
        int (*sourceY)(int x, int y);
    };
    const Case cases[] = {
        {0.0, 0, kWidth, kHeight, [](int x, int) { return x; }, [](int, int y) { return y; }},
        {90.0, 90, kHeight, kWidth, [](int, int y) { return y; }, [](int x, int) { return kHeight - 1 - x; }},
        {180.0, 180, kWidth, kHeight, [](int x, int) { return kWidth - 1 - x; },
         [](int, int y) { return kHeight - 1 - y; }},
        {-90.0, 270, kHeight, kWidth, [](int, int y) { return kWidth - 1 - y; }, [](int x, int) { return x; }},
    };
    const std::string folder = qivtest::freshFolder("rotation");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockwise);
        const std::string path = folder + "/turned_" + std::to_string(c.expectedRotation) + ".mov";
        qivtest::TestClip clip{"png", "rgba", {}};
        clip.clockwiseDisplayRotation = c.clockwise;
        std::string error;
        ASSERT_TRUE(qivtest::encodeTestClip(path, clip, numberedFrames(2), error)) << error;
        const std::unique_ptr<VideoReader> reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().rotation, c.expectedRotation);
        EXPECT_EQ(reader->info().width, c.width);
        EXPECT_EQ(reader->info().height, c.height);
        for (int i = 0; i < 2; ++i) {
            Image source = qivtest::numberedFrame(kWidth, kHeight, i);
            ffglhost::premultiplyAlpha(source);
            Image frame;
            ASSERT_TRUE(reader->next(frame, error)) << error;
            ASSERT_EQ(frame.width, c.width);
            ASSERT_EQ(frame.height, c.height);
            int wrong = 0;
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    const std::uint8_t* want = source.pixel(c.sourceX(x, y), c.sourceY(x, y));
                    wrong += std::memcmp(frame.pixel(x, y), want, 4) != 0 ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << i;
        }
    }
}

// As the render command's input: --from picks the first frame, frames come in order, and the end
// of the clip is an error that says where it ended.
TEST(ClipInput, StartsAtTheFirstClipFrameAndReadsForwardOnly) {
    SKIP_WITHOUT_VIDEO();
    const std::string path = writeNumberedClip(qivtest::freshFolder("clip_input"), 4);
    struct Case {
        int firstClipFrame;
        std::vector<int> asked;  // input frame indices asked for, in this order
        int failsAt;             // position in `asked` that fails, -1 for none
        const char* message;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}, -1, ""},  {2, {0, 1}, -1, ""},        {2, {0, 1, 2}, 2, "ends after 2 frame(s) from frame 2"},
        {0, {0, 2}, 1, "in order"}, {1, {0, 0}, 1, "in order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.firstClipFrame) + ", " + std::to_string(c.asked.size()) + " asked");
        std::string error;
        const auto source = ffglhost::InputSource::open(path, 640, 360, 30.0, error, c.firstClipFrame);
        ASSERT_TRUE(source) << error;
        ASSERT_NE(source->clip(), nullptr);
        EXPECT_EQ(source->clipFramesGuess(), 4 - c.firstClipFrame);
        for (std::size_t i = 0; i < c.asked.size(); ++i) {
            Image frame;
            const bool ok = source->frame(c.asked[i], frame, error);
            if (static_cast<int>(i) == c.failsAt) {
                EXPECT_FALSE(ok);
                EXPECT_NE(error.find(c.message), std::string::npos) << error;
                break;
            }
            ASSERT_TRUE(ok) << error;
            Image expected = qivtest::numberedFrame(kWidth, kHeight, c.firstClipFrame + c.asked[i]);
            ffglhost::premultiplyAlpha(expected);
            EXPECT_TRUE(frame.rgba == expected.rgba) << "input frame " << c.asked[i];
        }
    }
}

TEST(ClipInput, AFirstFramePastTheEndOrAMissingFileIsRefused) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("clip_refused");
    const std::string path = writeNumberedClip(folder, 4);
    std::string error;
    EXPECT_FALSE(ffglhost::InputSource::open(path, 640, 360, 30.0, error, 4));
    EXPECT_NE(error.find("has 4 frame(s), so it has no frame 4"), std::string::npos) << error;
    EXPECT_FALSE(ffglhost::InputSource::open(folder + "/absent.mp4", 640, 360, 30.0, error));
    EXPECT_NE(error.find("absent.mp4"), std::string::npos) << error;
}

// Every frame of `path` in display order, decoded one after the other.
std::vector<Image> decodeAll(const std::string& path, std::string& error) {
    std::vector<Image> frames;
    const auto reader = VideoReader::open(path, error);
    if (!reader) return frames;
    Image frame;
    while (reader->next(frame, error)) frames.push_back(frame);
    return frames;
}

// Runs the ffmpeg program quietly on `arguments`; true when it succeeded.
bool runFfmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -nostdin -loglevel error -y " + arguments).c_str()) == 0;
}

// skipTo lands on exactly the frame reading one by one reaches, whether it seeks (a steady-rate
// clip, far enough ahead) or decodes forward: on a clip of keyframes only, on H.264 with a keyframe
// every 10 frames and B-frames, and on the same cut with `ffmpeg -ss 0.5 -c copy`, whose edit list
// hides the frames before 0.5 s that its packets still hold. Past the last frame it says how many
// there are.
TEST(VideoReader, SkipToLandsOnTheFrameReadingInOrderReaches) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("skip_to");
    const int count = 80;  // 3.2 s at 25 fps: far enough to seek
    std::string error;
    ASSERT_TRUE(qivtest::encodeTestClip(folder + "/keyframes.mkv", {"png", "rgba", {}}, numberedFrames(count), error))
        << error;
    ASSERT_TRUE(qivtest::encodeTestClip(folder + "/gop.mp4", {"libx264", "yuv420p", {{"g", "10"}, {"bf", "2"}}},
                                        numberedFrames(count), error))
        << error;
    ASSERT_TRUE(runFfmpeg("-ss 0.5 -i " + folder + "/gop.mp4 -c copy " + folder + "/cut.mp4"))
        << "the ffmpeg program is needed (scripts/install-deps.sh test)";
    struct Case {
        const char* file;
        int frames;  // decoded in order
    };
    const Case cases[] = {{"keyframes.mkv", count}, {"gop.mp4", count}, {"cut.mp4", count - 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        const std::vector<Image> inOrder = decodeAll(path, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(static_cast<int>(inOrder.size()), c.frames);
        for (const int target : {0, 3, 55, 61, c.frames - 1}) {
            const auto reader = VideoReader::open(path, error);
            ASSERT_TRUE(reader) << error;
            std::int64_t lastHeard = -1;
            ASSERT_TRUE(reader->skipTo(
                target,
                [&](std::int64_t reached) {
                    lastHeard = reached;
                    return true;
                },
                error))
                << "frame " << target << ": " << error;
            EXPECT_LE(lastHeard, target);
            Image frame;
            ASSERT_TRUE(reader->next(frame, error)) << error;
            EXPECT_TRUE(frame.rgba == inOrder[static_cast<std::size_t>(target)].rgba) << "frame " << target;
            EXPECT_EQ(reader->framesRead(), target + 1);
        }
        const auto reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_FALSE(reader->skipTo(c.frames + 5, {}, error));
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(reader->framesRead(), c.frames);
    }
    // Told to stop (a Ctrl-C while seeking), it stops and says so.
    const auto reader = VideoReader::open(folder + "/gop.mp4", error);
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(reader->skipTo(
        75, [](std::int64_t) { return false; }, error));
    EXPECT_NE(error.find("stopped before frame 75"), std::string::npos) << error;
}

// A GIF stores its delays in hundredths of a second (3, 3, 4 for 30 fps): its rate is the common
// one they round from, not their average (29.75).
TEST(VideoReader, AGifReadsAtTheRateItWasMadeAt) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("gif_rate");
    for (const double rate : {30.0, 24.0, 15.0, 25.0}) {
        const std::string path = folder + "/" + std::to_string(static_cast<int>(rate)) + ".gif";
        ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc2=size=32x24:rate=" + std::to_string(rate) + " -t 1 " + path))
            << "the ffmpeg program is needed (scripts/install-deps.sh test)";
        std::string error;
        const auto reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_DOUBLE_EQ(reader->info().fps, rate) << path;
    }
}

// Played at a rate of its own, a clip keeps its speed: frame i is the clip frame shown at i / rate
// seconds, repeated or dropped as the rates differ, and a clip whose rate varies (five frames at
// 30 fps, then five at 15) plays each frame for as long as its timestamps say.
TEST(ClipInput, PlayedAtAnotherRateAClipKeepsItsSpeed) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("clip_rate");
    const std::string steady = writeNumberedClip(folder, 4);  // 25 fps
    const std::string varying = folder + "/varying.mkv";
    const std::string numbered10 = folder + "/numbered10.mkv";
    std::string made;
    ASSERT_TRUE(qivtest::encodeTestClip(numbered10, {"png", "rgba", {}}, numberedFrames(10), made)) << made;
    ASSERT_TRUE(runFfmpeg(
        "-i " + numbered10 +
        " -vf \"setpts='if(lt(N,5),N/30,5/30+(N-5)/15)/TB'\" -fps_mode vfr -enc_time_base 1:1000 -c:v png " + varying))
        << "the ffmpeg program is needed (scripts/install-deps.sh test)";
    struct Case {
        const std::string& path;
        double rate;
        std::vector<int> shown;  // the clip frame of each frame, until the clip ends
    };
    const Case cases[] = {
        {steady, 50.0, {0, 0, 1, 1, 2, 2, 3, 3}},
        {steady, 12.5, {0, 2}},
        {steady, 25.0, {0, 1, 2, 3}},
        {varying, 30.0, {0, 1, 2, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " at " + std::to_string(c.rate));
        std::string error;
        const std::vector<Image> inOrder = decodeAll(c.path, error);
        ASSERT_TRUE(error.empty()) << error;
        const auto source = ffglhost::InputSource::open(c.path, 640, 360, c.rate, error);
        ASSERT_TRUE(source) << error;
        if (&c.path == &varying) {
            // Its container claims 25 fps; its timestamps say otherwise, at 30 fps at the closest.
            EXPECT_FALSE(source->clip()->steadyRate);
            EXPECT_DOUBLE_EQ(source->clip()->fps, 30.0);
        } else {
            EXPECT_TRUE(source->clip()->steadyRate);
        }
        source->playClipAtRate(c.rate);
        std::vector<int> shown;
        Image frame;
        for (int i = 0; source->frame(i, frame, error); ++i) {
            int index = -1;
            for (std::size_t k = 0; k < inOrder.size() && index < 0; ++k) {
                if (inOrder[k].rgba == frame.rgba) index = static_cast<int>(k);
            }
            shown.push_back(index);
            ASSERT_LT(i, 100) << "the clip never ends";
        }
        EXPECT_TRUE(source->clipEnded()) << error;
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
