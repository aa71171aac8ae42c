// Codes answered from the plugin's static records and its capabilities.
#include "ffgl/EntryHandlers.h"
#include "ffgl/InstanceTable.h"
#include "ffgl/PluginRegistry.h"

namespace ffgl {
namespace {

std::uint32_t capability(std::uint32_t code) {
    switch (code) {
        case cap::kSetTime:
            return kTrue;
        case cap::kMinInputFrames:
            return 1;
        case cap::kMaxInputFrames:
            return 1;
        default:
            return kFalse;  // top-left orientation, retired CPU capabilities, unknown codes
    }
}

}  // namespace

bool answerPluginQuery(std::uint32_t code, FFMixed input, FFMixed& result) {
    switch (code) {
        case fn::kGetInfo: {
            const RegisteredPlugin* plugin = registeredPlugin();
            result = plugin ? pointerResult(&plugin->info) : pointerResult(nullptr);
            return true;
        }
        case fn::kGetExtendedInfo: {
            const RegisteredPlugin* plugin = registeredPlugin();
            result = plugin ? pointerResult(&plugin->extendedInfo) : pointerResult(nullptr);
            return true;
        }
        case fn::kInitialiseV2:
            // Idempotent: hosts call it before, after or between instantiations.
            result = integerResult(InstanceTable::process().prototype() ? kSuccess : kFail);
            return true;
        case fn::kDeinitialise:
            // Some hosts deinitialise once per instance; the prototype stays while instances live.
            InstanceTable::process().releasePrototypeIfIdle();
            result = integerResult(kSuccess);
            return true;
        case fn::kGetPluginCaps:
            result = integerResult(capability(input.UIntValue));
            return true;
        case fn::kGetPluginShortName:
            result = pointerResult(nullptr);
            return true;
        case fn::kGetThumbnail: {
            // No thumbnail: report 0 x 0 and fail.
            if (auto* thumbnail = recordPointer<GetThumbnailStruct>(input)) {
                thumbnail->width = 0;
                thumbnail->height = 0;
            }
            result = integerResult(kFail);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ffgl
