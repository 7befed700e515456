// The clipping, filter, density and TIN pages drawn with a cloud open, in both themes:
// the page's buttons on the panel fill and the cloud in the view beside them.

#include <filesystem>
#include <string>
#include <vector>

#include "app_window.h"
#include "zelphar/save.h"

namespace zelphar {
namespace {

using zelphar_test::AppWindow;
using zelphar_test::Pixel;
using zelphar_test::Shot;

int distance(const Pixel& a, const Pixel& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels of the rectangle further than `tolerance` from `from`.
int pixels_unlike(const Shot& shot, ImVec2 min, ImVec2 max, Pixel from, int tolerance) {
  int n = 0;
  for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y)
    for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x)
      n += distance(shot.at(x, y), from) > tolerance;
  return n;
}

class ToolTabsPages : public AppWindow {
 protected:
  void SetUp() override {
    AppWindow::SetUp();
    // 40 x 40 ground points a metre apart on a slope, opened as a dropped file would be.
    std::vector<Vec3f> p;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) p.push_back({float(x), float(y), 0.2f * float(x)});
    const std::vector<uint8_t> classes(p.size(), 2);
    las = home_.path() + "/site.las";
    ASSERT_TRUE(
        save_las_from_memory(las, {20'000, -100'000, 30}, p, classes, nullptr, nullptr, no_progress()));
    state().selftest.plan.direct_load = true;  // no coordinate-system question
    state().session.pending_open_path = las;
    for (int i = 0; i < 600 && !(state().work.cloud && !state().jobs.load); ++i) frame();
    ASSERT_TRUE(state().work.cloud);
    settle(10);
  }

  // 暗くする / 明るくする of the top bar, found by moving the mouse along it.
  void switch_theme(bool dark) {
    ImGuiWindow* bar = window_named("##top_panel");
    ASSERT_NE(bar, nullptr);
    const float y = bar->Pos.y + bar->Size.y / 2;
    const auto found = scan(ImVec2(bar->Pos.x + 1, y), ImVec2(bar->Pos.x + bar->Size.x - 1, y), 4);
    const auto it = found.find(id_of(bar, {}, dark ? "暗くする" : "明るくする"));
    ASSERT_NE(it, found.end());
    click(it->second);
  }

  std::string las;
};

TEST_F(ToolTabsPages, EachPageShowsItsButtonsAndTheCloudInBothThemes) {
  const struct {
    ToolTab tab;
    const char* name;
  } pages[] = {{ToolTab::Clip, "clip"},
               {ToolTab::Filter, "filter"},
               {ToolTab::Density, "density"},
               {ToolTab::Tin, "tin"}};
  const Pixel view_background{15, 18, 23};
  for (const bool dark : {false, true}) {
    if (state().view.dark_theme != dark) switch_theme(dark);
    ASSERT_EQ(state().view.dark_theme, dark);
    state().messages.pending_message.reset();
    const Pixel fill = dark ? Pixel{45, 47, 51} : Pixel{242, 244, 247};
    for (const auto& page : pages) {
      state().tabs.current = page.tab;
      const Shot shot = settle(4);
      save_shot(shot, std::string("tool_tab_") + (dark ? "dark_" : "light_") + page.name);
      EXPECT_EQ(shot.at(700, 4), fill) << page.name;
      ImGuiWindow* groups = window_named("##tool_groups");
      ASSERT_NE(groups, nullptr);
      // Buttons, icons and titles cover a good part of the row of groups.
      const int marks =
          pixels_unlike(shot, groups->Pos,
                        ImVec2(groups->Pos.x + groups->Size.x, groups->Pos.y + groups->Size.y), fill, 30);
      EXPECT_GT(marks, 3000) << page.name << (dark ? " dark" : " light");
      // The cloud's points are drawn in the middle of the view.
      const auto& r = state().view.view_rect;
      const float w = r[2] - r[0], h = r[3] - r[1];
      const int cloud = pixels_unlike(shot, ImVec2(r[0] + w * 0.3f, r[1] + h * 0.3f),
                                      ImVec2(r[0] + w * 0.7f, r[1] + h * 0.7f), view_background, 40);
      EXPECT_GT(cloud, 1500) << page.name << (dark ? " dark" : " light");
    }
  }
}

}  // namespace
}  // namespace zelphar
