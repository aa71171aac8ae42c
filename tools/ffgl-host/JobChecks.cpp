#include "tools/ffgl-host/JobChecks.h"

namespace ffglhost {

bool checkPluginAndSize(const std::string& pluginPath, int width, int height, int maxDimension, std::string& error) {
    if (pluginPath.empty()) {
        error = "no plugin given";
        return false;
    }
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension) {
        error = "size must be between 1x1 and " + std::to_string(maxDimension) + "x" + std::to_string(maxDimension);
        return false;
    }
    return true;
}

}  // namespace ffglhost
