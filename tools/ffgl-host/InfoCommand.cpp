#include "tools/ffgl-host/InfoCommand.h"

#include <memory>
#include <stdexcept>

#include "tools/ffgl-host/HostGlContext.h"
#include "tools/ffgl-host/PluginDescription.h"
#include "tools/ffgl-host/PluginInfoFormat.h"
#include "tools/ffgl-host/PluginLibrary.h"
#include "tools/ffgl-host/PluginLog.h"

namespace ffglhost {

bool runInfo(const InfoJob& job, std::ostream& out, std::string& error) {
    std::unique_ptr<PluginLibrary> library = PluginLibrary::open(job.pluginPath, error);
    if (!library) return false;
    library->setLogCallback(&forwardPluginLog);

    // Get-info first: the declared version tells a host which codes it may send.
    if (!library->getInfo()) {
        error = job.pluginPath + ": get-info (0) failed";
        library->setLogCallback(nullptr);
        return false;
    }
    if (!library->initialise()) {
        error = job.pluginPath + ": initialise (34) failed";
        library->setLogCallback(nullptr);
        return false;
    }

    PluginDescription description;
    bool ok = true;
    if (job.withInstance) {
        try {
            HostGlContext context;
            const ffgl::FFGLViewportStruct viewport{0, 0, 64, 64};
            ffgl::FFInstanceID instance = library->instantiateGL(viewport);
            if (instance == nullptr) {
                error = job.pluginPath + ": instantiate (18) failed";
                ok = false;
            } else {
                description = describePlugin(*library, instance);
                if (!library->deinstantiateGL(instance)) description.warnings.push_back("deinstantiate (19) failed");
            }
        } catch (const std::exception& e) {
            error = std::string("cannot make a GL context for --instance: ") + e.what();
            ok = false;
        }
    } else {
        description = describePlugin(*library);
    }

    if (!library->deinitialise()) description.warnings.push_back("deinitialise (2) failed");
    library->setLogCallback(nullptr);
    if (!ok) return false;
    out << (job.json ? formatPluginJson(description) : formatPluginText(description));
    return true;
}

}  // namespace ffglhost
