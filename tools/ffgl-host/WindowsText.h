// UTF-8 <-> UTF-16 for the Windows side of the host: the host keeps every path and message in
// UTF-8, the Windows API wants UTF-16. Windows builds only.
#pragma once

#include <string>

namespace ffglhost {

// Throws std::runtime_error for text that is not valid UTF-8, so a mangled path is never opened.
std::wstring wideFromUtf8(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string utf8FromWide(const std::wstring& text);
// The system's message for an error code from GetLastError or an HRESULT, without the trailing
// line break; "error 0x...." when the system has none.
std::string windowsErrorText(unsigned long code);

}  // namespace ffglhost
