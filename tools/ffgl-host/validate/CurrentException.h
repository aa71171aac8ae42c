// Names the exception being handled, for a report: its type (demangled where the C++ runtime can)
// and, for a std::exception, its message. Works for exceptions of a type this program does not
// know, as a plugin built with another copy of the C++ runtime throws them.
#pragma once

#include <string>

namespace ffglhost {

// Only inside a catch block: e.g. "std::length_error (\"vector::_M_default_append\")".
std::string describeCurrentException();

}  // namespace ffglhost
