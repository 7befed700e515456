// The two themes' styles and the text sizes, in a GUI context without a window.

#include "panels/kit/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "panels/kit/text_styles.h"
#include "shell/fonts.h"

namespace zelphar {
namespace {

// Every field of the style, in order, so that two styles compare field by field.
std::vector<float> style_fields(const ImGuiStyle& s) {
  std::vector<float> f;
  // The fold pushes its arguments from left to right, and the cast lets bools, integers and enums
  // share one vector with the floats.
  auto add = [&f](auto... v) { (f.push_back(static_cast<float>(v)), ...); };
  auto add2 = [&add](ImVec2 v) { add(v.x, v.y); };
  add(s.Alpha, s.DisabledAlpha, s.WindowRounding, s.WindowBorderSize, s.WindowMenuButtonPosition,
      s.ChildRounding, s.ChildBorderSize, s.PopupRounding, s.PopupBorderSize, s.FrameRounding,
      s.FrameBorderSize, s.IndentSpacing, s.ColumnsMinSpacing, s.ScrollbarSize, s.ScrollbarRounding,
      s.GrabMinSize, s.GrabRounding, s.LogSliderDeadzone, s.TabRounding, s.TabBorderSize,
      s.TabMinWidthForCloseButton, s.ColorButtonPosition, s.MouseCursorScale, s.AntiAliasedLines,
      s.AntiAliasedLinesUseTex, s.AntiAliasedFill, s.CurveTessellationTol, s.CircleTessellationMaxError);
  for (ImVec2 v : {s.WindowPadding, s.WindowMinSize, s.WindowTitleAlign, s.FramePadding, s.ItemSpacing,
                   s.ItemInnerSpacing, s.CellPadding, s.TouchExtraPadding, s.ButtonTextAlign,
                   s.SelectableTextAlign, s.DisplayWindowPadding, s.DisplaySafeAreaPadding})
    add2(v);
  for (const ImVec4& c : s.Colors) add(c.x, c.y, c.z, c.w);
  return f;
}

// Theme colours are whole bytes while ImGui keeps channels from 0 to 1: 45 is stored as about
// 0.1765 and comes back as 45 within rounding. The 0.01 margin is far below one step, so a
// neighbouring value such as 46 fails. Alpha must be fully opaque.
void expect_colour(const ImVec4& c, int r, int g, int b, const char* what) {
  EXPECT_NEAR(c.x * 255, r, 0.01) << what;
  EXPECT_NEAR(c.y * 255, g, 0.01) << what;
  EXPECT_NEAR(c.z * 255, b, 0.01) << what;
  EXPECT_FLOAT_EQ(c.w, 1) << what;
}

// Owns one ImGui context for each test. CreateContext makes the new context current only when
// there is none, so the destructor must destroy it before the next test makes its own. DisplaySize
// is set by hand because no platform backend fills it in.
class GuiContext : public testing::Test {
 protected:
  GuiContext() : gui_(ImGui::CreateContext()) { ImGui::GetIO().DisplaySize = ImVec2(800, 600); }
  ~GuiContext() override { ImGui::DestroyContext(gui_); }

  // NewFrame requires a built font atlas. Asking for the texture builds it, with no renderer here
  // to do so, and the pixels are then ignored. Fonts therefore have to be added before the first
  // call.
  void begin_frame() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImGui::Begin("test");
  }
  void end_frame() {
    ImGui::End();
    ImGui::EndFrame();
  }

  ImGuiContext* gui_;
};

TEST_F(GuiContext, DarkLightDarkGivesTheSameStyleAsTheFirstSwitch) {
  apply_theme(gui_, true);
  const std::vector<float> first = style_fields(ImGui::GetStyle());
  EXPECT_TRUE(theme_is_dark());
  apply_theme(gui_, false);
  EXPECT_FALSE(theme_is_dark());
  // Without this difference the final comparison would hold even if switching did nothing.
  EXPECT_NE(style_fields(ImGui::GetStyle()), first);
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(1, 0, 0, 1);  // a change the next switch must undo
  apply_theme(gui_, true);
  EXPECT_EQ(style_fields(ImGui::GetStyle()), first);
  EXPECT_EQ(style_fields(theme_style(true)), first);
}

TEST(Theme, StylesCarryTheThemesColoursAndSharedSizes) {
  struct Case {
    bool dark;
    int panel[3], button[3], hovered[3], accent[3], text[3], popup[3], separator[3];
  };
  // Values go in by position, so each row must keep the struct's order: panel, button, hovered,
  // accent, text, popup, separator.
  const Case cases[] = {
      {true,
       {45, 47, 51},
       {58, 61, 67},
       {74, 82, 94},
       {76, 140, 210},
       {214, 218, 224},
       {52, 55, 60},
       {72, 76, 83}},
      {false,
       {242, 244, 247},
       {250, 251, 253},
       {231, 239, 248},
       {50, 105, 160},
       {55, 62, 70},
       {250, 251, 253},
       {220, 224, 229}},
  };
  for (const Case& c : cases) {
    const ImGuiStyle s = theme_style(c.dark);
    const ImVec4* col = s.Colors;
    expect_colour(col[ImGuiCol_WindowBg], c.panel[0], c.panel[1], c.panel[2], "panel");
    expect_colour(col[ImGuiCol_Button], c.button[0], c.button[1], c.button[2], "button");
    expect_colour(col[ImGuiCol_ButtonHovered], c.hovered[0], c.hovered[1], c.hovered[2], "hovered");
    expect_colour(col[ImGuiCol_ButtonActive], c.accent[0], c.accent[1], c.accent[2], "pressed");
    expect_colour(col[ImGuiCol_Text], c.text[0], c.text[1], c.text[2], "text");
    expect_colour(col[ImGuiCol_PopupBg], c.popup[0], c.popup[1], c.popup[2], "window");
    expect_colour(col[ImGuiCol_Separator], c.separator[0], c.separator[1], c.separator[2], "separator");
    EXPECT_EQ(s.ItemSpacing.x, 6);
    EXPECT_EQ(s.ItemSpacing.y, 4);
    EXPECT_EQ(s.WindowPadding.x, 12);
    EXPECT_EQ(s.ScrollbarSize, 7);
    EXPECT_EQ(s.FrameRounding, 5);
    EXPECT_EQ(s.WindowRounding, 5);
    EXPECT_EQ(s.FrameBorderSize, 1);
    EXPECT_EQ(s.DisabledAlpha, 0.5f);
    // A row of body text is the minimum widget height.
    EXPECT_EQ(kTextSizes.body + 2 * s.FramePadding.y, 20);
  }
  // Kept from the library's own look: the colours of disabled text differ by theme.
  EXPECT_NE(style_fields(theme_style(true)), style_fields(theme_style(false)));
}

TEST(Theme, ToggleLabelNamesTheOtherTheme) {
  EXPECT_STREQ(theme_toggle_label(true), "明るくする");
  EXPECT_STREQ(theme_toggle_label(false), "暗くする");
}

class TextSizesTest : public GuiContext {
 protected:
  void SetUp() override {
    font_ = find_font_file(font_candidates());
    // Skipping in SetUp also skips the test body, which needs both fonts.
    if (!font_) GTEST_SKIP() << "no Japanese font on this machine";
    // Static because the atlas keeps only a pointer to these pairs until it is built; the zero
    // ends the list.
    static const ImWchar latin[] = {0x20, 0x7e, 0};
    // The order fixes the indices the test relies on: Fonts[0] is 16 pixels, Fonts[1] is 11.
    for (float px : {16.0f, 11.0f}) {
      ImFontConfig config;
      // The bytes belong to font_, and the atlas would otherwise free them itself. They must stay
      // in place until begin_frame has built the atlas.
      config.FontDataOwnedByAtlas = false;
      ImGui::GetIO().Fonts->AddFontFromMemoryTTF(font_->data.data(), static_cast<int>(font_->data.size()), px,
                                                 &config, latin);
    }
    ImGui::GetIO().FontDefault = ImGui::GetIO().Fonts->Fonts[0];
  }
  std::optional<FontFile> font_;
};

TEST_F(TextSizesTest, BodyIsTwelvePointsAndScopedSizesNestAndRestore) {
  // The default font is 16 pixels, so the 12 read in the frame comes from applying the theme.
  apply_theme(gui_, false);
  begin_frame();
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 12);
  {
    const ScopedTextSize heading(kTextSizes.heading);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 14);
    // No font of 14 was loaded, so the 16-pixel one is scaled by 0.875.
    EXPECT_EQ(ImGui::GetFont(), ImGui::GetIO().Fonts->Fonts[0]);
    {
      // The atlas holds this family at 11: the caption takes that font.
      const ScopedTextSize caption(kTextSizes.caption);
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 11);
      EXPECT_EQ(ImGui::GetFont(), ImGui::GetIO().Fonts->Fonts[1]);
      // Both inner scopes end at the same brace, in reverse order: 10.5 returns to 11, then 11 to
      // 14.
      const ScopedTextSize small(kTextSizes.small);
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 10.5f);
    }
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 14);
  }
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 12);
  // A frame is the font size plus the padding above and below: 12 + 2 * 4 = 20.
  EXPECT_FLOAT_EQ(ImGui::GetFrameHeight(), 20);
  end_frame();
}

}  // namespace
}  // namespace zelphar
