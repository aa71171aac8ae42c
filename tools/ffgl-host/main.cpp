// ffgl-host: a headless FFGL 2.1 host for Linux. `info` describes a plugin, `render` drives it
// frame by frame into PNG files, `bench` times its frames.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ffgl-host/BenchCommand.h"
#include "tools/ffgl-host/InfoCommand.h"
#include "tools/ffgl-host/Renderer.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage:\n"
    "  ffgl-host info PLUGIN [--json] [--instance]\n"
    "      Describe the plugin: identity, capabilities, parameters. --instance also makes a GL\n"
    "      context and one instance, for answers only an instance gives (display names).\n"
    "  ffgl-host render PLUGIN [options]\n"
    "      --input SOURCE     synthetic:dancer (default), synthetic:walker, a PNG file, or a\n"
    "                         folder of PNG frames\n"
    "      --size WxH         output size in pixels (default 640x360)\n"
    "      --frames N         number of frames (default 30)\n"
    "      --fps F            frames per second of the host clock (default 30)\n"
    "      --set Name=value   set a parameter after instantiating; repeatable. Options take a\n"
    "                         label or an index, booleans true/false\n"
    "      --out DIR          where frame_0000.png ... go (default out/render)\n"
    "      --pad N            input texture N texels larger than the picture in each direction\n"
    "      --sheet FILE       also write a contact sheet of up to 12 frames\n"
    "      --check-state      fail when a plugin call leaves GL state changed\n"
    "  ffgl-host bench PLUGIN [options]\n"
    "      Times frames without reading back: median and 90th percentile of the frame time (until\n"
    "      the GPU is done) and of its GPU time, next to a one-pass copy of the same size.\n"
    "      --input SOURCE, --size WxH (default 1280x720), --set Name=value as for render\n"
    "      --frames N         timed frames (default 60)\n"
    "      --warmup N         untimed frames first (default 10)\n"
    "      --passes           also each pass of the frame by name, in frame order: its GPU time\n"
    "                         (median) and in copies, and their sum next to the frame. Sets\n"
    "                         FX_PASS_TIMES=passes for the plugin, which then waits for the GPU\n"
    "                         at the end of every frame\n"
    "      --json             one JSON object instead of text (with --passes, a \"passes\" array)\n"
    "  ffgl-host --help\n";

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE || v < -1000000000L || v > 1000000000L) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parseInt(text.substr(0, x), width) && parseInt(text.substr(x + 1), height) && width > 0 && height > 0;
}

// Walks the options after the command and plugin; each takes its value from the next argument.
class ArgumentReader {
public:
    ArgumentReader(const std::vector<std::string>& args, std::size_t start) : mArgs(args), mNext(start) {}
    bool done() const { return mNext >= mArgs.size(); }
    const std::string& take() { return mArgs[mNext++]; }
    bool value(const std::string& option, std::string& out, std::string& error) {
        if (done()) {
            error = option + " needs a value";
            return false;
        }
        out = take();
        return true;
    }

private:
    const std::vector<std::string>& mArgs;
    std::size_t mNext;
};

// The option values the commands share, each with the message a user sees for a bad one.
bool readSize(const std::string& value, int& width, int& height, std::string& error) {
    if (parseSize(value, width, height)) return true;
    error = "--size wants WxH with positive numbers, e.g. 1280x720, not \"" + value + "\"";
    return false;
}

bool readWholeNumber(const std::string& option, const std::string& value, int& out, std::string& error) {
    if (parseInt(value, out)) return true;
    error = option + " wants a whole number, not \"" + value + "\"";
    return false;
}

bool parseInfo(const std::vector<std::string>& args, ffglhost::InfoJob& job, std::string& error) {
    ArgumentReader reader(args, 3);
    while (!reader.done()) {
        const std::string& arg = reader.take();
        if (arg == "--json") {
            job.json = true;
        } else if (arg == "--instance") {
            job.withInstance = true;
        } else {
            error = "unknown option for info: " + arg;
            return false;
        }
    }
    return true;
}

bool parseRender(const std::vector<std::string>& args, ffglhost::RenderJob& job, std::string& error) {
    ArgumentReader reader(args, 3);
    while (!reader.done()) {
        const std::string arg = reader.take();
        std::string value;
        if (arg == "--check-state") {
            job.checkState = true;
            continue;
        }
        if (arg != "--input" && arg != "--size" && arg != "--frames" && arg != "--fps" && arg != "--set" &&
            arg != "--out" && arg != "--pad" && arg != "--sheet") {
            error = "unknown option for render: " + arg;
            return false;
        }
        if (!reader.value(arg, value, error)) return false;
        if (arg == "--input") {
            job.input = value;
        } else if (arg == "--size") {
            if (!readSize(value, job.width, job.height, error)) return false;
        } else if (arg == "--frames") {
            if (!readWholeNumber(arg, value, job.frames, error)) return false;
        } else if (arg == "--fps") {
            if (!parseDouble(value, job.fps)) {
                error = "--fps wants a number, not \"" + value + "\"";
                return false;
            }
        } else if (arg == "--set") {
            job.settings.push_back(value);
        } else if (arg == "--out") {
            job.outDir = value;
        } else if (arg == "--pad") {
            if (!readWholeNumber(arg, value, job.pad, error)) return false;
        } else if (arg == "--sheet") {
            job.sheetPath = value;
        }
    }
    return ffglhost::validateRenderJob(job, error);
}

bool parseBench(const std::vector<std::string>& args, ffglhost::BenchJob& job, std::string& error) {
    ArgumentReader reader(args, 3);
    while (!reader.done()) {
        const std::string arg = reader.take();
        std::string value;
        if (arg == "--json" || arg == "--passes") {
            (arg == "--json" ? job.json : job.passes) = true;
            continue;
        }
        if (arg != "--input" && arg != "--size" && arg != "--frames" && arg != "--warmup" && arg != "--set") {
            error = "unknown option for bench: " + arg;
            return false;
        }
        if (!reader.value(arg, value, error)) return false;
        if (arg == "--input") {
            job.input = value;
        } else if (arg == "--size") {
            if (!readSize(value, job.width, job.height, error)) return false;
        } else if (arg == "--frames" || arg == "--warmup") {
            if (!readWholeNumber(arg, value, arg == "--frames" ? job.frames : job.warmup, error)) return false;
        } else {
            job.settings.push_back(value);
        }
    }
    return ffglhost::validateBenchJob(job, error);
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        (args.size() < 2 ? std::cerr : std::cout) << kUsage;
        return args.size() < 2 ? kExitUsage : kExitOk;
    }
    const std::string& command = args[1];
    if (command != "info" && command != "render" && command != "bench") {
        std::cerr << "ffgl-host: unknown command \"" << command << "\"\n" << kUsage;
        return kExitUsage;
    }
    if (args.size() < 3 || args[2].rfind("--", 0) == 0) {
        std::cerr << "ffgl-host " << command << ": no plugin given\n" << kUsage;
        return kExitUsage;
    }
    std::string error;
    if (command == "info") {
        ffglhost::InfoJob job;
        job.pluginPath = args[2];
        if (!parseInfo(args, job, error)) {
            std::cerr << "ffgl-host info: " << error << "\n" << kUsage;
            return kExitUsage;
        }
        if (!ffglhost::runInfo(job, std::cout, error)) {
            std::cerr << "ffgl-host info: " << error << "\n";
            return kExitFailure;
        }
        return kExitOk;
    }
    if (command == "bench") {
        ffglhost::BenchJob job;
        job.pluginPath = args[2];
        if (!parseBench(args, job, error)) {
            std::cerr << "ffgl-host bench: " << error << "\n" << kUsage;
            return kExitUsage;
        }
        if (!ffglhost::runBench(job, std::cout, std::cerr, error)) {
            std::cerr << "ffgl-host bench: " << error << "\n";
            return kExitFailure;
        }
        return kExitOk;
    }
    ffglhost::RenderJob job;
    job.pluginPath = args[2];
    if (!parseRender(args, job, error)) {
        std::cerr << "ffgl-host render: " << error << "\n" << kUsage;
        return kExitUsage;
    }
    if (!ffglhost::runRender(job, std::cerr, error)) {
        std::cerr << "ffgl-host render: " << error << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::cerr << "ffgl-host: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "ffgl-host: unexpected failure\n";
    }
    return kExitFailure;
}
