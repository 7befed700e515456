// All icons as textures, and the contact sheet of them on both panel fills.

#include <filesystem>
#include <string>

#include "kit_screen.h"
#include "panels/kit/icon_cache.h"
#include "panels/kit/icon_set.h"
#include "panels/kit/kit_context.h"
#include "panels/kit/text_styles.h"
#include "view/screenshot.h"

namespace zelphar {
namespace {

using zelphar_test::Pixel;
using zelphar_test::Shot;

constexpr int kColumns = 12;
constexpr float kCellWidth = 64, kCellHeight = 74, kIconSide = 48;

GLuint gl_name(ImTextureID id) {
  return static_cast<GLuint>(reinterpret_cast<intptr_t>(id));
}

class IconSheet : public zelphar_test::KitScreen {
 protected:
  // Every icon at its own size with its name under it.
  void draw_sheet() {
    const ImVec2 origin = ImGui::GetCursorPos();
    int i = 0;
    for (const EmbeddedIcon& icon : embedded_icons()) {
      const ImVec2 cell(origin.x + (i % kColumns) * kCellWidth, origin.y + (i / kColumns) * kCellHeight);
      const auto texture = load_icon_texture(gui_, icon.name);
      ImGui::SetCursorPos(ImVec2(cell.x + (kCellWidth - kIconSide) / 2, cell.y));
      if (texture) ImGui::Image(*texture, ImVec2(kIconSide, kIconSide));
      const std::string name(icon.name);
      ImGui::SetCursorPos(ImVec2(cell.x, cell.y + kIconSide + 2));
      caption_label(name.c_str());
      ++i;
    }
  }
  ImVec2 icon_top_left(int i) const {
    return ImVec2(12 + (i % kColumns) * kCellWidth + (kCellWidth - kIconSide) / 2,
                  12 + (i / kColumns) * kCellHeight);
  }
};

TEST_F(IconSheet, EveryIconIsA48PixelTextureMadeOnceAndNamedForTheIcon) {
  theme(true);
  for (const EmbeddedIcon& icon : embedded_icons()) {
    const auto texture = load_icon_texture(gui_, icon.name);
    ASSERT_TRUE(texture) << icon.name;
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, gl_name(*texture));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 48) << icon.name;
    EXPECT_EQ(h, 48) << icon.name;
    GLint min_filter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(min_filter, GL_LINEAR) << icon.name;
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE) << icon.name;
    if (epoxy_gl_version() >= 43) {
      char label[64] = {};
      GLsizei length = 0;
      glGetObjectLabel(GL_TEXTURE, gl_name(*texture), sizeof label, &length, label);
      EXPECT_EQ(std::string(label, length), "icon_" + std::string(icon.name));
    }
  }
  const size_t decodes = panel_kit_context(gui_).icons.decodes();
  EXPECT_EQ(decodes, embedded_icons().size());
  EXPECT_EQ(load_icon_texture(gui_, "view_fit"), load_icon_texture(gui_, "view_fit"));
  EXPECT_FALSE(load_icon_texture(gui_, "開く"));
  EXPECT_EQ(panel_kit_context(gui_).icons.decodes(), decodes);
}

TEST_F(IconSheet, ContactSheetShowsEveryIconOnBothPanelFills) {
  const std::string dir = ZELPHAR_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> sheet;
  for (bool dark : {true, false}) {
    theme(dark);
    const Shot shot = settle([&] { draw_sheet(); }, 2);
    const Rgb fill = theme_palette(dark).panel_fill;
    const Pixel panel{fill.r, fill.g, fill.b};
    EXPECT_EQ(shot.at(2, 2), panel);
    EXPECT_EQ(shot.at(kWidth - 3, kHeight - 3), panel);
    for (int i = 0; i < static_cast<int>(embedded_icons().size()); ++i) {
      const ImVec2 at = icon_top_left(i);
      int differing = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
          const Pixel p = shot.at(at.x + x, at.y + y);
          differing += std::abs(p.r - panel.r) + std::abs(p.g - panel.g) + std::abs(p.b - panel.b) > 60;
        }
      // Every picture stands out from the fill over a good part of its square.
      EXPECT_GT(differing, 80) << embedded_icons()[i].name << (dark ? " on dark" : " on light");
    }
    sheet.insert(sheet.end(), shot.rgba.begin(), shot.rgba.end());
  }
  const std::string path = dir + "/panel_icons.png";
  std::filesystem::remove(path);
  EXPECT_FALSE(save_screenshot_file(path, kWidth, kHeight * 2, sheet));
}

}  // namespace
}  // namespace zelphar
