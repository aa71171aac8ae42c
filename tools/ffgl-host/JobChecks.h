// The checks every command makes of its job before any work starts.
#pragma once

#include <string>

namespace ffglhost {

// The largest output width or height render and bench take (the validator takes less).
constexpr int kMaxOutputDimension = 16384;

// False with `error` when no plugin is given, or width x height is not between 1 x 1 and
// maxDimension x maxDimension.
bool checkPluginAndSize(const std::string& pluginPath, int width, int height, int maxDimension, std::string& error);

}  // namespace ffglhost
