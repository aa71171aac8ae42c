/*
 * Joins a driver log into one diagnostic line; a run of CR and LF characters becomes a single " |
 * ", and trailing breaks add nothing.
 */
#include "gl/ShaderLog.h"

#include "platform/Diagnostics.h"

#include <string>

namespace gl {

void logShaderError(std::string_view prefix, std::string_view driverLog) {
    std::string line(prefix);
    bool pendingBreak = false;
    for (char c : driverLog) {
        if (c == '\n' || c == '\r') {
            pendingBreak = true;
            continue;
        }
        if (pendingBreak) line += " | ";
        pendingBreak = false;
        line += c;
    }
    platform::reportDiagnostic(line);
}

}  // namespace gl
