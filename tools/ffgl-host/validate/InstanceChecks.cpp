// instances: several instances of the plugin in one host, drawn in turns, each drawing what it
// draws alone; one removed while the other goes on.
#include <initializer_list>

#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/Pictures.h"
#include "tools/ffgl-host/validate/ValidationHost.h"

namespace ffglhost {
namespace {

// The second instance's settings: every number parameter at the top of its range, every option at
// its last element, so that state shared by mistake shows in the other's picture.
void configureOther(ValidationHost& host, ffgl::FFInstanceID instance) {
    // setParameter takes a float, so parameters without a type, text parameters and buffer
    // parameters are skipped; a number parameter with no range gets 1.
    for (const ParameterDescription& p : host.description().parameters) {
        if (!p.type || isTextParameterType(*p.type) || *p.type == ffgl::ptype::kBuffer) continue;
        float value = p.range ? p.range->max : 1.0f;
        // An option parameter with no options keeps the range's top, or 1, as its value.
        if (*p.type == ffgl::ptype::kOption && !p.options.empty()) value = p.options.back().value;
        host.plugin().setParameter(instance, p.index, value);
    }
}

// Fails the check when one of two instances could not be made, removing the one that was.
CheckOutcome secondRefused(ValidationHost& host, CallAudit& audit, std::initializer_list<ffgl::FFInstanceID> made) {
    // One of the two may be null, the one that failed; only the instances that exist are removed.
    for (ffgl::FFInstanceID instance : made) {
        if (instance != nullptr) host.deinstantiate(audit, instance);
    }
    return audit.failure("a second instance is refused; ");
}

CheckOutcome checkInterleaved(ValidationHost& host) {
    if (auto unusable = host.referenceUnusable()) return *unusable;
    CallAudit audit;
    // The picture the second instance should draw: a fresh instance with the same settings drawn
    // alone, over the same number of frames.
    const std::optional<Image> otherAlone = host.renderFresh(audit, ValidationHost::kReferenceFrames, {},
                                                             [&](ffgl::FFInstanceID i) { configureOther(host, i); });
    if (!otherAlone) return audit.failure("an instance with other settings draws nothing; ");
    ffgl::FFInstanceID first = host.instantiate(audit);
    ffgl::FFInstanceID second = host.instantiate(audit);
    // Both instances must exist before either draws, so that their lives overlap for every frame.
    if (first == nullptr || second == nullptr) return secondRefused(host, audit, {first, second});
    configureOther(host, second);
    Image firstPicture, secondPicture;
    bool drawn = true;
    // Frame i is drawn by the first instance, read back, then by the second and read back; the
    // loop stops after the first round in which either failed, and the pictures kept are those of
    // the last round.
    for (int i = 0; i < ValidationHost::kReferenceFrames && drawn; ++i) {
        drawn = host.frame(audit, first, i, checkFrameSeconds(i));
        firstPicture = host.readTarget();
        // The call comes before && drawn, so the second instance still draws when the first
        // failed.
        drawn = host.frame(audit, second, i, checkFrameSeconds(i)) && drawn;
        secondPicture = host.readTarget();
    }
    // Both are removed before any verdict, so a failed check leaves no instance behind.
    host.deinstantiate(audit, second);
    host.deinstantiate(audit, first);
    if (!audit.clean()) return audit.failure();
    if (!drawn) return CheckOutcome::fail("process (17) answered failure with two instances");
    const PictureDifference firstDifference = comparePictures(firstPicture, *host.reference().picture);
    const PictureDifference secondDifference = comparePictures(secondPicture, *otherAlone);
    // When both differ, only the first instance's difference is named in the message.
    if (!firstDifference.matches() || !secondDifference.matches())
        return CheckOutcome::fail("two instances drawn in turns differ from each alone (" +
                                  (firstDifference.matches() ? "second: " + secondDifference.describe()
                                                             : "first: " + firstDifference.describe()) +
                                  "): they share state");
    // If the other settings draw the same picture as the reference, shared state could not show in
    // the pictures, and the pass says so.
    if (comparePictures(*otherAlone, *host.reference().picture).matches())
        return CheckOutcome::pass("two instances in turns each draw what they draw alone (their settings draw alike)");
    return CheckOutcome::pass("two instances with different settings, drawn in turns, each draw what they draw alone");
}

CheckOutcome checkOneRemoved(ValidationHost& host) {
    if (auto unusable = host.referenceUnusable()) return *unusable;
    CallAudit audit;
    ffgl::FFInstanceID survivor = host.instantiate(audit);
    ffgl::FFInstanceID removed = host.instantiate(audit);
    if (survivor == nullptr || removed == nullptr) return secondRefused(host, audit, {survivor, removed});
    // Each instance draws frame 0 before one is removed, so both have made what they make on a
    // first frame.
    bool drawn = host.frame(audit, removed, 0, checkFrameSeconds(0));
    // The survivor's call comes before && drawn, so it draws even when the other instance failed.
    drawn = host.frame(audit, survivor, 0, checkFrameSeconds(0)) && drawn;
    host.deinstantiate(audit, removed);
    // The survivor goes on from frame 1, so it reaches the same frame count as the reference; with
    // kReferenceFrames at 1 this loop does not run.
    for (int i = 1; i < ValidationHost::kReferenceFrames && drawn; ++i)
        drawn = host.frame(audit, survivor, i, checkFrameSeconds(i));
    // The target is read while the survivor still exists, before it is removed.
    const Image picture = host.readTarget();
    host.deinstantiate(audit, survivor);
    if (!audit.clean()) return audit.failure();
    if (!drawn) return CheckOutcome::fail("process (17) answered failure after the other instance was removed");
    const PictureDifference difference = comparePictures(picture, *host.reference().picture);
    if (!difference.matches())
        return CheckOutcome::fail("an instance whose twin was removed draws differently from one alone (" +
                                  difference.describe() + ")");
    return CheckOutcome::pass("removing one of two instances leaves the other drawing as it does alone");
}

}  // namespace

// Each name is paired with the check it runs.
std::vector<Check> instanceChecks() {
    return {
        {"interleaved", checkInterleaved},
        {"one-removed", checkOneRemoved},
    };
}

}  // namespace ffglhost
