// Where shader compile and link failures are reported: one line each to the process's standard
// error and to an attached debugger.
#pragma once

#include <string_view>

namespace gl {

// Writes prefix + the driver's log as one line (line breaks in the log become " | ").
void logShaderError(std::string_view prefix, std::string_view driverLog);

}  // namespace gl
