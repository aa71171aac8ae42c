// Where plugin log messages go: the host passes forwardPluginLog to SetLogCallback.
#pragma once

namespace ffglhost {

// Writes "[plugin] MESSAGE" and a newline to stderr; ignores NULL. Plugins send one message per call
// and add no newline of their own.
void forwardPluginLog(const char* message);

}  // namespace ffglhost
