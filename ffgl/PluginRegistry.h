// The one plugin this library registers: its identity records and the factory that makes its
// instances. Filled by a static initialiser when the library is loaded.
#pragma once

#include "ffgl/FfglAbi.h"
#include "ffgl/PluginInstance.h"

#include <memory>
#include <string>

namespace ffgl {

using PluginFactory = std::unique_ptr<PluginInstance> (*)();

struct PluginIdentity {
    std::string uniqueId;  // exactly 4 characters
    std::string name;      // at most 16 characters
    std::uint32_t apiMajor = 2;
    std::uint32_t apiMinor = 1;
    std::uint32_t versionMajor = 1;
    std::uint32_t versionMinor = 0;
    std::uint32_t type = kTypeEffect;
    std::string description;
    std::string about;
};

struct RegisteredPlugin {
    PluginInfoStruct info{};
    PluginExtendedInfoStruct extendedInfo{};
    PluginFactory factory = nullptr;
    std::string description;  // storage for the extended info's strings
    std::string about;
};

// Records the plugin; returns true so it can initialise a static. A second registration replaces
// the first.
bool registerPlugin(const PluginIdentity& identity, PluginFactory factory);

// The registered plugin, or nullptr when nothing registered.
const RegisteredPlugin* registeredPlugin();

}  // namespace ffgl
