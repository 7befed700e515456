#pragma once
// The text shown when saving or exporting fails, and the form of system errors that it
// recognises.

#include <string>
#include <string_view>

namespace zelphar {

// "{description} (os error {code})": the form the save-error wording looks for.
std::string os_error_text(std::string_view description, int code);

// The user's message for a failed save, export or work-file save: with an explanation
// of the usual causes when the error text shows one, else the short form. The refusal of
// an existing name (kNewFileExistsText) is passed through as it is.
std::string save_error_text(std::string_view error);

}  // namespace zelphar
