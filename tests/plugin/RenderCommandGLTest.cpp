// `ffgl-host render` as a user runs it, in a child process: the plugin's clock follows the render
// (the same command gives the same frames however long each took), and a render asked to stop
// (Ctrl-C, SIGTERM, a closed pipe) finishes the frames it has into a playable file and leaves no
// partial file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/ffgl-host/VideoWriter.h"
#include "unit/VideoTestPictures.h"

namespace {

// Starts ffgl-host with `arguments` after the program name, with FX_DEMO_CLOCK unset (the test
// process has it set) and stderr into `log`.
pid_t startHost(const std::vector<std::string>& arguments, const std::string& log) {
    std::vector<std::string> all{QIV_FFGL_HOST};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const pid_t pid = fork();
    if (pid != 0) return pid;
    unsetenv("FX_DEMO_CLOCK");
    if (std::freopen(log.c_str(), "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The exit code of a child that exited, or -1 with `how` saying what ended it instead.
int waitForExit(pid_t pid, std::string& how) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        how = "lost the child";
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    how = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "ended oddly";
    return -1;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uintmax_t sizeOrZero(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// Two runs of the same command draw the same frames: the effect moved on by 1/fps per frame, not
// by the time each frame took to draw (which differs from run to run).
TEST(RenderCommandGLTest, TheSameRenderGivesTheSameFrames) {
    const std::string folder = qivtest::freshFolder("render_clock");
    for (const char* out : {"first", "second"}) {
        const pid_t pid = startHost(
            {"render", QIV_PLUGIN_PATH, "--size", "64x48", "--frames", "4", "--fps", "10", "--out", folder + "/" + out},
            folder + "/" + out + ".log");
        std::string how;
        ASSERT_EQ(waitForExit(pid, how), 0) << how << fileText(folder + "/" + out + ".log");
    }
    for (const char* frame : {"frame_0001.png", "frame_0003.png"}) {
        const std::string first = fileText(folder + "/first/" + frame);
        ASSERT_FALSE(first.empty()) << frame;
        EXPECT_TRUE(first == fileText(folder + "/second/" + frame)) << frame << " differs between the runs";
    }
}

TEST(RenderCommandGLTest, AStoppedRenderKeepsAPlayableFileAndNoPartialOne) {
    SKIP_WITHOUT_VIDEO();
    const std::string folder = qivtest::freshFolder("render_stopped");
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGPIPE", SIGPIPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ProRes writes every frame as it comes: once the partial file holds more than its header
        // (after the first buffer of frames), there are frames to keep.
        const std::string out = folder + "/" + c.name + ".mov";
        const std::string partial = ffglhost::VideoWriter::temporaryPath(out);
        const std::string log = folder + "/" + c.name + ".log";
        const pid_t pid = startHost(
            {"render", QIV_PLUGIN_PATH, "--size", "64x48", "--frames", "100000", "--alpha", "--out", out}, log);
        bool framesIn = false;
        for (int wait = 0; wait < 6000 && !framesIn; ++wait) {
            framesIn = sizeOrZero(partial) > 1000;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(framesIn) << "the render wrote no frames: " << fileText(log);
        kill(pid, c.signal);
        std::string how;
        EXPECT_EQ(waitForExit(pid, how), 1) << how;
        EXPECT_FALSE(std::filesystem::exists(partial));
        std::string error;
        EXPECT_GE(qivtest::decodedFrameCount(out, error), 1) << error;
        EXPECT_NE(fileText(log).find("kept the"), std::string::npos) << fileText(log);
    }
}

}  // namespace
