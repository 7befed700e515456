// Every text size of the panels is drawn with a font rasterised at that very size, not a
// scaled neighbour (which blurs the small sizes).

#include <gtest/gtest.h>

#include <cmath>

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
                     t.tab, t.primary}) {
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

}  // namespace
}  // namespace zelphar
