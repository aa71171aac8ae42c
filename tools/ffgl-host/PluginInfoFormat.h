// The two renderings of a PluginDescription the info command prints.
#pragma once

#include <string>

#include "tools/ffgl-host/PluginDescription.h"

namespace ffglhost {

// Header lines, then an aligned parameter table (index, name, display name, type with code,
// default, min, max, option labels), then any warnings. Absent answers print as "-".
std::string formatPluginText(const PluginDescription& description);

// One JSON object; absent answers are null, strings escaped, non-finite numbers null.
std::string formatPluginJson(const PluginDescription& description);

}  // namespace ffglhost
