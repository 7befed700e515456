/*
 * Compares the notice's text with the built-in help and, on a match, lists a button for each
 * document found, in a fixed order; a document that was not found leaves no gap.
 */
#include "dialogs/help_logic.h"

#include "shell/messages.h"

namespace zelphar {

bool is_help_text(const std::string& text) {
  return text == kMouseHelpText;
}

std::string help_version_line() {
  return std::string(kHelpVersionPrefix) + kBuildDate;
}

std::vector<DocumentButton> help_document_buttons(const std::string& text, const ShippedDocuments& found) {
  std::vector<DocumentButton> out;
  if (!is_help_text(text)) return out;
  if (found.manual) out.push_back({kOpenManualLabel, *found.manual});
  if (found.terms) out.push_back({kOpenTermsLabel, *found.terms});
  if (found.notices) out.push_back({kOpenNoticesLabel, *found.notices});
  return out;
}

}  // namespace zelphar
