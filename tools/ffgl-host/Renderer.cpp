/*
 * Renders a plugin frame by frame into a PNG folder or a video file. runRender checks the job and
 * hands it to a RenderSession. The session's start checks the output target, opens the input,
 * settles the size, checks the job again, then makes the GL context, loads and initialises the
 * plugin, resolves the settings, opens the output, instantiates and applies the settings. run then
 * loops renderFrame under a progress meter, and on success de-instantiates, finishes the output
 * and writes the contact sheet. Every plugin call goes through checkedCall, and the destructor's
 * shutdown releases everything start acquired, whichever step failed.
 */
#include "tools/ffgl-host/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tools/ffgl-host/ContactSheet.h"
#include "tools/ffgl-host/FrameOutput.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostClock.h"
#include "tools/ffgl-host/HostGlContext.h"
#include "tools/ffgl-host/HostSystem.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/InputSource.h"
#include "tools/ffgl-host/JobChecks.h"
#include "tools/ffgl-host/OutputTarget.h"
#include "tools/ffgl-host/ParameterSetting.h"
#include "tools/ffgl-host/PluginDescription.h"
#include "tools/ffgl-host/PluginLibrary.h"
#include "tools/ffgl-host/PluginLog.h"
#include "tools/ffgl-host/PngIO.h"
#include "tools/ffgl-host/ScopedEnvironment.h"
#include "tools/ffgl-host/Utf8Path.h"

namespace ffglhost {
namespace {

// Upper bound for job.pad, enforced in validateRenderJob; the pad is added on each side of the
// input picture.
constexpr int kMaxPad = 4096;

// "30", "29.97", "1000": a rate as a user writes it.
std::string fpsText(double fps) {
    // "%g" keeps at most six significant digits and drops trailing zeros: 30.0 prints "30" and
    // 29.97 prints "29.97". Any double in that form fits in 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

// Owns everything one render holds, so every exit path tears down in the right order: instance
// (needs the context), host GL objects, deinitialise, then the library and the context.
class RenderSession {
public:
    // The job is copied so that openInput and settleSize can fill in what a clip decides. The log
    // is held by reference and must outlive the session.
    RenderSession(const RenderJob& job, std::ostream& log) : mJob(job), mLog(log) {}
    // Every early return from start or run ends here, so teardown happens on each path.
    ~RenderSession() { shutdown(); }

    // Returns false with `error` set on the first failure, including any from start.
    bool run(std::string& error);

private:
    // Acquires in the order shutdown undoes: input, context, library, initialise, output,
    // framebuffer, instance.
    bool start(std::string& error);
    // Opens the input; a clip settles the size, rate and length.
    bool openInput(std::string& error);
    // Fills in a size given as one dimension (0 for the other) from the input's shape.
    void settleSize(OutputKind kind);
    // Renders frame `index`. An output whose index appears in sheetPicks is appended to
    // sheetFrames, once per matching pick.
    bool renderFrame(int index, std::vector<Image>& sheetFrames, const std::vector<std::size_t>& sheetPicks,
                     std::string& error);
    // The frames rendered so far kept: a video file completed with them (or none left when there
    // are none); `stopped` says why the render ended early and becomes the run's error.
    bool keepRendered(const std::string& stopped, std::string& error);
    // One line about footage without alpha seen by the plugin's alpha mask at its default: a clip
    // says whether it has alpha when opened, a still or a folder of frames with its first picture.
    void hintAtMaskSource(const std::vector<ParameterSetting>& settings);
    // Acts only on its first call after start has left settings in mHintPending.
    void hintIfOpaque(const Image& firstPicture);
    // Runs one plugin call with the host's checks around it: no GL error pending before (that
    // would be the host's), none after, and with --check-state an identical GL state after.
    bool checkedCall(const std::string& what, const std::function<bool()>& call, std::string& error);
    // Clears each member it releases, so a second call finds nothing left to release.
    void shutdown();

    RenderJob mJob;  // with what a clip input decides filled in
    std::ostream& mLog;
    // Destroyed with the other members after the destructor's body has run shutdown, so the old
    // value returns only once the library is unloaded.
    std::optional<ScopedEnvironment> mClockSwitch;  // the plugin's demo clock, for as long as it is loaded
    // True when a clip reports no alpha, or when every alpha byte of the first picture is 255.
    bool mInputOpaque = false;
    std::optional<std::vector<ParameterSetting>> mHintPending;  // settings, until the first picture is seen
    bool mTimedClip = false;  // the clip plays by its timestamps (InputSource::playClipAtRate)
    std::unique_ptr<FrameOutput> mOutput;
    std::unique_ptr<HostGlContext> mContext;
    std::unique_ptr<PluginLibrary> mLibrary;
    std::unique_ptr<InputSource> mInput;
    // Set from inside the initialise call, so shutdown deinitialises even when a host check failed
    // around a successful call.
    bool mInitialised = false;
    // Non-null while an instance exists. run clears it before de-instantiating so that shutdown
    // does not do it a second time.
    ffgl::FFInstanceID mInstance = nullptr;
    PluginDescription mDescription;
    InputTexture mInputTexture;
    HostFramebuffer mFramebuffer;
};

// Builds one message from every problem found. For example, a failure together with GL errors E
// reads "process (17) at frame 3 answered failure; GL errors: E".
bool RenderSession::checkedCall(const std::string& what, const std::function<bool()>& call, std::string& error) {
    // Errors already pending are the host's, so the plugin call is skipped and the error says so.
    const std::string pending = takeGlErrorText();
    if (!pending.empty()) {
        error = "host error: GL errors pending before " + what + ": " + pending;
        return false;
    }
    std::optional<GlStateSnapshot> before;
    // The snapshot is taken only with checkState, and before the call, so it holds the state the
    // plugin must restore.
    if (mJob.checkState) before = GlStateSnapshot::capture();
    const bool ok = call();
    const std::string glErrors = takeGlErrorText();
    std::string problems;
    if (!ok) problems += what + " answered failure";
    // Without an earlier failure, the GL errors head the message with the call's name; otherwise
    // they follow after "; ".
    if (!glErrors.empty()) problems += (problems.empty() ? what + " left GL errors: " : "; GL errors: ") + glErrors;
    if (before) {
        const std::string changed = describeDifferences(*before, GlStateSnapshot::capture());
        if (!changed.empty()) {
            problems += (problems.empty() ? what : "; it") + std::string(" did not restore GL state:\n") + changed;
        }
    }
    if (problems.empty()) return true;
    error = problems;
    return false;
}

// A seek to firstClipFrame reports through its own progress meter, and the callback lets a stop
// request end the seek.
bool RenderSession::openInput(std::string& error) {
    const auto skipBegin = std::chrono::steady_clock::now();
    ProgressMeter skipProgress(mLog, mJob.progress, "seek to frame " + std::to_string(mJob.firstClipFrame),
                               mJob.firstClipFrame, mJob.progressColumns);
    const auto skipped = [&](std::int64_t reached) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - skipBegin).count();
        // Clamped so the meter never shows more than its total of firstClipFrame.
        skipProgress.update(static_cast<int>(std::min<std::int64_t>(reached, mJob.firstClipFrame)), seconds);
        // Returning false asks InputSource::open to give up the seek once a stop is requested.
        return stopRequest() == nullptr;
    };
    mInput = InputSource::open(mJob.input, mJob.width, mJob.height, mJob.fps, error, mJob.firstClipFrame, skipped);
    // The final figure is the full seek on success, 0 on failure.
    skipProgress.finish(mInput ? mJob.firstClipFrame : 0,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - skipBegin).count());
    if (!mInput) {
        // A stop request replaces open's own error with who stopped and the frame being sought.
        if (const char* request = stopRequest()) {
            error =
                std::string("stopped by ") + request + " while seeking to frame " + std::to_string(mJob.firstClipFrame);
        }
        return false;
    }
    if (const ClipInfo* clip = mInput->clip()) {
        mInputOpaque = !clip->hasAlpha;
        // Capped at kMaxRenderFps so that a clip's rate still passes validateRenderJob.
        if (mJob.fpsFromClip && clip->fps > 0.0) mJob.fps = std::min(clip->fps, kMaxRenderFps);
        // At another rate than the clip's, or when its rate varies, the clip keeps its speed: it is
        // played by its timestamps, frames repeated or dropped.
        const bool otherRate = clip->fps > 0.0 && std::abs(mJob.fps - clip->fps) > 1e-6 * mJob.fps;
        if (otherRate || !clip->steadyRate) {
            mInput->playClipAtRate(mJob.fps);
            mTimedClip = true;
            mLog << "timing: " << (otherRate ? "the clip's " + fpsText(clip->fps) + " fps" : "the clip's varying rate")
                 << " played at " << fpsText(mJob.fps)
                 << " fps by its timestamps, repeating or dropping frames; its speed stays\n";
        }
        // Only known for certain once decoded; the render ends with the clip.
        if (mJob.framesFromClip) {
            // Scaled to the render rate. A guess of 300 frames at 25 fps rendered at 30 gives 360.
            // The result is rounded up and clamped to 1..INT_MAX.
            const double frames = static_cast<double>(mInput->clipFramesGuess()) *
                                  (otherRate && clip->fps > 0.0 ? mJob.fps / clip->fps : 1.0);
            mJob.frames = static_cast<int>(std::clamp(std::ceil(frames), 1.0, double(std::numeric_limits<int>::max())));
        }
    } else if (mJob.firstClipFrame != 0) {
        // --from only makes sense on a clip; any other input with a nonzero start frame is
        // refused.
        error = "--from needs a video clip as input, not " + mJob.input;
        return false;
    }
    return true;
}

void RenderSession::settleSize(OutputKind kind) {
    const ClipInfo* clip = mInput->clip();
    // The shape of the picture as shown: a clip's stored size stretched by its sample aspect.
    const double shape = clip != nullptr ? clip->width * clip->sampleAspect / clip->height : 16.0 / 9.0;
    // Even sizes are needed for video without alpha, which validateRenderJob holds to H.264 4:2:0.
    const bool evenSizes = kind != OutputKind::PngFolder && !mJob.alpha;
    const auto rounded = [&](double size) {
        const int whole = std::max(1, static_cast<int>(std::lround(size)));
        // Height 240 at 16:9 gives 426.67, and lround(213.33)*2 = 426. A folder or alpha output
        // would take lround, 427. Each size is at least 1, or 2 when even.
        return evenSizes ? std::max(2, static_cast<int>(std::lround(size / 2.0)) * 2) : whole;
    };
    // The clip's stored size is used, with the width stretched only when the sample aspect is off
    // 1 by more than 0.001.
    if (clip != nullptr && mJob.sizeFromClip) {
        mJob.width = clip->width;
        mJob.height = clip->height;
        if (std::abs(clip->sampleAspect - 1.0) > 1e-3) mJob.width = rounded(clip->width * clip->sampleAspect);
        // Cleared so that the second validateRenderJob in start applies its even-size check to
        // these numbers.
        mJob.sizeFromClip = false;  // now a size like any other, checked below
    } else if (mJob.width == 0 && mJob.height > 0) {
        mJob.width = rounded(mJob.height * shape);
    } else if (mJob.height == 0 && mJob.width > 0) {
        mJob.height = rounded(mJob.width / shape);
    }
}

bool RenderSession::start(std::string& error) {
    OutputKind kind = OutputKind::PngFolder;
    // The output kind and target are checked before the input is opened, so a bad path costs no
    // decoding.
    if (!outputKindFor(mJob.outDir, mJob.alpha, kind, error) ||
        !checkOutputTarget(mJob.outDir, kind, mJob.input, mJob.overwrite, error) || !openInput(error)) {
        return false;
    }
    // The size is settled first, then the whole job is checked again with the clip's size, rate
    // and length.
    settleSize(kind);
    if (!validateRenderJob(mJob, error)) return false;
    try {
        mContext = std::make_unique<HostGlContext>();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // The plugin reads the switch on its first frame; it stays as set until the plugin is gone.
    mClockSwitch.emplace("FX_DEMO_CLOCK", mJob.liveClock ? std::nullopt : std::optional<std::string>("1"));
    mLibrary = PluginLibrary::open(mJob.pluginPath, error);
    if (!mLibrary) return false;
    // Unset again in shutdown before the library is unloaded.
    mLibrary->setLogCallback(&forwardPluginLog);
    // Info is asked for before initialise; a failure stops start before any plugin call runs under
    // checkedCall.
    if (!mLibrary->getInfo()) {
        error = mJob.pluginPath + ": get-info (0) failed";
        return false;
    }
    // Recorded inside the call so a success that still fails a host check is deinitialised later.
    if (!checkedCall(
            "initialise (34)", [&] { return mInitialised = mLibrary->initialise(); }, error))
        return false;
    mDescription = describePlugin(*mLibrary);
    for (const std::string& warning : mDescription.warnings) mLog << "warning: " << warning << "\n";
    mLog << "rendering "
         << (mJob.framesFromClip ? "the clip's frames (about " + std::to_string(mJob.frames) + ")"
                                 : std::to_string(mJob.frames) + " frame(s)")
         << " at " << mJob.width << "x" << mJob.height << ", " << mJob.fps << " fps, from " << mInput->description()
         << " through " << mDescription.name << "\n";
    mLog << (mJob.liveClock ? "clock: live; the plugin's effects move with the time it takes to draw each frame\n"
                            : "clock: the render's own; every frame moves the effect on by 1/" + fpsText(mJob.fps) +
                                  " s (FX_DEMO_CLOCK=1; --live-clock for the plugin's wall clock)\n");
    // With this at 0, renderFrame never calls set-time.
    if (mDescription.capSetTime == 0) {
        mLog << "note: the plugin does not declare set-time support (capability 5); no set-time is sent\n";
    }

    // Resolve every setting before instantiating, so a typo costs no GL work.
    std::vector<ParameterSetting> settings;
    // Each "Name=value" is split and resolved against the plugin's description. The first bad one
    // fails start before the output, framebuffer or instance exist.
    for (const std::string& assignment : mJob.settings) {
        std::string name, value;
        ParameterSetting setting;
        if (!splitAssignment(assignment, name, value, error) ||
            !resolveParameterSetting(mDescription, name, value, setting, error)) {
            return false;
        }
        settings.push_back(setting);
    }
    SoundSource sound;
    // Sound is taken only from a clip and only without noAudio, starting at the time of the clip's
    // first rendered frame.
    if (mInput->clip() != nullptr && !mJob.noAudio) sound = {mJob.input, mInput->clipFirstFrameSeconds()};
    // Opened only once every setting has resolved.
    mOutput =
        FrameOutput::open(mJob.outDir, mJob.alpha, mJob.width, mJob.height, mJob.fps, mJob.overwrite, error, sound);
    if (!mOutput) return false;
    if (!mOutput->soundNote().empty()) mLog << "sound: " << mOutput->soundNote() << "\n";
    if (mOutput->framesRemoved() > 0) {
        mLog << "removed " << mOutput->framesRemoved() << " frame(s) of an earlier render from " << mJob.outDir << "\n";
    }
    // A clip reports alpha when opened; for other inputs the hint waits for hintIfOpaque to see
    // the first picture.
    if (mInput->clip() != nullptr) {
        hintAtMaskSource(settings);
    } else {
        mHintPending = settings;
    }

    if (!mFramebuffer.create(mJob.width, mJob.height, error)) return false;
    // GL errors from creating the framebuffer are reported here as the host's, before any instance
    // exists.
    const std::string hostErrors = takeGlErrorText();
    if (!hostErrors.empty()) {
        error = "host error: GL errors while preparing: " + hostErrors;
        return false;
    }
    // The viewport covers the whole output, the same size as the framebuffer.
    const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<std::uint32_t>(mJob.width),
                                            static_cast<std::uint32_t>(mJob.height)};
    if (!checkedCall(
            "instantiate (18)",
            [&] {
                // Assigned inside the call so that an instance failing a host check is still
                // de-instantiated by shutdown.
                mInstance = mLibrary->instantiateGL(viewport);
                return mInstance != nullptr;
            },
            error)) {
        return false;
    }
    for (const ParameterSetting& setting : settings) {
        const std::string what = "set-parameter (8) " + setting.describe();
        if (!checkedCall(
                what,
                [&] {
                    // A text setting uses the text setter, and any other setting the numeric one,
                    // at the resolved parameter index.
                    return setting.isText ? mLibrary->setParameterText(mInstance, setting.index, setting.text)
                                          : mLibrary->setParameter(mInstance, setting.index, setting.value);
                },
                error)) {
            return false;
        }
        mLog << "set " << setting.describe() << "\n";
        if (!setting.warning.empty()) mLog << "warning: " << setting.warning << "\n";
    }
    return true;
}

bool RenderSession::renderFrame(int index, std::vector<Image>& sheetFrames, const std::vector<std::size_t>& sheetPicks,
                                std::string& error) {
    const std::string at = " at frame " + std::to_string(index);
    Image picture;
    // This fails at a clip's end as well as on a bad frame; run tells the two apart with
    // clipEnded.
    if (!mInput->frame(index, picture, error)) return false;
    // The first frame consumes any pending hint.
    hintIfOpaque(picture);
    // Host time for this frame from index, fps and startSeconds, shared by set-time and beat info.
    const double seconds = hostFrameSeconds(index, mJob.fps, mJob.startSeconds);
    // Set-time is skipped entirely when the plugin declares no support for it.
    if (mDescription.capSetTime != 0 &&
        !checkedCall(
            "set-time (20)" + at, [&] { return mLibrary->setTime(mInstance, seconds); }, error)) {
        return false;
    }
    // The bar phase comes from the same seconds, at the fixed kHostBpm.
    const float barPhase = hostBarPhase(seconds);
    const float bpm = static_cast<float>(kHostBpm);
    if (!checkedCall(
            "beat info (38)" + at, [&] { return mLibrary->setBeatInfo(mInstance, bpm, barPhase); }, error)) {
        return false;
    }

    // The picture goes up before the host binds its framebuffer.
    if (!mInputTexture.upload(picture, mJob.pad, error)) return false;

    // The host's side of the frame: its framebuffer bound for drawing and reading, its viewport.
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer.framebuffer());
    glViewport(0, 0, mJob.width, mJob.height);
    // Cleared to kLoudColour, converted from bytes to 0..1, so that any pixel the plugin leaves
    // undrawn shows.
    mFramebuffer.clear(kLoudColour[0] / 255.0f, kLoudColour[1] / 255.0f, kLoudColour[2] / 255.0f,
                       kLoudColour[3] / 255.0f);

    ffgl::FFGLTextureStruct texture = mInputTexture.record();
    // Effects get the picture once, mixers the same picture on both inputs, sources nothing.
    ffgl::FFGLTextureStruct* inputs[2] = {&texture, &texture};
    ffgl::ProcessOpenGLStruct frame{};
    // Source takes 0 inputs, mixer 2, and any other type 1.
    frame.numInputTextures = mDescription.type == ffgl::kTypeSource ? 0 : mDescription.type == ffgl::kTypeMixer ? 2 : 1;
    frame.inputTextures = frame.numInputTextures == 0 ? nullptr : inputs;
    // The plugin draws into the host framebuffer bound above.
    frame.HostFBO = mFramebuffer.framebuffer();
    if (!checkedCall(
            "process (17)" + at, [&] { return mLibrary->processOpenGL(mInstance, frame); }, error)) {
        return false;
    }

    // Read back only after process has passed its checks; read errors are reported as the host's.
    const Image output = mFramebuffer.readRgba8();
    const std::string readErrors = takeGlErrorText();
    if (!readErrors.empty()) {
        error = "host error: GL errors reading back" + at + ": " + readErrors;
        return false;
    }
    if (!mOutput->write(index, output, error)) return false;
    for (std::size_t pick : sheetPicks) {
        if (pick == static_cast<std::size_t>(index)) sheetFrames.push_back(output);
    }
    return true;
}

bool RenderSession::run(std::string& error) {
    if (!start(error)) return false;

    // With framesFromClip the picks use the estimated length, so a clip shorter than the estimate
    // yields fewer sheet frames.
    const std::vector<std::size_t> sheetPicks =
        mJob.sheetPath.empty() ? std::vector<std::size_t>{}
                               : pickEvenlySpaced(static_cast<std::size_t>(mJob.frames), kSheetFrames);
    std::vector<Image> sheetFrames;
    ProgressMeter progress(mLog, mJob.progress, "render", mJob.frames, mJob.progressColumns);
    const auto begin = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    std::string stopped;
    int done = 0;
    // With framesFromClip the loop has no bound and ends only when renderFrame fails or a stop is
    // requested.
    for (; mJob.framesFromClip || done < mJob.frames; ++done) {
        if (const char* request = stopRequest()) {
            stopped = std::string("stopped by ") + request;
            break;
        }
        std::string frameError;
        if (!renderFrame(done, sheetFrames, sheetPicks, frameError)) {
            // A clip played to its end is the whole render when its length was not given.
            if (!(mJob.framesFromClip && mInput->clipEnded())) stopped = frameError;
            break;
        }
        // Reports frames finished, so after frame index 0 the count is 1.
        progress.update(done + 1, elapsed());
    }
    // The total becomes the count actually rendered, so the last line reads done/done.
    if (mJob.framesFromClip && stopped.empty()) progress.setTotal(done);
    progress.finish(done, elapsed());
    // An early stop keeps what was written but still fails the run.
    if (!stopped.empty()) return keepRendered(stopped, error);

    // Cleared before the call, so shutdown will not de-instantiate again even if this call fails.
    const ffgl::FFInstanceID instance = std::exchange(mInstance, nullptr);
    if (!checkedCall(
            "deinstantiate (19)", [&] { return mLibrary->deinstantiateGL(instance); }, error))
        return false;
    // The output is finished before "wrote" is logged, so the message describes a complete file or
    // folder.
    if (!mOutput->finish(error)) return false;
    mLog << "wrote " << done << " frame(s) at " << mJob.fps << " fps: " << mOutput->description() << "\n";
    if (mTimedClip) {
        mLog << "timing: " << mInput->clipFramesRepeated() << " clip frame(s) repeated, " << mInput->clipFramesDropped()
             << " dropped\n";
    }

    if (!mJob.sheetPath.empty()) {
        std::error_code ec;
        const std::filesystem::path sheetPath = utf8Path(mJob.sheetPath);
        // Any error creating the folder is left to writePng, which fails on a folder that is not
        // there.
        if (sheetPath.has_parent_path()) std::filesystem::create_directories(sheetPath.parent_path(), ec);
        // Composed from the frames kept during the loop, in the order they were rendered.
        const Image sheet = composeContactSheet(sheetFrames);
        if (!writePng(mJob.sheetPath, sheet, error, AlphaConvention::Straight)) return false;
        mLog << "wrote contact sheet " << mJob.sheetPath << "\n";
    }
    return true;
}

bool RenderSession::keepRendered(const std::string& stopped, std::string& error) {
    // Every path here returns false; only the text of `error` differs.
    const int written = mOutput->framesWritten();
    error = stopped;
    if (written == 0) {
        // Destroying an output with no frames leaves no video file.
        mOutput.reset();  // a video never started leaves no file
        return false;
    }
    std::string finishError;
    // Finishing completes a video with the frames it already has; if that fails too, both reasons
    // are joined in `error`.
    if (!mOutput->finish(finishError)) {
        error += "; the " + std::to_string(written) + " frame(s) rendered before could not be kept: " + finishError;
        mOutput.reset();
        return false;
    }
    error += "; kept the " + std::to_string(written) + " frame(s) rendered before: " + mOutput->description();
    return false;
}

void RenderSession::hintIfOpaque(const Image& firstPicture) {
    // The pending settings are taken and cleared first, so later frames return here at once.
    if (!mHintPending) return;
    const std::vector<ParameterSetting> settings = std::move(*mHintPending);
    mHintPending.reset();
    // Pixels are interleaved RGBA, so alpha is every fourth byte from index 3. One byte below 255
    // means no hint, and an empty picture counts as opaque.
    for (std::size_t i = 3; i < firstPicture.rgba.size(); i += 4) {
        if (firstPicture.rgba[i] != 255) return;
    }
    mInputOpaque = true;
    hintAtMaskSource(settings);
}

void RenderSession::hintAtMaskSource(const std::vector<ParameterSetting>& settings) {
    // Hints only when the input is opaque, the plugin has Mask_Source, and the user did not set
    // it.
    const int index = findParameter(mDescription, "Mask_Source");
    if (!mInputOpaque || index < 0) return;
    const ParameterDescription& mask = mDescription.parameters[static_cast<std::size_t>(index)];
    for (const ParameterSetting& setting : settings) {
        if (setting.index == mask.index) return;
    }
    // Also needs at least two options, with the default equal to the first option's value, so that
    // the hint can name option 1.
    if (mask.options.size() < 2 || !mask.defaultValue || *mask.defaultValue != mask.options.front().value) return;
    mLog << "hint: the input has no alpha, and Mask_Source \"" << mask.options.front().label
         << "\" then takes the whole frame as the performer (an even veil over it); for such footage try --set "
            "Mask_Source=1 (\""
         << mask.options[1].label << "\")\n";
}

void RenderSession::shutdown() {
    // GL objects and the plugin's GL teardown need this context current. A failure to make it
    // current is ignored and teardown goes on.
    if (mContext && !mContext->isCurrent()) {
        try {
            mContext->makeCurrent();
        } catch (const std::exception&) {}
    }
    // Only a live instance is de-instantiated. A failure is only logged, since cleanup must go on.
    if (mInstance != nullptr && mLibrary) {
        if (!mLibrary->deinstantiateGL(mInstance)) mLog << "warning: deinstantiate (19) failed during cleanup\n";
        mInstance = nullptr;
    }
    // The host's GL objects are released only while a context exists.
    if (mContext) {
        mInputTexture.release();
        mFramebuffer.release();
    }
    if (mInitialised && mLibrary) {
        if (!mLibrary->deinitialise()) mLog << "warning: deinitialise (2) failed\n";
        mInitialised = false;
    }
    // The callback is cleared before the library is unloaded.
    if (mLibrary) mLibrary->setLogCallback(nullptr);
    // Reverse order of creation: the module was loaded with the context already current.
    mLibrary.reset();
    // The context goes last, after the library that was loaded while it was current.
    mContext.reset();
}

}  // namespace

bool validateRenderJob(const RenderJob& job, std::string& error) {
    // One dimension may be left to the input's shape (0), settled before the render starts.
    const bool oneGiven = (job.width == 0) != (job.height == 0);
    if (!checkPluginAndSize(job.pluginPath, oneGiven && job.width == 0 ? 1 : job.width,
                            oneGiven && job.height == 0 ? 1 : job.height, kMaxOutputDimension, error)) {
        return false;
    }
    if (job.frames <= 0) {
        error = "frames must be at least 1";
        return false;
    }
    // Written as negations so that NaN fails both tests.
    if (!(job.fps > 0.0) || !(job.fps <= kMaxRenderFps)) {
        error = "fps must be a positive number, at most " + fpsText(kMaxRenderFps);
        return false;
    }
    if (!validStartSeconds(job.startSeconds)) {
        error = "start must be a number of seconds, 0 or more";
        return false;
    }
    if (job.pad < 0 || job.pad > kMaxPad) {
        error = "pad must be between 0 and " + std::to_string(kMaxPad);
        return false;
    }
    if (job.firstClipFrame < 0) {
        error = "--from must be a frame index, 0 or more";
        return false;
    }
    OutputKind kind = OutputKind::PngFolder;
    if (!outputKindFor(job.outDir, job.alpha, kind, error)) return false;
    // Skipped with sizeFromClip because settleSize rounds the clip's size later, and start checks
    // again.
    if (kind != OutputKind::PngFolder && !job.alpha && !job.sizeFromClip &&
        (job.width % 2 != 0 || job.height % 2 != 0)) {
        error = "H.264 (4:2:0) needs an even width and height, and " + std::to_string(job.width) + "x" +
                std::to_string(job.height) + " is not; give an even --size, or --alpha and a .mov";
        return false;
    }
    return true;
}

bool runRender(const RenderJob& job, std::ostream& log, std::string& error) {
    // Rejects a bad job before any GL or plugin work; the session checks again once a clip has
    // settled its values.
    if (!validateRenderJob(job, error)) return false;
    RenderSession session(job, log);
    // The session is destroyed on return, so teardown in shutdown happens before runRender
    // returns.
    const bool ok = session.run(error);
    return ok;
}

}  // namespace ffglhost
