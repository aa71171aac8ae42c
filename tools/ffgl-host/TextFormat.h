// Small text helpers shared by the host's reports: numbers people can read and JSON that parses.
#pragma once

#include <string>
#include <string_view>

namespace ffglhost {

// Shortest decimal that reads back as the same float ("0.5", "0.1", "1e+06"); "nan", "inf", "-inf"
// for the non-finite values.
std::string formatFloat(float value);

// A JSON string literal including the quotes. Control characters are escaped; bytes that are not
// valid UTF-8 (plugin strings are raw bytes) become U+FFFD so the document stays valid.
std::string jsonString(std::string_view text);

// A JSON number for a float, or null when it is not finite (JSON has no NaN or infinity).
std::string jsonNumber(float value);

// `text` padded with spaces to `width` bytes (never truncated).
std::string padRight(const std::string& text, std::size_t width);

}  // namespace ffglhost
