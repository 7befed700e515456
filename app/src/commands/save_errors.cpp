/*
 * Turns a writer's error text into one the user can act on by searching it for known phrases and
 * system error numbers. The first match decides, and the original text is kept as the detail for
 * all causes except a name already taken.
 */
#include "commands/save_errors.h"

#include <algorithm>
#include <cctype>

#include "zelphar/safe_publish.h"

namespace zelphar {
namespace {

bool has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::string known(const char* cause, const std::string& error) {
  return std::string("保存できませんでした。\n") + cause + "\n（" + error + "）";
}

}  // namespace

std::string save_error_text(const std::string& error) {
  // The writers' own refusal of an existing name is already the user's text.
  if (error == kNewFileExistsText) return error;
  if (has(error, "既に存在")) return kAlreadyThereText;
  // A lowered copy serves the search only; the messages quote the error as it came.
  std::string lower = error;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (has(lower, "os error 28") || has(lower, "no space"))
    return known("保存先の空き容量が足りません。", error);
  if (has(lower, "os error 30") || has(lower, "read-only"))
    return known("保存先が読み取り専用です。別の場所を選んでください。", error);
  // The closing bracket keeps "os error 1)" from matching longer numbers such as 13 or 17.
  if (has(lower, "os error 1)") || has(lower, "os error 13") || has(lower, "operation not permitted") ||
      has(lower, "permission denied"))
    return known("保存先のフォルダに書き込む権限がありません。別の場所を選んでください。", error);
  return "保存できませんでした: " + error;
}

}  // namespace zelphar
