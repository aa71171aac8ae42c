#include "support/PluginHarness.h"

#include <stdexcept>

namespace qivtest {

ffglhost::PluginLibrary& nimbraPlugin() {
    // Kept loaded until the process ends, as most hosts keep their plugins: the plugin's
    // process-wide objects (instance table, program and target caches) stay reachable for the
    // sanitizer build's leak check, and its reports can still name the plugin's functions, which
    // they cannot once the module is unmapped.
    static ffglhost::PluginLibrary* plugin = [] {
        std::string error;
        auto library = ffglhost::PluginLibrary::open(QIV_PLUGIN_PATH, error);
        if (!library) throw std::runtime_error("cannot load the plugin: " + error);
        return library.release();
    }();
    return *plugin;
}

}  // namespace qivtest
