/*
 * Turns the program's arguments into a CommandLine: an action (usage error, help, version or run),
 * the command, and a filled job for info, render, bench or validate. parseCommandLine() deals with
 * the first argument and with any --help or --version after the command. It takes args[2] as the
 * plugin path and hands the rest to one per-command parser. Each of those parsers walks the
 * options with ArgumentReader and ends by calling the job's own validate function. The usage
 * blocks here are what usageText() prints, for one command or all together, always followed by the
 * exit statuses.
 */
#include "tools/ffgl-host/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "QivVersion.h"
#include "tools/ffgl-host/HostClock.h"

namespace ffglhost {
namespace {

// `COMMAND --help` prints one of these blocks alone; plain help prints all four together with
// kGeneralUsage.
const char* const kInfoUsage =
    "  ffgl-host info PLUGIN [--json] [--instance]\n"
    "      Describe the plugin: identity, capabilities, parameters. --instance also makes a GL\n"
    "      context and one instance, for answers only an instance gives (display names).\n";

const char* const kRenderUsage =
    "  ffgl-host render PLUGIN [options]\n"
    "      --input SOURCE     synthetic:dancer (default), synthetic:walker, a PNG file, a\n"
    "                         folder of PNG frames, or a video clip (any file FFmpeg reads; its\n"
    "                         alpha is kept when the codec has one)\n"
    "      --out PATH         where the frames go (default out/render): a name ending in\n"
    "                         .mp4 or .mov is H.264 (yuv420p, even sizes only) of the picture\n"
    "                         over black, which drops any alpha; a name without an extension,\n"
    "                         or an existing folder, is a folder of frame_0000.png ... with\n"
    "                         alpha; any other extension is refused. An existing video file, or\n"
    "                         a folder with anything in it, is refused without -y; the input\n"
    "                         itself always is\n"
    "      -y, --overwrite    replace an existing video file (once the render is done); in a\n"
    "                         folder, remove the frame_*.png files of an earlier render first\n"
    "                         (other files stay)\n"
    "      --alpha            with a .mov out: ProRes 4444 with the alpha instead of H.264\n"
    "      --no-audio         leave a clip's sound out of a video out; by default it is copied\n"
    "                         for the frames rendered, as it is when the container takes it,\n"
    "                         else re-encoded as AAC\n"
    "      --size WxH         output size in pixels (default: a clip's size as shown, its width\n"
    "                         stretched by its sample aspect ratio; else 640x360). Give one of\n"
    "                         the two (640x or 640x-1, x360) for the other to follow the input's\n"
    "                         shape (16:9 for inputs other than a clip)\n"
    "      --frames N         number of frames (default: every frame of a clip from --from on,\n"
    "                         else 30); a clip that ends before fails the render\n"
    "      --from N           with a clip: its frame N (counted from 0) is rendered first; the\n"
    "                         clip is sought to the keyframe before it and decoded from there\n"
    "      --fps F            frames per second of the host clock and of a video out, above 0\n"
    "                         and at most 1000 (default: a clip's rate, else 30). A clip keeps\n"
    "                         its speed: at another rate, or when its own rate varies, it is\n"
    "                         played by its timestamps, frames repeated or dropped (said in a\n"
    "                         `timing:` line)\n"
    "      --start SECONDS    host time of the first frame (default 0); the plugin's clock\n"
    "                         follows it, so --start 7200 shows the look after two hours\n"
    "      --live-clock       leave the plugin on its own wall clock, as in a live show. By\n"
    "                         default the render sets FX_DEMO_CLOCK=1 for the plugin, so every\n"
    "                         frame moves the effect on by 1/fps however long it takes to draw\n"
    "      --set Name=value   set a parameter after instantiating; repeatable. Options take a\n"
    "                         label or an index, booleans true/false. Footage without alpha\n"
    "                         wants --set Mask_Source=1 (\"Luma Key\"): at the default the whole\n"
    "                         opaque frame is taken as the performer\n"
    "      --pad N            input texture N texels larger than the picture in each direction\n"
    "      --sheet FILE       also write a contact sheet of up to 12 frames\n"
    "      --check-state      fail when a plugin call leaves GL state changed\n"
    "      A render that fails or is stopped (Ctrl-C, SIGTERM, a closed pipe) keeps the frames\n"
    "      done so far, a video file completed with them, and exits with 1.\n";

const char* const kBenchUsage =
    "  ffgl-host bench PLUGIN [options]\n"
    "      Times frames without reading back: median and 90th percentile of the frame time (until\n"
    "      the GPU is done) and of its GPU time, next to a one-pass copy of the same size.\n"
    "      --input SOURCE, --size WxH (default 1280x720), --set Name=value as for render\n"
    "      --frames N         timed frames (default 60)\n"
    "      --warmup N         untimed frames first (default 10)\n"
    "      --start SECONDS    host time of the first (warm-up) frame (default 0)\n"
    "      --passes           also each pass of the frame by name, in frame order: its GPU time\n"
    "                         (median) and in copies, and their sum next to the frame. Sets\n"
    "                         FX_PASS_TIMES=passes for the plugin, which then waits for the GPU\n"
    "                         at the end of every frame\n"
    "      --json             one JSON object instead of text (with --passes, a \"passes\" array)\n";

const char* const kValidateUsage =
    "  ffgl-host validate PLUGIN [options]\n"
    "      Checks the plugin as an FFGL 2 host relies on it: its description, instance life cycle\n"
    "      (GL errors, GL objects, memory), the host's GL state, bad inputs, odd parameter values,\n"
    "      several instances, odd host times, and its cost in copies of a one-pass copy. Prints per\n"
    "      check pass, fail (the contract is broken), warn (advice: what careful plugins do beyond\n"
    "      the contract) or n/a (not applicable, or cannot tell), with a reason, every case found\n"
    "      and what the plugin said; each group runs in a child process, so a crash fails the check\n"
    "      it happened in\n"
    "      --size WxH         output size in pixels (default 64x48)\n"
    "      --only CHECK       run one check, e.g. host-state.hostile-state\n"
    "      --strict           a warn fails the run too\n"
    "      --group-limit S    seconds a group's child process may go without progress (one plugin\n"
    "                         call that long) before the plugin counts as hung (default 120; give\n"
    "                         more on a slow or loaded machine)\n"
    "      --slow-limit S     seconds one call may take before it is slow (a warn); default 60,000\n"
    "                         one-pass copies of this machine, held to 1.5 to 2.5 s\n"
    "      --json             one JSON object instead of the table\n";

const char* const kGeneralUsage =
    "  ffgl-host --help | --version | COMMAND --help\n"
    "\n"
    "Runs of render and bench longer than a second show their progress on stderr.\n";

// Appended to every usage text, whichever command was asked for.
const char* const kExitStatusText =
    "exit status:\n"
    "  0  done (also for --help and --version); for validate, no check failed (with --strict,\n"
    "     none warned either)\n"
    "  1  the run failed: the plugin did not load or a call to it failed, a GL error, a file\n"
    "     that could not be read or written; for validate, a check failed (with --strict, or warned)\n"
    "  2  the command line was wrong (the message says how)\n";

// Used both to accept `help COMMAND` and to choose the command to run.
bool isCommand(const std::string& name) {
    return name == "info" || name == "render" || name == "bench" || name == "validate";
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// The whole text must be a base-10 number. errno is cleared first because strtol sets it only on a
// range error. The bound of ±1,000,000,000 keeps the value inside an int before the cast. For
// example, "12abc" is refused and "+5" is accepted.
bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE || v < -1000000000L || v > 1000000000L) return false;
    out = static_cast<int>(v);
    return true;
}

// "inf" and "nan" parse but are refused by the finite check, and an out-of-range text such as
// "1e999" is refused through ERANGE. Like parseInt, it writes `out` only on success.
bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The text is split at the first x or X, so "1280X720" works. "x720" fails because an empty part
// is not a number, and "0x10" fails because both sides must be above 0.
bool parseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parseInt(text.substr(0, x), width) && parseInt(text.substr(x + 1), height) && width > 0 && height > 0;
}

// WxH, or one of the two with the other left out or -1 (640x, 640x-1, x360, -1x360): 0 for the
// one to follow from the input's shape.
bool parseRenderSize(const std::string& text, int& width, int& height) {
    // Example: "640x" gives w "640" and an empty h, so width is 640 and height 0. "-1x-1" and "x"
    // are refused because one side must be given. Both outputs are written only after every check
    // passes.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const std::string w = text.substr(0, x);
    const std::string h = text.substr(x + 1);
    const bool widthFollows = w.empty() || w == "-1";
    const bool heightFollows = h.empty() || h == "-1";
    if (widthFollows && heightFollows) return false;
    int parsedWidth = 0, parsedHeight = 0;
    if (!widthFollows && (!parseInt(w, parsedWidth) || parsedWidth <= 0)) return false;
    if (!heightFollows && (!parseInt(h, parsedHeight) || parsedHeight <= 0)) return false;
    width = parsedWidth;
    height = parsedHeight;
    return true;
}

// Walks the options after the command and plugin; each takes its value from the next argument.
class ArgumentReader {
public:
    // The reader keeps a reference to `args`, which must outlive it. take() does no bounds check,
    // so every caller tests done() first.
    ArgumentReader(const std::vector<std::string>& args, std::size_t start) : mArgs(args), mNext(start) {}
    bool done() const { return mNext >= mArgs.size(); }
    const std::string& take() { return mArgs[mNext++]; }
    // The error names the option whose value is missing, for example "--fps needs a value".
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

// The text is parsed into a local, so `out` keeps its old value when the text is not a valid
// start.
bool readStart(const std::string& value, double& out, std::string& error) {
    double seconds = 0.0;
    if (parseDouble(value, seconds) && validStartSeconds(seconds)) {
        out = seconds;
        return true;
    }
    error = "--start wants a number of seconds, 0 or more, not \"" + value + "\"";
    return false;
}

bool parseInfo(const std::vector<std::string>& args, InfoJob& job, std::string& error) {
    // Options start at 3, after the program name, the command and the plugin path. Info's options
    // are flags and take no values.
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

bool parseRender(const std::vector<std::string>& args, RenderJob& job, std::string& error) {
    ArgumentReader reader(args, 3);
    // These start true and are cleared once their option appears, so the clip decides only what
    // the command line left out.
    job.sizeFromClip = job.framesFromClip = job.fpsFromClip = true;
    while (!reader.done()) {
        const std::string arg = reader.take();
        std::string value;
        if (arg == "--no-audio") {
            job.noAudio = true;
            continue;
        }
        // The conditional picks which flag to set; -y and --overwrite both reach the last branch.
        if (arg == "--check-state" || arg == "--alpha" || arg == "--live-clock" || arg == "-y" ||
            arg == "--overwrite") {
            (arg == "--alpha"         ? job.alpha
             : arg == "--live-clock"  ? job.liveClock
             : arg == "--check-state" ? job.checkState
                                      : job.overwrite) = true;
            continue;
        }
        // Unknown options are refused before any value is read, so they never swallow the argument
        // after them.
        if (arg != "--input" && arg != "--size" && arg != "--frames" && arg != "--fps" && arg != "--set" &&
            arg != "--out" && arg != "--pad" && arg != "--sheet" && arg != "--start" && arg != "--from") {
            error = "unknown option for render: " + arg;
            return false;
        }
        if (!reader.value(arg, value, error)) return false;
        if (arg == "--input") {
            job.input = value;
        } else if (arg == "--size") {
            // On a bad size, parseRenderSize leaves width and height as they were, and the message
            // also offers the one-sided forms.
            if (!parseRenderSize(value, job.width, job.height)) {
                error = "--size wants WxH with positive numbers, e.g. 1280x720, or one of them (640x, x360), not \"" +
                        value + "\"";
                return false;
            }
        } else if (arg == "--frames") {
            if (!readWholeNumber(arg, value, job.frames, error)) return false;
        } else if (arg == "--fps") {
            // `!(fps > 0)` refuses 0 and negatives; parseDouble has already refused NaN and
            // infinities.
            if (!parseDouble(value, job.fps) || !(job.fps > 0.0) || job.fps > kMaxRenderFps) {
                error = "--fps wants a number of frames per second above 0 and at most 1000, not \"" + value + "\"";
                return false;
            }
        } else if (arg == "--start") {
            if (!readStart(value, job.startSeconds, error)) return false;
        } else if (arg == "--set") {
            job.settings.push_back(value);
        } else if (arg == "--out") {
            job.outDir = value;
        } else if (arg == "--pad") {
            if (!readWholeNumber(arg, value, job.pad, error)) return false;
        } else if (arg == "--sheet") {
            job.sheetPath = value;
        } else if (arg == "--from") {
            if (!readWholeNumber(arg, value, job.firstClipFrame, error)) return false;
        }
        // A clip decides what was not given.
        job.sizeFromClip = job.sizeFromClip && arg != "--size";
        job.framesFromClip = job.framesFromClip && arg != "--frames";
        job.fpsFromClip = job.fpsFromClip && arg != "--fps";
    }
    // Checks that need all options at once are left to validateRenderJob, after the last argument.
    return validateRenderJob(job, error);
}

bool parseBench(const std::vector<std::string>& args, BenchJob& job, std::string& error) {
    ArgumentReader reader(args, 3);
    while (!reader.done()) {
        const std::string arg = reader.take();
        std::string value;
        if (arg == "--json" || arg == "--passes") {
            (arg == "--json" ? job.json : job.passes) = true;
            continue;
        }
        if (arg != "--input" && arg != "--size" && arg != "--frames" && arg != "--warmup" && arg != "--set" &&
            arg != "--start") {
            error = "unknown option for bench: " + arg;
            return false;
        }
        if (!reader.value(arg, value, error)) return false;
        if (arg == "--input") {
            job.input = value;
        } else if (arg == "--size") {
            // Bench takes only a full WxH; there is no side that follows the input.
            if (!readSize(value, job.width, job.height, error)) return false;
        } else if (arg == "--frames" || arg == "--warmup") {
            // --frames and --warmup share one path, and the conditional picks the field. The last
            // branch below can only be --set.
            if (!readWholeNumber(arg, value, arg == "--frames" ? job.frames : job.warmup, error)) return false;
        } else if (arg == "--start") {
            if (!readStart(value, job.startSeconds, error)) return false;
        } else {
            job.settings.push_back(value);
        }
    }
    return validateBenchJob(job, error);
}

bool parseValidate(const std::vector<std::string>& args, ValidateJob& job, std::string& error) {
    ArgumentReader reader(args, 3);
    while (!reader.done()) {
        const std::string arg = reader.take();
        std::string value;
        if (arg == "--json") {
            job.json = true;
            continue;
        }
        if (arg == "--strict") {
            job.strict = true;
            continue;
        }
        // --run-group and --from are how the validator runs its own child processes.
        if (arg != "--size" && arg != "--only" && arg != "--run-group" && arg != "--from" && arg != "--group-limit" &&
            arg != "--slow-limit") {
            error = "unknown option for validate: " + arg;
            return false;
        }
        // The options below all take a value; --json and --strict were handled above as flags.
        if (!reader.value(arg, value, error)) return false;
        if (arg == "--size") {
            if (!readSize(value, job.width, job.height, error)) return false;
        } else if (arg == "--only") {
            job.only = value;
        } else if (arg == "--run-group") {
            job.runGroup = value;
        } else if (arg == "--group-limit") {
            // When the text is not a number, readWholeNumber has already set the error. Only a
            // parsed number below 1 gets this message.
            if (!readWholeNumber(arg, value, job.timeoutSeconds, error) || job.timeoutSeconds < 1) {
                if (error.empty()) error = "--group-limit wants a number of seconds, 1 or more";
                return false;
            }
        } else if (arg == "--slow-limit") {
            if (!readWholeNumber(arg, value, job.slowCallSeconds, error) || job.slowCallSeconds < 1) {
                if (error.empty()) error = "--slow-limit wants a number of seconds, 1 or more";
                return false;
            }
        } else if (!readWholeNumber(arg, value, job.firstCheck, error) || job.firstCheck < 0) {
            if (error.empty()) error = "--from wants a number, 0 or more";
            return false;
        }
    }
    return validateValidateJob(job, error);
}

}  // namespace

// Validate's usage also lists the names of the checks. An empty or unknown command gives every
// block.
std::string usageText(const std::string& command) {
    std::string text = "usage:\n";
    if (command == "info") {
        text += kInfoUsage;
    } else if (command == "render") {
        text += kRenderUsage;
    } else if (command == "bench") {
        text += kBenchUsage;
    } else if (command == "validate") {
        text += std::string(kValidateUsage) + "      the checks (CHECK is group.check, e.g. lifecycle.memory):\n" +
                checkNamesText();
    } else {
        text += std::string(kInfoUsage) + kRenderUsage + kBenchUsage + kValidateUsage + kGeneralUsage;
    }
    return text + "\n" + kExitStatusText;
}

// For example, "" gives "see `ffgl-host --help`" and "render" gives "see `ffgl-host render
// --help`".
std::string usageHint(const std::string& command) {
    return "see `ffgl-host " + (command.empty() ? std::string() : command + " ") + "--help`\n";
}

std::string versionText() { return std::string("ffgl-host (Qiv Nimbra ") + QIV_VERSION_STRING + ")\n"; }

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.size() < 2) return line;  // a usage error with nothing more to say
    const std::string& first = args[1];
    if (first == "--version") {
        line.action = CommandLine::Action::Version;
        return line;
    }
    // Plain `help`, or `help` with an unknown command, leaves the command empty, so every block is
    // printed.
    if (isHelp(first) || first == "help") {
        // `help COMMAND` is that command's usage.
        line.action = CommandLine::Action::Help;
        if (first == "help" && args.size() > 2 && isCommand(args[2])) line.command = args[2];
        return line;
    }
    if (!isCommand(first)) {
        line.error = "unknown command \"" + first + "\"";
        return line;
    }
    line.command = first;
    // Help is looked for before any option is parsed, so even an option value spelled -h or --help
    // asks for help. It also wins over --version and over errors.
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (isHelp(args[i])) {
            line.action = CommandLine::Action::Help;
            return line;
        }
    }
    // --version after the command wins over parsing too, but only when no help flag was found.
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
    }
    // The plugin must be the argument right after the command. Anything starting with "--" there
    // means it was left out.
    if (args.size() < 3 || args[2].rfind("--", 0) == 0) {
        line.error = "no plugin given";
        return line;
    }
    bool ok = false;
    if (first == "info") {
        line.info.pluginPath = args[2];
        ok = parseInfo(args, line.info, line.error);
    } else if (first == "render") {
        line.render.pluginPath = args[2];
        ok = parseRender(args, line.render, line.error);
    } else if (first == "bench") {
        line.bench.pluginPath = args[2];
        ok = parseBench(args, line.bench, line.error);
    } else {
        line.validate.pluginPath = args[2];
        ok = parseValidate(args, line.validate, line.error);
    }
    // Run is set only when parsing and the job's checks succeeded. Otherwise the error is set and
    // the action keeps its default.
    if (ok) line.action = CommandLine::Action::Run;
    return line;
}

}  // namespace ffglhost
