#include "jobs/save_errors.h"

#include <array>
#include <initializer_list>

#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

struct Explanation {
  std::initializer_list<std::string_view> phrases;  // lower case
  const char* text;
};

// System codes carry their closing parenthesis so that "os error 13" never matches 130.
const std::array<Explanation, 4> kExplanations = {{
    {{"operation not permitted", "permission denied", "(os error 1)", "(os error 13)"},
     "このフォルダに書き込む権限がありません。\nフォルダの権限を確かめるか、書き込める別の場所（ホームフォル"
     "ダの中など）を"
     "選んでください。"},
    {{"既に存在"}, "同じ名前のファイルが、すでにあります。別の名前にしてください（上書きはしません）。"},
    {{"no space", "(os error 28)"}, "保存先の空き容量が足りません。"},
    {{"read-only", "(os error 30)"}, "保存先が読み取り専用です。別の場所を選んでください。"},
}};

// Only ASCII letters change: the phrases are ASCII or Japanese, and UTF-8 stays intact.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const char* explanation_of(std::string_view error) {
  const std::string lower = lower_ascii(error);
  for (const Explanation& e : kExplanations) {
    for (std::string_view phrase : e.phrases) {
      if (lower.find(phrase) != std::string::npos) return e.text;
    }
  }
  return nullptr;
}

}  // namespace

std::string os_error_text(std::string_view description, int code) {
  return format_text("{} (os error {})", description, code);
}

std::string save_error_text(std::string_view error) {
  // The writers' own refusal of an existing name is already the user's text.
  if (error == kNewFileExistsText) return std::string(error);
  if (const char* explanation = explanation_of(error)) {
    return format_text("保存できませんでした。\n{}\n（詳しい内容: {}）", explanation, error);
  }
  return format_text("保存できませんでした: {}", error);
}

}  // namespace zelphar
