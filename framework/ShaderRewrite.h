#pragma once

#include <string>
#include <string_view>

namespace fx {

// Replaces calls of the risky GLSL built-ins by their guarded wrappers, one substitution after the
// other over the whole text: smoothstep, normalize, sqrt, pow, atan, log2, log become fxSmoothstep,
// fxNormalize, fxSqrt, fxPow, fxAtan, fxLog2, fxLog.
// An occurrence is a call, and is replaced, when it starts the text or follows a character that is
// not a letter, digit, '.' or '_', and the next character after it, skipping only spaces and tabs,
// is '('. So inversesqrt, fxPow, a field .pow or a call whose '(' is on the next line stay as they
// are. The text is otherwise untouched: comments are rewritten too, and no line break is added or
// removed, so line numbers survive.
std::string rewriteGuardedCalls(std::string_view text);

// The text with the first occurrence of `from` replaced by `to`; unchanged when `from` is absent or
// empty.
std::string replaceFirst(std::string_view text, std::string_view from, std::string_view to);

// The text with every occurrence of `from` replaced by `to`, scanning from the start and resuming
// after each inserted `to` (so a `to` containing `from` is not rescanned). No word-boundary test:
// "i_uvScale" with from "i_uv" becomes "fxUVScale" for to "fxUV". Unchanged when `from` is empty.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace fx
