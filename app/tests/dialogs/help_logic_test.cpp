// The notice window tells the help from a notice byte for byte and offers only the
// documents that were found.

#include "dialogs/help_logic.h"

#include <gtest/gtest.h>

#include "shell/messages.h"

namespace zelphar {
namespace {

TEST(HelpWindow, HelpIsExactlyTheMouseHelpText) {
  EXPECT_TRUE(is_help_text(kMouseHelpText));
  EXPECT_FALSE(is_help_text(std::string(kMouseHelpText) + "\n"));
  EXPECT_EQ(help_version_line(), "Zelphar\u3000バージョン 1.0.0\u3000作成日 2026.12.14");
}

TEST(HelpWindow, DocumentButtonsOnlyForTheHelpAndFoundFiles) {
  const ShippedDocuments some{std::string("/p/説明書.pdf"), std::nullopt, std::string("/p/ライセンス/n.txt")};
  const auto buttons = help_document_buttons(kMouseHelpText, some);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_STREQ(buttons[0].label, "説明書を開く");
  EXPECT_STREQ(buttons[1].label, "著作権表示を開く");
  EXPECT_EQ(buttons[1].path, "/p/ライセンス/n.txt");
  EXPECT_TRUE(help_document_buttons("保存しました", some).empty());
  EXPECT_TRUE(help_document_buttons(kMouseHelpText, {}).empty());
}

}  // namespace
}  // namespace zelphar
