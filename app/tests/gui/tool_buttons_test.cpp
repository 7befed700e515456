// The button widgets as drawn, and clicked through the GUI's mouse input.

#include "panels/kit/tool_buttons.h"

#include <imgui_internal.h>

#include <map>
#include <string>

#include "kit_screen.h"
#include "panels/kit/text_styles.h"

namespace zelphar {
namespace {

using zelphar_test::Pixel;
using zelphar_test::Shot;

const Pixel kAccent{50, 105, 160};

Pixel pixel_of(Rgb c) {
  return {c.r, c.g, c.b};
}

int distance(const Pixel& a, const Pixel& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The pixel of the area farthest from `ground`.
Pixel farthest_from(const Shot& shot, const ImRect& r, const Pixel& ground) {
  Pixel best = ground;
  for (float y = r.Min.y; y < r.Max.y; ++y)
    for (float x = r.Min.x; x < r.Max.x; ++x)
      if (distance(shot.at(x, y), ground) > distance(best, ground)) best = shot.at(x, y);
  return best;
}

class Buttons : public zelphar_test::KitScreen {
 protected:
  // Draws the widgets of one row and remembers each one's box by its label.
  void row() {
    auto keep = [this](const std::string& name, bool clicked) {
      boxes_[name] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      if (clicked) ++clicks_[name];
      ImGui::SameLine();
    };
    keep("開く…", tool_button("開く…", true));
    keep("RGB", tool_button("RGB", false));
    keep("作業を開く（.tqk）…", tool_button("作業を開く（.tqk）…", false));
    keep("開く", tool_button("開く", false));
    keep("固定", tool_button("固定", true));
    // The same labels again: their own id scope, as a page would give them.
    ImGui::PushID("disabled");
    ImGui::BeginDisabled();
    keep("全体 disabled", tool_button("全体", false));
    keep("上 disabled", tool_button("上", true));
    ImGui::EndDisabled();
    ImGui::PopID();
    keep("全体", tool_button("全体", false));
    ImGui::NewLine();
    ImGui::PushID("second row");
    keep("印を外す", small_tool_button("印を外す", true));
    keep("全て外す", small_tool_button("全て外す", false));
    keep("fit", icon_tip_button("view_fit", "全体", "全体を見る", false));
    keep("lock", icon_tip_button("view_lock", "固定中", "固定を解除", true));
    keep("missing tip", icon_tip_button("no_such_icon", "代わり", "説明", false));
    keep("作成", primary_button("作成"));
    keep("eye", legend_icon_row("eye_on", "表示を切り替え"));
    keep("dot", legend_icon_row("no_such_icon", "表示を切り替え"));
    ImGui::PopID();
    ImGui::NewLine();
    heading_label("分類・レイヤ");
    caption_label("ファイル");
    tag_chip("選んだ点 12 点");
    boxes_["chip"] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  Shot draw(bool dark) {
    theme(dark);
    return settle([this] { row(); });
  }
  ImVec2 centre(const std::string& name) { return boxes_.at(name).GetCenter(); }
  bool tooltip_shown() {
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip != nullptr && tip->Active;
  }

  std::map<std::string, ImRect> boxes_;
  std::map<std::string, int> clicks_;
};

TEST_F(Buttons, ToolButtonBoxesFollowTheirCaptions) {
  draw(true);
  for (const char* name : {"開く…", "RGB", "全体", "作業を開く（.tqk）…"})
    EXPECT_EQ(boxes_[name].GetHeight(), 52) << name;
  EXPECT_EQ(boxes_["開く…"].GetWidth(), 40);
  EXPECT_EQ(boxes_["RGB"].GetWidth(), 40);
  // "作業を開く" at 11 points is wider than 32: the box is the caption plus 8.
  ImFont* font = text_font(kTextSizes.caption);
  const float caption = font->CalcTextSizeA(11, FLT_MAX, 0, "作業を開く").x;
  ASSERT_GT(caption, 32);
  EXPECT_FLOAT_EQ(boxes_["作業を開く（.tqk）…"].GetWidth(), std::max(caption + 8, 40.0f));
  // No icon for "開く": the plain 12-point text button, at least 40 x 24.
  EXPECT_GE(boxes_["開く"].GetWidth(), 40);
  EXPECT_EQ(boxes_["開く"].GetHeight(), 24);
  EXPECT_GE(boxes_["fit"].GetWidth(), 26);
  EXPECT_GE(boxes_["fit"].GetHeight(), 24);
  EXPECT_GE(boxes_["作成"].GetWidth(), 84);
  EXPECT_GE(boxes_["作成"].GetHeight(), 28);
}

TEST_F(Buttons, SelectedButtonsAreFilledWithTheAccentInBothThemes) {
  for (bool dark : {true, false}) {
    const Shot shot = draw(dark);
    const ThemePalette& p = theme_palette(dark);
    const ImRect sel = boxes_["開く…"];
    for (float y : {sel.Min.y + 3, sel.Min.y + 26, sel.Max.y - 3}) {
      EXPECT_EQ(shot.at(sel.Min.x + 2, y), kAccent) << dark;
      EXPECT_EQ(shot.at(sel.Max.x - 3, y), kAccent) << dark;
    }
    // Plain form selected ("固定" has an icon, so it is the large form too), small and
    // primary buttons, and a selected button in a disabled scope.
    for (const char* name : {"固定", "印を外す", "lock", "作成"}) {
      EXPECT_EQ(shot.at(boxes_[name].Min.x + 2, boxes_[name].GetCenter().y), kAccent) << name << " " << dark;
    }
    // Faded by the disabled scope, still the accent's hue.
    const Pixel faded = shot.at(boxes_["上 disabled"].Min.x + 2, boxes_["上 disabled"].GetCenter().y);
    EXPECT_NE(faded, kAccent);
    EXPECT_LT(distance(faded, kAccent), distance(pixel_of(p.panel_fill), kAccent));
    // At rest an unselected large button draws nothing around its icon.
    EXPECT_EQ(shot.at(boxes_["RGB"].Min.x + 2, boxes_["RGB"].Min.y + 26), pixel_of(p.panel_fill)) << dark;
    // A standard button at rest shows the weak fill.
    EXPECT_EQ(shot.at(boxes_["開く"].Min.x + 3, boxes_["開く"].GetCenter().y),
              pixel_of(p.inactive_weak_fill));
    // Frameless row toggle.
    EXPECT_EQ(shot.at(boxes_["eye"].Min.x + 1, boxes_["eye"].Min.y + 1), pixel_of(p.panel_fill));
    // The chip's fill and the small texts' colours.
    EXPECT_EQ(shot.at(boxes_["chip"].Min.x + 3, boxes_["chip"].GetCenter().y), pixel_of(p.chip_fill));
  }
}

TEST_F(Buttons, DisabledIconsAreFadedTowardsThePanel) {
  for (bool dark : {true, false}) {
    const Shot shot = draw(dark);
    const Pixel panel = pixel_of(theme_palette(dark).panel_fill);
    auto icon_area = [&](const std::string& name) {
      const ImRect b = boxes_[name];
      const float cx = b.GetCenter().x;
      return ImRect(ImVec2(cx - 13, b.Min.y + 6), ImVec2(cx + 13, b.Min.y + 32));
    };
    const Pixel on = farthest_from(shot, icon_area("全体"), panel);
    const Pixel off = farthest_from(shot, icon_area("全体 disabled"), panel);
    EXPECT_GT(distance(on, panel), 150) << dark;
    EXPECT_LT(distance(off, panel), distance(on, panel) * 0.6) << dark;
  }
}

// How far `p` lies from `ground` towards `ink`, when it is a blend of the two; -1 when
// its channels disagree (another colour).
double blend_of(const Pixel& p, const Pixel& ground, const Pixel& ink) {
  const double t[3] = {double(p.r - ground.r) / (ink.r - ground.r),
                       double(p.g - ground.g) / (ink.g - ground.g),
                       double(p.b - ground.b) / (ink.b - ground.b)};
  if (std::abs(t[0] - t[1]) > 0.05 || std::abs(t[0] - t[2]) > 0.05) return -1;
  return t[0];
}

TEST_F(Buttons, CaptionsAndSmallTextsAreDrawnInTheirThemeColours) {
  for (bool dark : {true, false}) {
    const Shot shot = draw(dark);
    const ThemePalette& p = theme_palette(dark);
    const Pixel panel = pixel_of(p.panel_fill);
    auto strongest = [&](const ImRect& r) { return farthest_from(shot, r, panel); };
    auto caption_area = [&](const std::string& name) {
      const ImRect b = boxes_[name];
      return ImRect(ImVec2(b.Min.x, b.Max.y - 18), b.Max);
    };
    // The caption "RGB" in the normal text colour, the selected "開く" in white, the
    // disabled one dimmed to a colour that is no longer the text's.
    EXPECT_GT(blend_of(strongest(caption_area("RGB")), panel, pixel_of(p.text)), 0.6) << dark;
    EXPECT_GT(blend_of(farthest_from(shot, caption_area("開く…"), kAccent), kAccent, Pixel{255, 255, 255}),
              0.6)
        << dark;
    const Pixel dimmed = strongest(caption_area("全体 disabled"));
    EXPECT_LT(distance(dimmed, panel), distance(strongest(caption_area("RGB")), panel) * 0.7) << dimmed;
    // The text inside the chip in the chip's text colour.
    const ImRect chip = boxes_["chip"];
    const ImRect inside(ImVec2(chip.Min.x + 7, chip.Min.y + 3), ImVec2(chip.Max.x - 7, chip.Max.y - 3));
    EXPECT_GT(blend_of(farthest_from(shot, inside, pixel_of(p.chip_fill)), pixel_of(p.chip_fill),
                       pixel_of(p.chip_text)),
              0.6)
        << dark;
  }
}

TEST_F(Buttons, ClicksThroughTheMouseReachOnlyEnabledButtons) {
  draw(true);
  const std::pair<const char*, bool> cases[] = {
      {"開く…", true},        {"RGB", true},      {"開く", true}, {"全体", true}, {"全体 disabled", false},
      {"上 disabled", false}, {"印を外す", true}, {"fit", true},  {"作成", true}, {"eye", true},
  };
  for (const auto& [name, reacts] : cases) {
    clicks_.clear();
    click(centre(name), [this] {
      row();
      return false;
    });
    EXPECT_EQ(clicks_[name], reacts ? 1 : 0) << name;
    // No other widget saw the click.
    int others = 0;
    for (const auto& [other, n] : clicks_) others += other == name ? 0 : n;
    EXPECT_EQ(others, 0) << name;
  }
}

TEST_F(Buttons, HoverTextsAppearWhereTheCaptionIsShortOrTheWidgetAsksForOne) {
  draw(true);
  const std::pair<const char*, bool> cases[] = {
      {"開く…", true}, {"作業を開く（.tqk）…", true}, {"RGB", false}, {"開く", false},
      {"fit", true},   {"missing tip", true},         {"eye", true},  {"全体 disabled", false},
  };
  for (const auto& [name, shown] : cases) {
    mouse_ = centre(name);
    settle([this] { row(); }, 3);
    EXPECT_EQ(tooltip_shown(), shown) << name;
  }
  mouse_ = centre("開く…");
  settle([this] { row(); }, 2);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  mouse_ = centre("fit");
  settle([this] { row(); }, 2);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

}  // namespace
}  // namespace zelphar
