#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ShaderAssembly.h"

namespace fx {

// A line of an assembled source expressed as a fragment and a 1-based line within it.
struct FragmentLocation {
    std::string fragment;
    int line;
};

// The fragment holding 1-based line `sourceLine` of an assembled source whose fragments are listed
// in order of appearance; nullopt before the first fragment or for an empty list. Lines past the
// end are attributed to the last fragment (drivers report an unexpected end there).
std::optional<FragmentLocation> locateSourceLine(const std::vector<SourceFragment>& fragments, int sourceLine);

// The driver's info log with every diagnostic line it can place annotated at its end with
// " [fragment 'body' line 12]", or " [preamble line 3]" when the line lies in the `lineOffset` lines
// the host layer puts before the assembled source (preamble and parameter uniforms).
// Recognised forms, the number before the line being the source-string index:
//   Mesa           "0:123(4): error: ..."
//   NVIDIA         "0(123) : error C0000: ..."
//   AMD, Intel...  "ERROR: 0:123: ..." (also WARNING:)
// Warnings in these forms are annotated as well. Other lines, and line 0, are passed through
// unchanged; line endings (LF or CRLF) are kept.
std::string annotateShaderLog(const std::vector<SourceFragment>& fragments, int lineOffset, std::string_view log);

}  // namespace fx
