#include "support/PluginHarness.h"

#include <stdexcept>

namespace qivtest {

ffglhost::PluginLibrary& nimbraPlugin() {
    static std::unique_ptr<ffglhost::PluginLibrary> plugin = [] {
        std::string error;
        auto library = ffglhost::PluginLibrary::open(QIV_PLUGIN_PATH, error);
        if (!library) throw std::runtime_error("cannot load the plugin: " + error);
        return library;
    }();
    return *plugin;
}

}  // namespace qivtest
