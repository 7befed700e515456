/*
 * Looks on disk for the manual, the terms and the notices, and returns an empty optional for each
 * one that is not there. The manual is sought upwards through parent folders, the other two only
 * in the licence folder under the executable's folder.
 */
#include "dialogs/documents_logic.h"

#include <filesystem>
#include <system_error>

#include "os/files.h"
#include "os/folders.h"
#include "os/path_text.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// Readable (through links) and not a folder: a file the explorer can open.
bool counts(const fs::path& candidate) {
  const zos::EntryKind kind = zos::query_path(zos::path_text(candidate), true).kind;
  return kind != zos::EntryKind::Missing && kind != zos::EntryKind::Folder;
}

}  // namespace

std::optional<std::string> find_document_file(const std::string& executable_folder) {
  if (executable_folder.empty()) return std::nullopt;
  std::error_code ec;
  // Resolves links and relative parts first, so that parent_path climbs the real folders.
  fs::path folder = fs::canonical(zos::fs_path(executable_folder), ec);
  if (ec) return std::nullopt;
  const fs::path names[] = {utf8_path("Resources/説明書.pdf"), utf8_path("説明書.pdf"),
                            utf8_path("説明書.docx")};
  // Folders are the outer loop, so a .docx beside the executable wins over a .pdf one level up.
  for (int level = 0; level < kManualFolderLevels && !folder.empty(); ++level) {
    for (const fs::path& name : names)
      if (counts(folder / name)) return zos::path_text(folder / name);
    // The root is its own parent: from /a/b the search ends after b, a and the root.
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

std::optional<std::string> license_file_path(const std::string& executable_folder, const std::string& name) {
  if (executable_folder.empty()) return std::nullopt;
  const fs::path candidate =
      zos::fs_path(executable_folder) / zos::fs_path(kLicenceFolderName) / zos::fs_path(name);
  if (!counts(candidate)) return std::nullopt;
  return zos::path_text(candidate);
}

ShippedDocuments shipped_documents() {
  const std::optional<std::string> folder = zos::executable_folder();
  if (!folder) return {};
  return {find_document_file(*folder), license_file_path(*folder, kTermsFileName),
          license_file_path(*folder, kNoticesFileName)};
}

}  // namespace zelphar
