// bad-input: frames a host should not send but some do. Each must end in a clean failure or a
// picture: never a crash, a GL error left behind or the host's state changed. Texture names that are
// not 2D textures no host should send: a problem with those is advice.
#include <glad/gl.h>

#include <algorithm>
#include <functional>

#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/SyntheticDancer.h"
#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/Pictures.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

// A texture name the host made for something else, deleted with the object.
class ScratchTexture {
public:
    // With `keep` false the name is deleted before the constructor returns, so name() gives a name
    // GL once made but no longer holds; mKept stays false so the destructor does not delete it
    // again. Only the rectangle and 3D targets get storage (16x16 and 16x16x2); a 2D name is bound
    // once and left with no image.
    ScratchTexture(GLenum target, bool keep) {
        glGenTextures(1, &mName);
        glBindTexture(target, mName);
        if (target == GL_TEXTURE_RECTANGLE)
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (target == GL_TEXTURE_3D)
            glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 16, 16, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Unbinding leaves the scratch texture out of `target`'s binding before the plugin is
        // called.
        glBindTexture(target, 0);
        if (!keep) glDeleteTextures(1, &mName);
        mKept = keep;
    }
    // A name already deleted in the constructor is skipped here.
    ~ScratchTexture() {
        if (mKept) glDeleteTextures(1, &mName);
    }
    ScratchTexture(const ScratchTexture&) = delete;
    ScratchTexture& operator=(const ScratchTexture&) = delete;
    GLuint name() const { return mName; }

private:
    GLuint mName = 0;
    bool mKept = false;
};

// A bad frame: a name for the report and how to send it.
struct BadFrame {
    std::string name;
    std::function<bool(ValidationHost&, CallAudit&, ffgl::FFInstanceID)> send;
};

// One instance gets every bad frame, then a good one, which must still draw. `basis` says whether
// hosts really send these frames (the contract: a problem fails) or only a broken host would
// (robustness: a problem is advice).
CheckOutcome sendBadFrames(ValidationHost& host, const std::vector<BadFrame>& frames, Basis basis) {
    // Every bad frame replaces or drops inputs, so a plugin with no inputs gives this check
    // nothing to send.
    if (host.inputCount() == 0) return CheckOutcome::notApplicable("a source takes no input");
    CallAudit audit;
    ffgl::FFInstanceID instance = host.instantiate(audit);
    if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
    int refused = 0;
    // A clean refusal puts the host's state back too.
    audit.setCheckState(true);
    // prepareTarget runs before each bad frame. A false answer from send counts as a refusal and a
    // true one as drawn.
    for (const BadFrame& frame : frames) {
        host.prepareTarget();
        refused += frame.send(host, audit, instance) ? 0 : 1;
    }
    // State checking stops before the good frame, so only the bad frames are held to putting the
    // state back; the good frame is still audited for GL errors, and a false answer from it is
    // noted.
    audit.setCheckState(false);
    const bool recovered = host.frame(audit, instance, 0, checkFrameSeconds(0));
    host.deinstantiate(audit, instance);
    if (!recovered) audit.note("a good frame after the bad ones answered failure");
    // On the contract basis any problem fails. On robustness the same problems only warn, and the
    // cases list is filled only when there is more than one problem, since the summary already
    // names the first.
    if (!audit.clean()) {
        if (basis == Basis::Contract) return audit.failure();
        return CheckOutcome::warn(
            "FFGL inputs are 2D textures, so this is no contract fault, but a careful plugin "
            "refuses other names cleanly: " +
                audit.summary(),
            audit.problems().size() > 1 ? audit.problems() : std::vector<std::string>{});
    }
    // For example, three frames with one answering false give "3 frames: 1 refused, 2 drawn,
    // cleanly; ...". The pass carries `basis`, so a robustness pass is reported as one.
    return CheckOutcome::pass(countOf(frames.size(), "frame") + ": " + std::to_string(refused) + " refused, " +
                                  std::to_string(static_cast<int>(frames.size()) - refused) +
                                  " drawn, cleanly; a good frame after them draws",
                              basis);
}

// Sends one input record with `handle` in place of the host's texture name.
BadFrame withHandle(const std::string& name, std::function<GLuint()> handle) {
    // `handle` is called inside send, when the frame goes out, not when the BadFrame is built;
    // `name` is captured by value for the call's description.
    return {name, [name, handle](ValidationHost& host, CallAudit& audit, ffgl::FFInstanceID instance) {
                ffgl::FFGLTextureStruct record = host.input(0);
                record.Handle = handle();
                // Both slots point at the one changed record, and the host's input count is
                // passed, so each input slot the plugin reads (up to two) holds the bad name.
                ffgl::FFGLTextureStruct* inputs[2] = {&record, &record};
                return host.process(audit, instance, inputs, host.inputCount(), "with " + name);
            }};
}

// No input as hosts send it: a count of 0 with no array, an entry whose texture name is 0, or a
// NULL entry (the process record allows one).
CheckOutcome checkNoInput(ValidationHost& host) {
    // The count is read once here so the third frame's lambda can capture it by value.
    const std::uint32_t count = host.inputCount();
    const std::vector<BadFrame> frames = {
        {"no inputs and no array", [](ValidationHost& h, CallAudit& a,
                                      ffgl::FFInstanceID i) { return h.process(a, i, nullptr, 0, "with no inputs"); }},
        withHandle("texture name 0", [] { return 0u; }),
        {"a NULL input",
         [count](ValidationHost& h, CallAudit& a, ffgl::FFInstanceID i) {
             // This frame sends an array of NULL entries with the real input count, unlike the
             // first frame, which sends no array and a count of 0.
             ffgl::FFGLTextureStruct* inputs[2] = {nullptr, nullptr};
             return h.process(a, i, inputs, count, "with a NULL input");
         }},
    };
    // Hosts do send these frames, so the contract basis applies and any GL error or state change
    // fails.
    return sendBadFrames(host, frames, Basis::Contract);
}

CheckOutcome checkDeletedTexture(ValidationHost& host) {
    // The name is deleted inside the constructor; `deleted` only carries it. Both frames here are
    // robustness cases, so a problem only warns.
    ScratchTexture deleted(GL_TEXTURE_2D, false);
    const GLuint deletedName = deleted.name();
    return sendBadFrames(host,
                         {withHandle("a deleted texture's name", [deletedName] { return deletedName; }),
                          withHandle("a name never made", [] { return 0x7FFF1234u; })},
                         Basis::Robustness);
}

CheckOutcome checkOtherTarget(ValidationHost& host) {
    // Both textures are kept and live until sendBadFrames returns, so the plugin gets names of
    // real textures of another target; the destructors delete them afterwards.
    ScratchTexture rectangle(GL_TEXTURE_RECTANGLE, true);
    ScratchTexture volume(GL_TEXTURE_3D, true);
    const GLuint rectangleName = rectangle.name(), volumeName = volume.name();
    return sendBadFrames(host,
                         {withHandle("a rectangle texture", [rectangleName] { return rectangleName; }),
                          withHandle("a 3D texture", [volumeName] { return volumeName; })},
                         Basis::Robustness);
}

CheckOutcome checkZeroSize(ValidationHost& host) {
    CallAudit audit;
    PluginLibrary& plugin = host.plugin();
    std::string notes;
    // Asks for a 0x0 instance; a refusal is acceptable and only changes the notes.
    ffgl::FFInstanceID instance = host.instantiate(audit, 0, 0);
    if (instance == nullptr) {
        notes = "instantiate at 0x0 refused";
    } else {
        // The extra callable sets a 0x0 viewport for this frame. Its answer is not checked; only
        // what the audit records counts.
        host.frame(audit, instance, 0, checkFrameSeconds(0), [] { glViewport(0, 0, 0, 0); });
        const ffgl::FFGLViewportStruct full{0, 0, static_cast<std::uint32_t>(host.width()),
                                            static_cast<std::uint32_t>(host.height())};
        // Resizing to the host's full size and then drawing frame 1 tests that the instance
        // recovers; a false answer from that frame is noted as a problem.
        audit.run("resize (23) from 0x0", [&] { return plugin.resize(instance, full); });
        const bool drawn = host.frame(audit, instance, 1, checkFrameSeconds(1));
        host.deinstantiate(audit, instance);
        if (!drawn) audit.note("a frame after resizing from 0x0 answered failure");
        notes = "instantiate and a frame at 0x0, then resized";
    }
    // A source has no input picture to shrink, so this half runs only with inputs. A refused
    // instance here fails, since it is asked at the host's ordinary size.
    if (host.inputCount() > 0) {
        ffgl::FFInstanceID second = host.instantiate(audit);
        if (second == nullptr) return audit.failure("instantiate (18) answered failure; ");
        ffgl::FFGLTextureStruct record = host.input(0);
        // Only the picture size is zeroed; the texture name and hardware size stay the host's. The
        // process answer is ignored: refusing and drawing are both accepted, and the audit
        // decides.
        record.Width = record.Height = 0;
        ffgl::FFGLTextureStruct* inputs[2] = {&record, &record};
        host.prepareTarget();
        host.process(audit, second, inputs, host.inputCount(), "with a 0x0 input picture");
        host.deinstantiate(audit, second);
        notes += "; a 0x0 input picture";
    }
    // No host sizes an instance 0 x 0 or sends an empty picture on purpose: a problem is advice.
    if (!audit.clean())
        return CheckOutcome::warn(notes + ": " + audit.summary(),
                                  audit.problems().size() > 1 ? audit.problems() : std::vector<std::string>{});
    return CheckOutcome::pass(notes + ": no GL error, the state put back", Basis::Robustness);
}

CheckOutcome checkExtremeSizes(ValidationHost& host) {
    CallAudit audit;
    std::string drewPart;
    // The output sizes are a single pixel and two extreme aspect ratios. Each gets its own
    // framebuffer and dancer input, and a host-side failure to make either aborts the check
    // through CheckAborted instead of being charged to the plugin.
    const std::pair<int, int> outputs[] = {{1, 1}, {1024, 2}, {2, 1024}};
    for (const auto& [width, height] : outputs) {
        HostFramebuffer target;
        InputTexture input;
        std::string error;
        if (!target.create(width, height, error) || !input.upload(renderDancer(width, height, 12, 30.0), 0, error))
            throw CheckAborted(error);
        ffgl::FFInstanceID instance = host.instantiate(audit, width, height);
        // A refused instance is acceptable at these sizes, so the next size is tried.
        if (instance == nullptr) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, width, height);
        // The target is filled with kLoudColour first, so any pixel still that colour after a
        // successful process is one the plugin did not draw.
        target.clear(kLoudColour[0] / 255.0f, kLoudColour[1] / 255.0f, kLoudColour[2] / 255.0f, 1.0f);
        ffgl::FFGLTextureStruct record = input.record();
        ffgl::FFGLTextureStruct* inputs[2] = {&record, &record};
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::uint32_t count = host.inputCount();
        // drewPart keeps only the first size where that happened; a false answer never sets it.
        // With no inputs, a null array with a count of 0 is sent.
        if (host.process(audit, instance, count == 0 ? nullptr : inputs, count, "at " + size) &&
            countPixels(target.readRgba8(), kLoudColour) > 0 && drewPart.empty())
            drewPart = size;
        host.deinstantiate(audit, instance);
    }
    // Inputs far smaller and far larger than the output.
    // (The large one at most 2048 on a side, whatever --size asks for.)
    const std::pair<int, int> inputs[] = {{1, 1},
                                          {std::min(host.width() * 4, 2048), std::min(host.height() * 4, 2048)}};
    // One instance at the host's size gets both inputs in turn. Its process answers are ignored;
    // only what the audit records counts.
    if (host.inputCount() > 0) {
        ffgl::FFInstanceID instance = host.instantiate(audit);
        if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
        for (const auto& [width, height] : inputs) {
            InputTexture input;
            std::string error;
            if (!input.upload(renderDancer(width, height, 12, 30.0), 0, error)) throw CheckAborted(error);
            ffgl::FFGLTextureStruct record = input.record();
            ffgl::FFGLTextureStruct* records[2] = {&record, &record};
            host.prepareTarget();
            host.process(audit, instance, records, host.inputCount(),
                         "with a " + std::to_string(width) + "x" + std::to_string(height) + " input");
        }
        host.deinstantiate(audit, instance);
    }
    // A viewport no texture can hold: refused, or accepted without a GL error. No host asks for one
    // on purpose, so a problem there is advice.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A separate audit keeps problems with the viewport twice GL_MAX_TEXTURE_SIZE wide out of
    // `audit`, so they can only warn while problems at the other sizes fail.
    CallAudit oversized;
    ffgl::FFInstanceID huge = host.instantiate(oversized, maxSize * 2, 16);
    if (huge != nullptr) host.deinstantiate(oversized, huge);
    host.prepareTarget();
    // The verdicts go in this order: problems at ordinary sizes fail first, then the oversized
    // viewport warns, then undrawn pixels warn, else the check passes.
    if (!audit.clean()) return audit.failure();
    const std::string sizes = "outputs 1x1, 1024x2, 2x1024, inputs 1x1 and 4 times the output, a viewport of " +
                              std::to_string(maxSize * 2) + "x16";
    if (!oversized.clean())
        return CheckOutcome::warn(sizes + ": with the viewport no texture can hold, " + oversized.summary(),
                                  oversized.problems().size() > 1 ? oversized.problems() : std::vector<std::string>{});
    if (!drewPart.empty())
        return CheckOutcome::warn(sizes + ": at " + drewPart +
                                  " the plugin answered success but left host pixels undrawn");
    return CheckOutcome::pass(sizes + ": drawn or refused cleanly");
}

CheckOutcome checkPaddedInput(ValidationHost& host) {
    if (host.inputCount() == 0) return CheckOutcome::notApplicable("a source takes no input");
    // The host's reference picture is needed to compare against; when it cannot be used, the
    // outcome the host gives is returned as it stands.
    if (auto unusable = host.referenceUnusable()) return *unusable;
    CallAudit audit;
    // The padding (7 texels wide, 3 tall) is switched off again before any return, so later checks
    // get unpadded inputs.
    host.setInputPadding(7, 3);
    const std::optional<Image> padded = host.renderFresh(audit, ValidationHost::kReferenceFrames);
    host.setInputPadding(0, 0);
    if (!audit.clean()) return audit.failure();
    // A render that yields no picture means the padded input was refused, which fails on the
    // contract basis.
    if (!padded) return CheckOutcome::fail("a padded input was refused");
    // The padded render must match the reference picture; any difference fails.
    const PictureDifference difference = comparePictures(*padded, *host.reference().picture);
    if (!difference.matches())
        return CheckOutcome::fail("an input 7 texels wider and 3 taller than its picture changes the output (" +
                                  difference.describe() + "): the padding is sampled or the picture size ignored");
    return CheckOutcome::pass("an input with hardware size 7 and 3 texels beyond the picture draws the same picture");
}

CheckOutcome checkOddViewport(ValidationHost& host) {
    struct Box {
        const char* name;
        int x, y, width, height;
    };
    const int w = host.width(), h = host.height();
    // For example, at 640x360 the centred half is (160, 90, 320x180) and the bottom-left half is
    // (0, 0, 320x180); the instance is made at the box's size and origin.
    const Box boxes[] = {{"centred half", w / 4, h / 4, w / 2, h / 2}, {"bottom-left half", 0, 0, w / 2, h / 2}};
    CallAudit audit;
    std::vector<std::string> faults;
    std::string emptyInside;
    for (const Box& box : boxes) {
        ffgl::FFInstanceID instance = host.instantiate(audit, box.width, box.height, box.x, box.y);
        if (instance == nullptr) return audit.failure("instantiate (18) answered failure; ");
        const auto viewport = [box] { glViewport(box.x, box.y, box.width, box.height); };
        bool drawn = true;
        // Frames 0 and 1 each set the box viewport, and the loop stops at the first false answer.
        for (int i = 0; i < 2 && drawn; ++i) drawn = host.frame(audit, instance, i, checkFrameSeconds(i), viewport);
        const Image picture = host.readTarget();
        host.deinstantiate(audit, instance);
        const std::string where = std::string(box.name) + " viewport (" + std::to_string(box.x) + ", " +
                                  std::to_string(box.y) + ", " + std::to_string(box.width) + "x" +
                                  std::to_string(box.height) + ")";
        if (!drawn) {
            faults.push_back("process (17) answered failure with the " + where);
            continue;
        }
        const int loudInside = countPixelsIn(picture, kLoudColour, box.x, box.y, box.width, box.height);
        // Pixels outside the box should all still be kLoudColour. At 640x360, outsidePixels is
        // 230400 - 57600 = 172800, and any shortfall counts as pixels drawn outside.
        const int loudOutside = countPixels(picture, kLoudColour) - loudInside;
        const int outsidePixels = w * h - box.width * box.height;
        if (loudOutside < outsidePixels)
            faults.push_back("the plugin ignores the host's viewport: " + where + ": " +
                             std::to_string(outsidePixels - loudOutside) + " pixels drawn outside it");
        // A box still wholly kLoudColour inside means nothing visible was drawn, so the outside
        // count proves nothing; the first such box is remembered.
        if (loudInside == box.width * box.height && emptyInside.empty()) emptyInside = box.name;
    }
    // Audit problems come first, then viewport faults (all listed when there is more than one),
    // then the cannot-tell case.
    if (!audit.clean()) return audit.failure();
    if (!faults.empty())
        return CheckOutcome::fail(faults.front(), faults.size() > 1 ? faults : std::vector<std::string>{});
    if (!emptyInside.empty())
        return CheckOutcome::notApplicable(std::string("cannot tell: nothing drawn inside the ") + emptyInside +
                                           " viewport");
    return CheckOutcome::pass("with a centred and a bottom-left viewport of half the target it draws inside them only");
}

}  // namespace

std::vector<Check> badInputChecks() {
    // The listed order is the run order within the group, and each check is reported as
    // "bad-input." followed by its name.
    return {
        {"no-input", checkNoInput},           {"deleted-texture", checkDeletedTexture},
        {"other-target", checkOtherTarget},   {"zero-size", checkZeroSize},
        {"extreme-sizes", checkExtremeSizes}, {"padded-input", checkPaddedInput},
        {"odd-viewport", checkOddViewport},
    };
}

}  // namespace ffglhost
