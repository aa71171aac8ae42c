/*
 * Times a plugin's process calls in an offscreen GL context and reports them. runBench() validates
 * the job, opens the input and a GL context, loads the plugin, instantiates it and applies the
 * settings. It then runs warm-up frames and timed frames. Each frame is measured three ways: wall
 * time, a pair of GPU timestamps around processOpenGL, and a full-size copy pass for comparison.
 * With --passes, the log callback parses the plugin's "pass ms:" lines into the process-wide
 * gPassLines, and the frame loop collects them after each call. percentile() and passFigures()
 * reduce the samples, and formatBenchResult() or formatBenchJson() prints them.
 */
#include "tools/ffgl-host/BenchCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "tools/ffgl-host/CopyPass.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostClock.h"
#include "tools/ffgl-host/HostGlContext.h"
#include "tools/ffgl-host/HostSystem.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/InputSource.h"
#include "tools/ffgl-host/JobChecks.h"
#include "tools/ffgl-host/ParameterSetting.h"
#include "tools/ffgl-host/PluginDescription.h"
#include "tools/ffgl-host/PluginLibrary.h"
#include "tools/ffgl-host/PluginLog.h"
#include "tools/ffgl-host/ScopedEnvironment.h"
#include "tools/ffgl-host/TextFormat.h"

namespace ffglhost {
namespace {

// A few distinct input frames are uploaded before timing, so the performer moves but no upload is
// timed.
constexpr int kInputFrames = 8;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The pass times of the process call running now, taken from the plugin's log while a --passes
// bench runs; every other line goes on to standard error as usual. The log callback carries no
// context, so this is the bench's one process-wide slot.
struct PassLineCatcher {
    // True only during a --passes run; otherwise catchPassLines forwards every line.
    bool active = false;
    // The pass times of the current process call. The loop empties it before each call, so a frame
    // without a line adds no sample, and a second line in the same call replaces the first.
    std::optional<std::vector<PassSample>> frame;
};
PassLineCatcher gPassLines;

// Lines that are not pass lines, and every line while inactive, go on to the usual log forwarding.
void catchPassLines(const char* message) {
    std::vector<PassSample> samples;
    if (gPassLines.active && message != nullptr && parsePassLine(message, samples)) {
        gPassLines.frame = std::move(samples);
        return;
    }
    forwardPluginLog(message);
}

// Returns zero when no copy time was measured, instead of dividing by it. For example, 3.0 ms
// against a 0.5 ms copy is 6 copies.
double inCopies(double ms, double copyMs) { return copyMs > 0.0 ? ms / copyMs : 0.0; }

}  // namespace

// Example: "fx: pass ms: blur 0.5, mix 1.25\n" loses its line end and splits at commas into "blur
// 0.5" and "mix 1.25", giving {blur, 0.5} and {mix, 1.25}. The name is everything before an item's
// last space, so it may contain spaces.
bool parsePassLine(std::string_view line, std::vector<PassSample>& out) {
    out.clear();
    constexpr std::string_view kPrefix = "pass ms:";
    const std::size_t at = line.find(kPrefix);
    if (at == std::string_view::npos) return false;
    std::string_view rest = line.substr(at + kPrefix.size());
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    std::vector<PassSample> samples;
    // Nothing after the prefix yields an empty list and true. A trailing comma ends the loop with
    // nothing more to read.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const std::size_t space = item.rfind(' ');
        // Each item needs a name and a number, split at its last space.
        if (space == std::string_view::npos || space == 0) return false;
        const std::string number(item.substr(space + 1));
        char* end = nullptr;
        // An item ending in a space has an empty number, which becomes -1 and fails below. strtod
        // must consume the whole number, and negatives, infinities and NaN are refused.
        const double ms = number.empty() ? -1.0 : std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || !std::isfinite(ms) || ms < 0.0) return false;
        samples.push_back({std::string(item.substr(0, space)), ms});
    }
    // `out` is written only on success; on any failure it keeps the clear from the top.
    out = std::move(samples);
    return true;
}

// Example: frames [A, B, C] then [A, D, C]. The first frame gives the order A, B, C. In the
// second, A is found (after = 1), and D is new and goes in at 1, giving A, D, B, C. C is found at
// 3. A pass's sample count is the number of frames it ran in.
std::vector<PassFigure> passFigures(const std::vector<std::vector<PassSample>>& frames) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> samples;
    for (const std::vector<PassSample>& frame : frames) {
        std::size_t after = 0;  // where a pass seen first here goes: after this frame's previous one
        for (const PassSample& sample : frame) {
            auto found = std::find(order.begin(), order.end(), sample.name);
            if (found == order.end())
                found = order.insert(order.begin() + static_cast<std::ptrdiff_t>(after), sample.name);
            after = static_cast<std::size_t>(found - order.begin()) + 1;
            samples[sample.name].push_back(sample.ms);
        }
    }
    std::vector<PassFigure> figures;
    for (const std::string& name : order) {
        const std::vector<double>& ms = samples[name];
        figures.push_back({name, percentile(ms, 0.5), static_cast<int>(ms.size())});
    }
    return figures;
}

bool validateBenchJob(const BenchJob& job, std::string& error) {
    // Plugin path and size are checked first, then the start, then the frame counts; the first
    // failure sets the message.
    if (!checkPluginAndSize(job.pluginPath, job.width, job.height, kMaxOutputDimension, error)) return false;
    if (!validStartSeconds(job.startSeconds)) {
        error = "start must be a number of seconds, 0 or more";
        return false;
    }
    if (job.frames <= 0 || job.warmup < 0) {
        error = "frames must be at least 1 and warmup at least 0";
        return false;
    }
    return true;
}

// Uses nearest rank on a sorted copy; the parameter is taken by value so the caller's order is
// kept. Example: with 10 samples and 0.9, the rank is ceil(9) = 9, which gives index 8. A fraction
// of 0 gives the smallest sample, and a fraction of 1 the largest.
double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::min(samples.size() - 1, rank > 0 ? rank - 1 : 0)];
}

std::string formatBenchResult(const BenchJob& job, const BenchResult& r) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "%dx%d, %d frames after %d warm-up\n"
                  "frame  median %8.3f ms  p90 %8.3f ms\n"
                  "gpu    median %8.3f ms  p90 %8.3f ms\n"
                  "copy   median %8.3f ms  (one full-screen pass)\n"
                  "frame / copy  %.1f\n",
                  job.width, job.height, job.frames, job.warmup, r.frameMedianMs, r.frameP90Ms, r.gpuMedianMs,
                  r.gpuP90Ms, r.copyMedianMs, r.copyMedianMs > 0.0 ? r.frameMedianMs / r.copyMedianMs : 0.0);
    // Without --passes, the summary alone is the whole output.
    if (!job.passes) return text;
    // Copies as in "frame / copy": of the copy's median above.
    std::string table = text;
    char row[256];
    std::snprintf(row, sizeof(row), "\n%-22s %10s  %8s\n", "pass", "gpu median", "copies");
    table += row;
    double sum = 0.0;
    for (const PassFigure& pass : r.passes) {
        std::snprintf(row, sizeof(row), "%s %7.3f ms  %8.2f", padRight(pass.name, 22).c_str(), pass.medianMs,
                      inCopies(pass.medianMs, r.copyMedianMs));
        table += row;
        // The median of a pass missing from some timed frames is only over the frames it ran in,
        // so the row says how many those were.
        if (pass.frames < job.frames)
            table += "  (in " + std::to_string(pass.frames) + " of " + std::to_string(job.frames) + " frames)";
        table += "\n";
        // The sum adds medians, so it need not equal the frame's GPU median printed under it.
        sum += pass.medianMs;
    }
    std::snprintf(row, sizeof(row),
                  "%-22s %7.3f ms  %8.2f\n"
                  "%-22s %7.3f ms  %8.2f\n",
                  "sum of the passes", sum, inCopies(sum, r.copyMedianMs), "frame (gpu)", r.gpuMedianMs,
                  inCopies(r.gpuMedianMs, r.copyMedianMs));
    return table + row;
}

std::string formatBenchJson(const BenchJob& job, const BenchResult& r) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "{\"width\": %d, \"height\": %d, \"frames\": %d, \"warmup\": %d, "
                  "\"frame_ms\": {\"median\": %.4f, \"p90\": %.4f}, \"gpu_ms\": {\"median\": %.4f, \"p90\": %.4f}, "
                  "\"copy_ms\": {\"median\": %.4f}, \"frame_to_copy\": %.3f",
                  job.width, job.height, job.frames, job.warmup, r.frameMedianMs, r.frameP90Ms, r.gpuMedianMs,
                  r.gpuP90Ms, r.copyMedianMs, r.copyMedianMs > 0.0 ? r.frameMedianMs / r.copyMedianMs : 0.0);
    std::string json = text;
    if (job.passes) {
        // Each pass's GPU median, in frame order, and in copies (of the copy's median).
        json += ", \"passes\": [";
        char figures[160];
        for (std::size_t i = 0; i < r.passes.size(); ++i) {
            const PassFigure& pass = r.passes[i];
            std::snprintf(figures, sizeof(figures), ", \"median_ms\": %.4f, \"copies\": %.3f, \"frames\": %d}",
                          pass.medianMs, inCopies(pass.medianMs, r.copyMedianMs), pass.frames);
            // Names go through jsonString; the first element has no leading comma.
            json += (i == 0 ? "{\"name\": " : ", {\"name\": ") + jsonString(pass.name) + figures;
        }
        json += "]";
    }
    return json + "}\n";
}

bool runBench(const BenchJob& job, std::ostream& out, std::ostream& log, std::string& error) {
    if (!validateBenchJob(job, error)) return false;
    std::unique_ptr<InputSource> source = InputSource::open(job.input, job.width, job.height, job.fps, error);
    if (!source) return false;
    std::unique_ptr<HostGlContext> context;
    // Failure to make the GL context arrives as an exception and is turned into the error text.
    try {
        context = std::make_unique<HostGlContext>();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    std::unique_ptr<PluginLibrary> library;
    {
        // The plugin reads the switch when it is loaded.
        std::optional<ScopedEnvironment> passTimes;
        // The optional lives only in this block, so the variable is set just for the load.
        if (job.passes) passTimes.emplace("FX_PASS_TIMES", "passes");
        library = PluginLibrary::open(job.pluginPath, error);
    }
    if (!library) return false;
    // The catcher is armed before the callback is installed, so lines during initialise already go
    // the right way.
    gPassLines = PassLineCatcher{job.passes, std::nullopt};
    library->setLogCallback(job.passes ? &catchPassLines : &forwardPluginLog);
    if (!library->initialise()) {
        error = "initialise (34) failed";
        return false;
    }
    const PluginDescription description = describePlugin(*library);
    std::vector<ParameterSetting> settings;
    for (const std::string& assignment : job.settings) {
        std::string name, value;
        ParameterSetting setting;
        if (!splitAssignment(assignment, name, value, error) ||
            !resolveParameterSetting(description, name, value, setting, error)) {
            // No instance exists yet, so deinitialise is the only teardown needed before
            // returning.
            library->deinitialise();
            return false;
        }
        settings.push_back(setting);
    }

    // Inputs are used in turn, i % kInputFrames, so every frame sees a new picture without a timed
    // upload.
    std::vector<InputTexture> inputs(kInputFrames);
    HostFramebuffer target;
    CopyPass copy;
    // Each setup step runs only if all earlier ones succeeded; the teardown below releases every
    // resource whatever happened.
    bool ok = target.create(job.width, job.height, error);
    for (int i = 0; ok && i < kInputFrames; ++i) {
        Image picture;
        ok = source->frame(i, picture, error) && inputs[static_cast<std::size_t>(i)].upload(picture, 0, error);
    }
    ok = ok && copy.create(error);
    // Timestamps rather than an elapsed-time query: the plugin's own pass times (FX_PASS_TIMES) use
    // elapsed-time queries, and those cannot nest.
    GLuint stamps[2] = {0, 0};
    glGenQueries(2, stamps);
    const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<std::uint32_t>(job.width),
                                            static_cast<std::uint32_t>(job.height)};
    // The plugin is instantiated only when every host resource is ready.
    ffgl::FFInstanceID instance = ok ? library->instantiateGL(viewport) : nullptr;
    if (ok && instance == nullptr) {
        error = "instantiate (18) failed";
        ok = false;
    }
    // Settings apply in the given order; the first failure stops them and the error names that
    // setting.
    for (const ParameterSetting& setting : settings) {
        if (!ok) break;
        ok = setting.isText ? library->setParameterText(instance, setting.index, setting.text)
                            : library->setParameter(instance, setting.index, setting.value);
        if (!ok) error = "set-parameter (8) " + setting.describe() + " failed";
    }
    log << "bench: " << job.frames << " frame(s) at " << job.width << "x" << job.height << " through "
        << description.name << " after " << job.warmup << " warm-up frame(s)\n";

    std::vector<double> frameMs, gpuMs, copyMs;
    std::vector<std::vector<PassSample>> passFrames;
    // Warm-up frames count too: they take as long.
    const int allFrames = job.warmup + job.frames;
    ProgressMeter progress(log, job.progress, "bench", allFrames, job.progressColumns);
    const auto runStart = std::chrono::steady_clock::now();
    int framesDone = 0;
    for (int i = 0; ok && i < allFrames; ++i) {
        // Progress reports frames finished before this one, so the first frame has nothing to
        // report yet.
        if (i > 0) progress.update(framesDone, millisecondsSince(runStart) / 1000.0);
        const double seconds = hostFrameSeconds(i, job.fps, job.startSeconds);
        library->setTime(instance, seconds);
        library->setBeatInfo(instance, static_cast<float>(kHostBpm), hostBarPhase(seconds));
        ffgl::FFGLTextureStruct record = inputs[static_cast<std::size_t>(i % kInputFrames)].record();
        ffgl::FFGLTextureStruct* records[] = {&record};
        ffgl::ProcessOpenGLStruct frame{1, records, target.framebuffer()};
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, job.width, job.height);
        // Queued GPU work, such as uploads or the previous copy, finishes before the clock starts,
        // so only this frame is timed.
        glFinish();

        const auto start = std::chrono::steady_clock::now();
        // Emptied before the call, so a pass line caught now belongs to this call alone.
        gPassLines.frame.reset();
        glQueryCounter(stamps[0], GL_TIMESTAMP);
        ok = library->processOpenGL(instance, frame);
        glQueryCounter(stamps[1], GL_TIMESTAMP);
        // The wall time then runs until the GPU has finished the frame; the timestamp results are
        // ready after this.
        glFinish();
        const double wall = millisecondsSince(start);
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(stamps[0], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(stamps[1], GL_QUERY_RESULT, &end);
        // If the second stamp is not later than the first, the GPU time is 0 rather than a wrapped
        // unsigned difference.
        const GLuint64 nanoseconds = end > begin ? end - begin : 0;
        if (!ok) error = "process (17) failed at frame " + std::to_string(i);

        const auto copyStart = std::chrono::steady_clock::now();
        // The comparison copy draws the same input into the same target at the same size, timed on
        // its own after a finish.
        copy.draw(inputs[static_cast<std::size_t>(i % kInputFrames)].handle(), target.framebuffer(), job.width,
                  job.height);
        glFinish();
        const double copyWall = millisecondsSince(copyStart);
        // Warm-up frames are not recorded.
        if (i >= job.warmup) {
            frameMs.push_back(wall);
            gpuMs.push_back(static_cast<double>(nanoseconds) / 1e6);
            copyMs.push_back(copyWall);
            if (gPassLines.frame) passFrames.push_back(std::move(*gPassLines.frame));
        }
        // A failing frame is not counted as done; the loop then stops at its condition.
        if (ok) framesDone = i + 1;
    }
    progress.finish(framesDone, millisecondsSince(runStart) / 1000.0);
    // GL errors are collected over the whole run, but they replace the error only when nothing
    // else failed first.
    const std::string glErrors = takeGlErrorText();
    if (ok && !glErrors.empty()) {
        error = "GL errors during the bench: " + glErrors;
        ok = false;
    }

    // Teardown runs in this order: the instance, then host GL objects, then deinitialise. The
    // callback and catcher are cleared before the library is unloaded. The context goes last,
    // because every GL delete above needs it.
    if (instance != nullptr) library->deinstantiateGL(instance);
    glDeleteQueries(2, stamps);
    copy.release();
    for (InputTexture& input : inputs) input.release();
    target.release();
    library->deinitialise();
    library->setLogCallback(nullptr);
    gPassLines = PassLineCatcher{};
    library.reset();
    context.reset();
    // Asking for pass times and getting none fails the run rather than printing an empty table.
    if (ok && job.passes && passFrames.empty()) {
        error =
            "--passes: the plugin reported no pass times (it reads FX_PASS_TIMES=passes when loaded and "
            "sends one \"pass ms:\" line per frame to the host's log)";
        ok = false;
    }
    if (!ok) return false;

    BenchResult result;
    // Medians and 90th percentiles cover the timed frames only.
    result.frameMedianMs = percentile(frameMs, 0.5);
    result.frameP90Ms = percentile(frameMs, 0.9);
    result.gpuMedianMs = percentile(gpuMs, 0.5);
    result.gpuP90Ms = percentile(gpuMs, 0.9);
    result.copyMedianMs = percentile(copyMs, 0.5);
    result.passes = passFigures(passFrames);
    out << (job.json ? formatBenchJson(job, result) : formatBenchResult(job, result));
    return true;
}

}  // namespace ffglhost
