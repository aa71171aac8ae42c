// Debris shader texts: each debris shader is a complete GLSL file with a #version line; the shared
// debris helpers are inserted right after that line.
#pragma once

#include <string>
#include <string_view>

namespace debris {

// body with the debris helpers inserted after its #version line (after the first line if none).
std::string withDebrisHelpers(std::string_view body);

}  // namespace debris
