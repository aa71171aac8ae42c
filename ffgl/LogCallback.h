// The host's log function, handed over through SetLogCallback. Kept for the process; the plugin's
// diagnostics go to the standard error stream and the debugger instead, so it is never called.
#pragma once

#include "ffgl/FfglAbi.h"

namespace ffgl {

void storeLogCallback(LogCallbackFunc callback);
LogCallbackFunc storedLogCallback();

}  // namespace ffgl
