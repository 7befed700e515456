#pragma once
// Names the user gives (classes, layers) cut to a length and made safe as file names.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelphar {

// The first n characters (not bytes) of a UTF-8 text; never a broken character.
std::string take_chars(std::string_view text, size_t n);

// Each character a file name cannot hold, or that would hide in one, becomes "_": the nine
// / \ : * ? " < > | and every control character (C0, DEL and the C1 range).
std::string sanitize_file_name(std::string_view name);

}  // namespace zelphar
