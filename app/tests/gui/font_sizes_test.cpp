// Every text size of the panels is drawn with a font rasterised at that very size, not a
// scaled neighbour (which blurs the small sizes).

#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/tool_window_widgets.h"
#include "gui/gui_driver.h"
#include "panels/kit/text_styles.h"

namespace zelphar {
namespace {

TEST(FontSizes, EachTextSizeHasItsOwnRasterisedFont) {
  zelphar_test::GuiDriver driver({"zelphar"}, SelfTestPlan{});
  ASSERT_NE(driver.app(), nullptr);
  if (driver.state().view.font_warning) GTEST_SKIP() << "no Japanese font on this machine";
  driver.frame();
  const TextSizes& t = kTextSizes;
  for (float size : {t.heading, t.body, t.button, t.small, t.monospace, t.caption, t.panel_heading, t.chip,
                     t.tab, t.primary, t.compact_window}) {
    SCOPED_TRACE(size);
    ImFont* font = text_font(size);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->FontSize, size);
    // Drawn inside a window, the size needs no scaling of the glyphs.
    ImGui::NewFrame();
    ImGui::Begin("font probe");
    {
      const ScopedTextSize scoped(size);
      EXPECT_EQ(ImGui::GetFont(), font);
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), size);
      EXPECT_FLOAT_EQ(ImGui::GetCurrentWindow()->FontWindowScale, 1.0f);
    }
    ImGui::End();
    ImGui::EndFrame();
  }
  EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, t.body);
}

// A compact tool window draws its body with the 11.5-point font itself, and its title
// bar, frame after frame, as high as an ordinary window's.
TEST(FontSizes, CompactToolWindowBodyOnly) {
  zelphar_test::GuiDriver driver({"zelphar"}, SelfTestPlan{});
  ASSERT_NE(driver.app(), nullptr);
  if (driver.state().view.font_warning) GTEST_SKIP() << "no Japanese font on this machine";
  driver.frame();
  float title_bar[2] = {0, 0};
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ImGui::NewFrame();
    for (bool compact : {false, true}) {
      bool open = true;
      begin_tool_window(compact ? "compact probe" : "ordinary probe", 150, {WindowPlace::Centred}, &open,
                        compact);
      // Where Begin put the body: below the title bar it drew.
      const ImGuiWindow* w = ImGui::GetCurrentWindow();
      title_bar[compact] = w->DC.CursorStartPos.y + w->Scroll.y - w->Pos.y;
      if (compact) {
        EXPECT_EQ(ImGui::GetFont(), text_font(kTextSizes.compact_window));
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), kTextSizes.compact_window);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.y, 2.0f);
      } else {
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), kTextSizes.body);
      }
      ImGui::TextUnformatted("点密度");
      end_tool_window(compact);
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), kTextSizes.body);
    }
    ImGui::EndFrame();
    EXPECT_FLOAT_EQ(title_bar[1], title_bar[0]);
  }
}

}  // namespace
}  // namespace zelphar
