/*
 * Pins the wording shown when a save fails. save_error_text recognises a known phrase or a system
 * code in the error and puts an explanation before the original text; other errors get a short
 * one-line form. os_error_text builds the inputs that carry a code.
 */
#include "jobs/save_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "zelphar/safe_publish.h"

namespace zelphar {
namespace {

constexpr const char* kPermission =
    "このフォルダに書き込む権限がありません。\nフォルダの権限を確かめるか、書き込める別の場所（ホームフォルダ"
    "の中など）を"
    "選んでください。";

TEST(SaveErrorText, ExplanationsByPhraseAndSystemCode) {
  struct Case {
    std::string error;
    const char* explanation;  // null: the short form
  };
  // Phrase and code are varied separately: a code under an unrelated text must be enough, and so
  // must a phrase without a code, whatever its case.
  const Case cases[] = {
      {"PERMISSION DENIED", kPermission},
      {os_error_text("Permission denied", 13), kPermission},
      {os_error_text("何か", 1), kPermission},
      {"Operation not permitted", kPermission},
      {"保存先は既に存在します",
       "同じ名前のファイルが、すでにあります。別の名前にしてください（上書きはしません）。"},
      {os_error_text("No space left on device", 28), "保存先の空き容量が足りません。"},
      {os_error_text("x", 28), "保存先の空き容量が足りません。"},
      {"Read-only file system", "保存先が読み取り専用です。別の場所を選んでください。"},
      {os_error_text("x", 30), "保存先が読み取り専用です。別の場所を選んでください。"},
      {os_error_text("x", 10), nullptr},
      {os_error_text("x", 130), nullptr},  // not 13
      {os_error_text("x", 301), nullptr},  // not 30
      {"書き出す点がありません", nullptr},
  };
  for (const Case& c : cases) {
    const std::string want = c.explanation ? "保存できませんでした。\n" + std::string(c.explanation) +
                                                 "\n（詳しい内容: " + c.error + "）"
                                           : "保存できませんでした: " + c.error;
    EXPECT_EQ(save_error_text(c.error), want) << c.error;
  }
}

TEST(SaveErrorText, TheSystemsOwnTextsAreRecognised) {
  // What the writers report on this system, in the form they are given.
  for (const int code : {EACCES, EPERM, ENOSPC, EROFS}) {
    // The wording of strerror depends on the platform, so the check below compares just the
    // opening that explained errors share.
    const std::string text = os_error_text(std::strerror(code), code);
    EXPECT_EQ(save_error_text(text).rfind("保存できませんでした。\n", 0), 0u) << text;
  }
  EXPECT_EQ(os_error_text("Permission denied", 13), "Permission denied (os error 13)");
}

TEST(SaveErrorText, TheRefusalOfAnExistingNameIsShownAsItIs) {
  // Passed through unchanged, unlike 保存先は既に存在します above, which gets the opening, an explanation and
  // the details.
  EXPECT_EQ(save_error_text(kNewFileExistsText), kNewFileExistsText);
}

}  // namespace
}  // namespace zelphar
