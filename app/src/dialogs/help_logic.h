#pragma once
// The notice window without drawing: whether it shows the help (exactly the mouse-help
// text, shared with the message window's title rule) and, for the help, the version line
// and the buttons of the documents shipped beside the program that exist.

#include <optional>
#include <string>
#include <vector>

namespace zelphar {

inline constexpr const char* kBuildDate = "2026.12.14";
inline constexpr const char* kHelpVersionPrefix = "Zelphar\u3000バージョン 1.0.0\u3000作成日 ";
inline constexpr const char* kOpenManualLabel = "説明書を開く";
inline constexpr const char* kOpenTermsLabel = "利用規約を開く";
inline constexpr const char* kOpenNoticesLabel = "著作権表示を開く";
inline constexpr const char* kNoticeCloseLabel = "閉じる";
inline constexpr const char* kLicenceFolderName = "ライセンス";
inline constexpr const char* kTermsFileName = "利用規約.txt";
inline constexpr const char* kNoticesFileName = "著作権表示と部品のライセンス.txt";

// Byte for byte the built-in help; a text that only starts with it is a notice.
bool is_help_text(const std::string& text);
std::string help_version_line();

struct DocumentButton {
  const char* label;
  std::string path;  // opened with the system's viewer
};

// The shipped documents that were found, in the window's order; none for a notice.
struct ShippedDocuments {
  std::optional<std::string> manual, terms, notices;
};
std::vector<DocumentButton> help_document_buttons(const std::string& text, const ShippedDocuments& found);

}  // namespace zelphar
