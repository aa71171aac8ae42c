// Paths on the command line and in the host's strings are UTF-8 on every platform. The standard
// library's narrow-string paths are in the system's code page on Windows instead, so every
// conversion between a string and a path goes through these two.
#pragma once

#include <filesystem>
#include <string>

namespace ffglhost {

inline std::filesystem::path utf8Path(const std::string& text) { return std::filesystem::u8path(text); }

inline std::string utf8String(const std::filesystem::path& path) { return path.u8string(); }

}  // namespace ffglhost
