// The host side of the validator's checks in one child process: the GL context, the plugin
// (loaded on first use), the host's framebuffer and input picture, and the calls a host makes,
// each run through a CallAudit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ffgl/FfglAbi.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/PluginDescription.h"
#include "tools/ffgl-host/PluginLibrary.h"
#include "tools/ffgl-host/validate/CallAudit.h"

namespace ffglhost {

class HostGlContext;

// The host time of frame `index` in every check that does not test time itself: 30 frames a
// second from two seconds in.
double checkFrameSeconds(int index);

// A check that cannot go on (the plugin does not load, GL failed) throws this; the check fails
// with its message.
struct CheckAborted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ValidationHost {
public:
    ValidationHost(std::string pluginPath, int width, int height);
    ~ValidationHost();
    ValidationHost(const ValidationHost&) = delete;
    ValidationHost& operator=(const ValidationHost&) = delete;

    // Makes the GL context current; throws CheckAborted when there is none.
    void start();

    const std::string& pluginPath() const { return mPluginPath; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // The plugin, loaded, asked for its info and initialised on first use (throws CheckAborted when
    // it cannot be), and its description.
    PluginLibrary& plugin();
    const PluginDescription& description();
    // Deinitialises and unloads the plugin; the next plugin() loads it again.
    void unloadPlugin();

    // Every message the plugin hands the host's log function goes to `listener` (in every host of
    // the process; the log function is process-wide).
    static void hearPluginLog(std::function<void(const std::string&)> listener);

    // The median time of a one-pass texture copy at the host's size on this machine, in
    // milliseconds: the measure of what a call may cost. Measured on first use.
    double copyMilliseconds();

    // How many inputs a host hands this type of plugin: none to a source, two to a mixer, else one.
    std::uint32_t inputCount();

    HostFramebuffer& target() { return mTarget; }
    // The host's frame set-up: its framebuffer bound for drawing and reading, the full viewport,
    // every pixel at the loud colour.
    void prepareTarget();
    Image readTarget() const { return mTarget.readRgba8(); }
    // The synthetic dancer, frame `frameIndex`, in the host's input texture (picture size = target size).
    ffgl::FFGLTextureStruct input(int frameIndex);
    // Texels added to the input texture's hardware size beyond the picture, filled with the loud colour.
    void setInputPadding(int x, int y);

    // Instantiate (18) with the viewport record (x, y, width, height); null when the plugin refused.
    ffgl::FFInstanceID instantiate(CallAudit& audit, int width, int height, int x = 0, int y = 0);
    ffgl::FFInstanceID instantiate(CallAudit& audit) { return instantiate(audit, mWidth, mHeight); }
    bool deinstantiate(CallAudit& audit, ffgl::FFInstanceID instance);
    // Process (17) with these inputs into the host framebuffer, as it is bound now.
    bool process(CallAudit& audit, ffgl::FFInstanceID instance, ffgl::FFGLTextureStruct** inputs, std::uint32_t count,
                 const std::string& what);
    // One frame as a host sends it: set-time (when the plugin declares it) and beat info, the target
    // prepared, `hostState` applied, then process with the dancer's frame `frameIndex` on every input.
    bool frame(CallAudit& audit, ffgl::FFInstanceID instance, int frameIndex, double seconds,
               const std::function<void()>& hostState = {});

    // A fresh instance (`configure`d after instantiating) draws `frames` frames at checkFrameSeconds;
    // the picture after the last one, or nothing when instantiating or a frame failed. `hostState`
    // is applied before every call.
    std::optional<Image> renderFresh(CallAudit& audit, int frames, const std::function<void()>& hostState = {},
                                     const std::function<void(ffgl::FFInstanceID)>& configure = {});

    // The picture a fresh instance draws in kReferenceFrames frames from a clean state, rendered twice: kept for
    // every check of the process that compares against it.
    struct Reference {
        std::optional<Image> picture;  // nothing when the plugin failed to draw it
        std::string problem;           // what went wrong drawing it, if anything
        bool reproducible = false;     // both renders gave the same picture
        bool drawsSomething = false;   // the picture is not flat
    };
    static constexpr int kReferenceFrames = 2;
    const Reference& reference();
    // The outcome of a check that compares pictures against the reference when the reference
    // cannot serve (a fail when the plugin could not draw it, else cannot tell); empty when it can.
    std::optional<CheckOutcome> referenceUnusable();

private:
    std::string mPluginPath;
    int mWidth, mHeight;
    std::unique_ptr<HostGlContext> mContext;
    std::unique_ptr<PluginLibrary> mLibrary;
    bool mInitialised = false;
    PluginDescription mDescription;
    HostFramebuffer mTarget;
    InputTexture mInput;
    int mInputFrame = -1;
    int mPaddingX = 0, mPaddingY = 0;
    std::optional<Reference> mReference;
    double mCopyMilliseconds = 0.0;
};

}  // namespace ffglhost
