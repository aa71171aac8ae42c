// The host's log function, handed over through SetLogCallback. Kept for the process; every
// diagnostic line of the plugin (shader failures, a missing input, a target that cannot be created)
// reaches it, prefixed with the plugin's name, as well as the standard error stream.
#pragma once

#include "ffgl/FfglAbi.h"

namespace ffgl {

void storeLogCallback(LogCallbackFunc callback);

}  // namespace ffgl
