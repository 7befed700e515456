#pragma once
// Windows only: UTF-8 inside the program, UTF-16 at the Windows API.

#ifdef _WIN32
#include <string>
#include <string_view>

namespace zos {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The system's text for a GetLastError code.
std::string windows_error_text(unsigned long code);

}  // namespace zos
#endif
