// Registers "Qiv Nimbra" with the FFGL layer when the library is loaded, before the host's first
// call, and supplies the factory that builds its instances.
#include "effects/nimbra/Nimbra.h"
#include "ffgl/PluginRegistry.h"

#include "QivVersion.h"  // generated from the build's project version

namespace host {
namespace {

std::unique_ptr<ffgl::PluginInstance> createNimbra() { return std::make_unique<nimbra::Nimbra>(); }

ffgl::PluginIdentity nimbraIdentity() {
    ffgl::PluginIdentity identity;
    identity.uniqueId = "QX7R";
    identity.name = "Qiv Nimbra";
    identity.apiMajor = 2;
    identity.apiMinor = 1;
    identity.versionMajor = QIV_VERSION_MAJOR;
    identity.versionMinor = QIV_VERSION_MINOR;
    identity.type = ffgl::kTypeEffect;
    identity.description = "";
    identity.about = "";
    return identity;
}

const bool kRegistered = ffgl::registerPlugin(nimbraIdentity(), createNimbra);

}  // namespace
}  // namespace host
