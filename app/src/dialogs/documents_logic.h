#pragma once
// The documents shipped beside the program, as the help window finds them: the manual
// in the executable's folder or one of its four nearest parents, the terms and the
// notices in its licence folder.

#include <optional>
#include <string>

#include "dialogs/help_logic.h"

namespace zelphar {

inline constexpr int kManualFolderLevels = 5;  // the executable's folder and four parents

// The manual near the executable's folder (made canonical first): in each folder, nearest
// first, "Resources/説明書.pdf", "説明書.pdf", then "説明書.docx"; none when nothing counts.
std::optional<std::string> find_document_file(const std::string& executable_folder);
// `name` in the licence folder of `executable_folder` (no parent is searched).
std::optional<std::string> license_file_path(const std::string& executable_folder, const std::string& name);

// The three documents of the running program.
ShippedDocuments shipped_documents();

}  // namespace zelphar
