// Where shader compile and link failures are reported: one line each to the process's standard
// error, an attached debugger and the host's log (see platform/Diagnostics.h).
#pragma once

#include <string_view>

namespace gl {

// Writes prefix + the driver's log as one line (line breaks in the log become " | ").
void logShaderError(std::string_view prefix, std::string_view driverLog);

}  // namespace gl
