/*
 * Implements the host that drives a validator check inside one child process. start() creates the
 * GL context and target framebuffer that the GL-using members draw into, and plugin() loads, asks
 * for info and initialises the library on first use, caching its description. Every plugin call
 * goes through a CallAudit supplied by the caller; frame() sends one frame's calls in host order,
 * and renderFresh() wraps a whole instance life around it. The input upload, copy timing and
 * two-render reference are cached in members for later checks of the same process, and the plugin
 * log listener is one process-wide slot shared by every host.
 */
#include "tools/ffgl-host/validate/ValidationHost.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/ffgl-host/BenchCommand.h"
#include "tools/ffgl-host/CopyPass.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostClock.h"
#include "tools/ffgl-host/HostGlContext.h"
#include "tools/ffgl-host/SyntheticDancer.h"
#include "tools/ffgl-host/validate/Pictures.h"

namespace ffglhost {
namespace {

// Number of timed copy passes; their median becomes the measure, so one slow pass does not set it.
constexpr int kCopies = 15;

// A function-local static shared by every ValidationHost: the callback given to the plugin is a
// plain function that receives only the message, so the listener cannot live in an instance.
std::function<void(const std::string&)>& pluginLogListener() {
    static std::function<void(const std::string&)> listener;
    return listener;
}

// Drops null messages and does nothing while no listener is set, so the plugin may log before
// hearPluginLog is called.
void forwardPluginLog(const char* message) {
    if (message != nullptr && pluginLogListener()) pluginLogListener()(message);
}

}  // namespace

// Passes 30 frames a second and a two-second start to the shared host clock.
double checkFrameSeconds(int index) { return hostFrameSeconds(index, 30.0, 2.0); }

ValidationHost::ValidationHost(std::string pluginPath, int width, int height)
    : mPluginPath(std::move(pluginPath)), mWidth(width), mHeight(height) {}

// The context is made current first so the input texture, framebuffer and plugin are released with
// it current; a failure is swallowed because a destructor must not throw, and the context itself
// goes last.
ValidationHost::~ValidationHost() {
    if (mContext && !mContext->isCurrent()) {
        try {
            mContext->makeCurrent();
        } catch (const std::exception&) {}
    }
    mInput.release();
    mTarget.release();
    unloadPlugin();
    mContext.reset();
}

// Failures become CheckAborted, so the running check fails with the message instead of the process
// ending.
void ValidationHost::start() {
    try {
        mContext = std::make_unique<HostGlContext>();
    } catch (const std::exception& e) {
        throw CheckAborted(std::string("no GL context: ") + e.what());
    }
    std::string error;
    if (!mTarget.create(mWidth, mHeight, error)) throw CheckAborted(error);
    takeGlErrors();
}

PluginLibrary& ValidationHost::plugin() {
    if (mLibrary) return *mLibrary;
    std::string error;
    mLibrary = PluginLibrary::open(mPluginPath, error);
    if (!mLibrary) throw CheckAborted(error);
    // The log callback is set before get-info and initialise, so messages from those calls also
    // reach the listener.
    mLibrary->setLogCallback(&forwardPluginLog);
    if (!mLibrary->getInfo()) throw CheckAborted("get-info (0) failed");
    mInitialised = mLibrary->initialise();
    if (!mInitialised) throw CheckAborted("initialise (34) failed");
    mDescription = describePlugin(*mLibrary);
    return *mLibrary;
}

const PluginDescription& ValidationHost::description() {
    plugin();
    return mDescription;
}

// Returns at once when nothing is loaded; deinitialise runs only after an initialise that
// succeeded, and the callback is cleared before the library is released.
void ValidationHost::unloadPlugin() {
    if (!mLibrary) return;
    if (mInitialised) mLibrary->deinitialise();
    mInitialised = false;
    mLibrary->setLogCallback(nullptr);
    mLibrary.reset();
}

void ValidationHost::hearPluginLog(std::function<void(const std::string&)> listener) {
    pluginLogListener() = std::move(listener);
}

// Cached after the first measurement; the floor below keeps the cached value above zero so this
// test holds.
double ValidationHost::copyMilliseconds() {
    if (mCopyMilliseconds > 0.0) return mCopyMilliseconds;
    CopyPass copy;
    std::string error;
    if (!copy.create(error)) throw CheckAborted(error);
    // Copies the dancer's frame 0, uploading it if another frame is held.
    const GLuint source = input(0).Handle;
    std::vector<double> times;
    for (int i = 0; i < kCopies; ++i) {
        // glFinish on both sides brackets the timer around this copy's GPU work alone, not earlier
        // queued commands.
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        copy.draw(source, mTarget.framebuffer(), mWidth, mHeight);
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Floored at 1e-6 ms so a zero median still counts as measured.
    mCopyMilliseconds = std::max(percentile(times, 0.5), 1e-6);
    return mCopyMilliseconds;
}

std::uint32_t ValidationHost::inputCount() {
    const std::uint32_t type = description().type;
    // Example: a mixer gets 2, a source 0, any other type 1.
    return type == ffgl::kTypeSource ? 0 : type == ffgl::kTypeMixer ? 2 : 1;
}

void ValidationHost::prepareTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
    glViewport(0, 0, mWidth, mHeight);
    // The clear must reach every pixel whatever state a check has set up for the plugin.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean discard = glIsEnabled(GL_RASTERIZER_DISCARD);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // The mask is saved and put back so the plugin still sees whatever mask a check set; it stays
    // all true if the query writes nothing.
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_RASTERIZER_DISCARD);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Channels are scaled from the 0..255 range to GL's 0..1.
    mTarget.clear(kLoudColour[0] / 255.0f, kLoudColour[1] / 255.0f, kLoudColour[2] / 255.0f, kLoudColour[3] / 255.0f);
    glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
    if (scissor == GL_TRUE) glEnable(GL_SCISSOR_TEST);
    if (discard == GL_TRUE) glEnable(GL_RASTERIZER_DISCARD);
}

ffgl::FFGLTextureStruct ValidationHost::input(int frameIndex) {
    // Uploads only when the frame index changes, so repeated frames share one upload; input(3)
    // asks the dancer for frame 15.
    if (frameIndex != mInputFrame) {
        std::string error;
        if (!mInput.upload(renderDancer(mWidth, mHeight, 12 + frameIndex, 30.0), mPaddingX, mPaddingY, error))
            throw CheckAborted(error);
        mInputFrame = frameIndex;
    }
    return mInput.record();
}

void ValidationHost::setInputPadding(int x, int y) {
    mPaddingX = x;
    mPaddingY = y;
    // -1 matches no frame index, forcing the next input() to upload with the new padding.
    mInputFrame = -1;
}

ffgl::FFInstanceID ValidationHost::instantiate(CallAudit& audit, int width, int height, int x, int y) {
    const ffgl::FFGLViewportStruct viewport{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    ffgl::FFInstanceID instance = nullptr;
    PluginLibrary& library = plugin();
    // The audit label carries the size so failures at unusual sizes can be told apart; the
    // lambda's result is success when the plugin returned an instance.
    audit.run("instantiate (18) at " + std::to_string(width) + "x" + std::to_string(height), [&] {
        instance = library.instantiateGL(viewport);
        return instance != nullptr;
    });
    return instance;
}

bool ValidationHost::deinstantiate(CallAudit& audit, ffgl::FFInstanceID instance) {
    PluginLibrary& library = plugin();
    return audit.run("deinstantiate (19)", [&] { return library.deinstantiateGL(instance); });
}

bool ValidationHost::process(CallAudit& audit, ffgl::FFInstanceID instance, ffgl::FFGLTextureStruct** inputs,
                             std::uint32_t count, const std::string& what) {
    // The plugin is handed whatever draw framebuffer is bound now, which lets a check point it
    // elsewhere; frame() binds the target through prepareTarget first.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    ffgl::ProcessOpenGLStruct record{count, inputs, static_cast<std::uint32_t>(framebuffer)};
    PluginLibrary& library = plugin();
    return audit.run("process (17) " + what, [&] { return library.processOpenGL(instance, record); });
}

bool ValidationHost::frame(CallAudit& audit, ffgl::FFInstanceID instance, int frameIndex, double seconds,
                           const std::function<void()>& hostState) {
    PluginLibrary& library = plugin();
    const std::string at = "at frame " + std::to_string(frameIndex);
    // hostState runs before each call so a check's deliberate state is in place again even if the
    // plugin changed it during the previous call.
    if (description().capSetTime != 0) {
        if (hostState) hostState();
        audit.run("set-time (20) " + at, [&] { return library.setTime(instance, seconds); });
    }
    if (hostState) hostState();
    audit.run("beat info (38) " + at,
              [&] { return library.setBeatInfo(instance, static_cast<float>(kHostBpm), hostBarPhase(seconds)); });
    ffgl::FFGLTextureStruct record = input(frameIndex);
    // Both slots point at the same record: a mixer gets the dancer twice, a one-input type reads
    // the first, a source gets null.
    ffgl::FFGLTextureStruct* inputs[2] = {&record, &record};
    prepareTarget();
    if (hostState) hostState();
    const std::uint32_t count = inputCount();
    return process(audit, instance, count == 0 ? nullptr : inputs, count, at);
}

std::optional<Image> ValidationHost::renderFresh(CallAudit& audit, int frames, const std::function<void()>& hostState,
                                                 const std::function<void(ffgl::FFInstanceID)>& configure) {
    if (hostState) hostState();
    ffgl::FFInstanceID instance = instantiate(audit);
    if (instance == nullptr) {
        audit.note("instantiate (18) answered failure");
        return std::nullopt;
    }
    if (configure) configure(instance);
    bool drawn = true;
    // Stops at the first frame the plugin reports as failed; that frame is noted and no picture is
    // kept.
    for (int i = 0; i < frames && drawn; ++i) {
        drawn = frame(audit, instance, i, checkFrameSeconds(i), hostState);
        if (!drawn) audit.note("process (17) at frame " + std::to_string(i) + " answered failure");
    }
    std::optional<Image> picture;
    // Read before deinstantiating, while the last frame's output is still in the target.
    if (drawn) picture = readTarget();
    if (hostState) hostState();
    // Runs even when a frame failed, so the instance is not left alive.
    deinstantiate(audit, instance);
    return picture;
}

const ValidationHost::Reference& ValidationHost::reference() {
    if (mReference) return *mReference;
    Reference reference;
    CallAudit audit;
    // Two renders with separate audits; only the first render's problems become the reference's
    // problem text.
    reference.picture = renderFresh(audit, kReferenceFrames);
    CallAudit again;
    const std::optional<Image> second = renderFresh(again, kReferenceFrames);
    reference.problem = audit.summary();
    // Reproducible and drawsSomething stay false unless both renders produced a picture.
    if (reference.picture && second) {
        reference.reproducible = comparePictures(*reference.picture, *second).matches();
        reference.drawsSomething = !isFlat(*reference.picture);
    }
    mReference = std::move(reference);
    return *mReference;
}

std::optional<CheckOutcome> ValidationHost::referenceUnusable() {
    const Reference& r = reference();
    // Checked in order: no picture fails, then a flat picture or one that differs between runs
    // cannot tell.
    if (!r.picture) {
        return CheckOutcome::fail("no picture from a clean state to compare with: " +
                                  (r.problem.empty() ? "drawing failed" : r.problem));
    }
    if (!r.drawsSomething)
        return CheckOutcome::notApplicable("cannot tell: the plugin draws one flat colour from the test input");
    if (!r.reproducible) {
        return CheckOutcome::notApplicable(
            "cannot tell: two identical clean runs give different pictures (the plugin draws differently each "
            "time by design, or follows a clock of its own rather than the host's time)");
    }
    return std::nullopt;
}

}  // namespace ffglhost
