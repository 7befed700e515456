// The class panel, the right column and the class windows drawn with a cloud loaded, in
// both themes: pictures kept for review, and their pixels checked.

#include <gtest/gtest.h>

#include <filesystem>

#include "app_window.h"
#include "commands/apply.h"
#include "panels/kit/theme.h"
#include "view/screenshot.h"
#include "zelphar/save.h"

namespace zelphar {
namespace {

using zelphar_test::AppWindow;
using zelphar_test::Pixel;
using zelphar_test::Shot;

Pixel pixel_of(Rgb c) {
  return {c.r, c.g, c.b};
}

// How many pixels of the box differ from `fill`: the text and widgets drawn there.
int drawn_pixels(const Shot& shot, ImVec2 min, ImVec2 max, Pixel fill) {
  int n = 0;
  for (float y = min.y; y < max.y; ++y)
    for (float x = min.x; x < max.x; ++x) n += !(shot.at(x, y) == fill);
  return n;
}

class ClassPanelsShot : public AppWindow {
 protected:
  void SetUp() override {
    AppWindow::SetUp();
    const std::string las = home_.path() + "/site.las";
    std::vector<Vec3f> positions;
    std::vector<uint8_t> classes;
    for (int i = 0; i < 400; ++i) {
      positions.push_back(
          {static_cast<float>(i % 20), static_cast<float>(i / 20), 0.1f * static_cast<float>(i % 20)});
      classes.push_back(i % 5 == 0 ? 6 : 2);
    }
    ASSERT_TRUE(
        save_las_from_memory(las, {7000, 8000, 10}, positions, classes, nullptr, nullptr, no_progress()));
    FrameRequests r;
    apply(state(), app_->services, r, OpenFile{las});
    for (int i = 0; i < 600 && (!state().work.cloud || state().jobs.load); ++i) {
      if (dialog_as<CrsChoiceDialog>(state().dialog)) apply(state(), app_->services, r, ConfirmCrsChoice{});
      frame();
      SDL_Delay(5);
    }
    ASSERT_TRUE(state().work.cloud);
    state().tabs.current = ToolTab::Filter;  // 無効点 belongs to the filter page
    state().view.change_class_open = true;
    state().tabs.of<FilterTab>().invalid_window_open = true;
    state().tabs.of<FilterTab>().colour_move_open = true;
    state().work.selection_mask.assign(400, 0);
    state().work.selection_mask[3] = 1;
    settle();
  }

  // データ opened as a click would leave it (its own click is tested by the program tests).
  void open_data_section() {
    ImGuiWindow* w = window_named("##info_panel");
    ASSERT_TRUE(w);
    w->StateStorage.SetInt(id_of(w, {}, "データ"), 1);
    settle();
  }
};

TEST_F(ClassPanelsShot, PanelsAndWindowsAreDrawnInBothThemes) {
  open_data_section();
  for (const bool dark : {false, true}) {
    if (state().view.dark_theme != dark) {
      FrameRequests r;
      apply(state(), app_->services, r, ToggleTheme{});
    }
    const Shot shot = settle(4);
    save_shot(shot, std::string("class_panels_") + (dark ? "dark" : "light"));
    const Pixel fill = pixel_of(theme_palette(dark).panel_fill);
    for (const char* name : {"##class_panel", "##info_panel", "分類を変える", "無効点", "色で分類を移す"}) {
      ImGuiWindow* w = window_named(name);
      ASSERT_TRUE(w && w->WasActive) << name;
      const ImVec2 min(w->Pos.x + 4, w->Pos.y + 4), max(w->Pos.x + w->Size.x - 4, w->Pos.y + w->Size.y - 4);
      const int drawn = drawn_pixels(shot, min, max, fill);
      const int all = static_cast<int>((max.x - min.x) * (max.y - min.y));
      // Text and widgets on the theme's fill: some of the area, never all of it.
      EXPECT_GT(drawn, all / 100) << name << (dark ? " dark" : " light");
      EXPECT_LT(drawn, all * 9 / 10) << name << (dark ? " dark" : " light");
    }
    ImGuiWindow* panel = window_named("##class_panel");
    EXPECT_EQ(shot.at(panel->Pos.x + 6, panel->Pos.y + panel->Size.y - 6), fill);
  }
}

}  // namespace
}  // namespace zelphar
