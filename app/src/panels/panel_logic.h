#pragma once
// What the panels show, without drawing it: which bars exist and their texts.

#include <optional>
#include <string>

namespace zelphar {

struct AppState;

inline constexpr const char* kNoCloudStatusText = "点群を開いてください（ファイル → 開く）";

// The notice bar's label: status text and tool message joined by a space, trimmed.
std::string notice_bar_text(const std::string& status_text, const std::string& tool_message);
// The notice bar exists only while the right column is off and there is a text.
bool notice_bar_shown(const AppState& app);
// The right column: on by the toggle, or while a load, save or export runs.
bool right_column_shown(const AppState& app);

struct StatusBarTexts {
  std::string counts;                   // the points of the work, or the open hint
  std::optional<std::string> thinning;  // the thinned-on-load warning
  std::string zone;
};
StatusBarTexts status_bar_texts(const AppState& app);

}  // namespace zelphar
