#pragma once
// The separator rules of the system being built for.

namespace zos::detail {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline bool is_separator(char c) {
  return c == '\\' || c == '/';
}
#else
inline constexpr char kSeparator = '/';
inline bool is_separator(char c) {
  return c == '/';
}
#endif

}  // namespace zos::detail
