#include "ffgl/PluginRegistry.h"

#include <algorithm>
#include <cstring>

namespace ffgl {
namespace {

RegisteredPlugin& storage() {
    static RegisteredPlugin plugin;
    return plugin;
}

bool& registered() {
    static bool value = false;
    return value;
}

}  // namespace

bool registerPlugin(const PluginIdentity& identity, PluginFactory factory) {
    RegisteredPlugin& plugin = storage();
    plugin = RegisteredPlugin();
    plugin.info.APIMajorVersion = identity.apiMajor;
    plugin.info.APIMinorVersion = identity.apiMinor;
    // Both fields are fixed-width and zero-padded; neither is NUL-terminated when full.
    std::memcpy(plugin.info.PluginUniqueID, identity.uniqueId.data(), std::min<size_t>(identity.uniqueId.size(), 4));
    std::memcpy(plugin.info.PluginName, identity.name.data(), std::min<size_t>(identity.name.size(), 16));
    plugin.info.PluginType = identity.type;
    plugin.description = identity.description;
    plugin.about = identity.about;
    plugin.extendedInfo.PluginMajorVersion = identity.versionMajor;
    plugin.extendedInfo.PluginMinorVersion = identity.versionMinor;
    plugin.extendedInfo.Description = plugin.description.c_str();
    plugin.extendedInfo.About = plugin.about.c_str();
    plugin.extendedInfo.FreeFrameExtendedDataSize = 0;
    plugin.extendedInfo.FreeFrameExtendedDataBlock = nullptr;
    plugin.factory = factory;
    registered() = true;
    return true;
}

const RegisteredPlugin* registeredPlugin() { return registered() ? &storage() : nullptr; }

}  // namespace ffgl
