// The window's panels as the user meets them: every page drawn in both themes, and the
// buttons of the tab bar, the File, View and Settings pages, the status bar and the view
// buttons clicked through ImGui's mouse input.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_window.h"
#include "commands/flight_route_import.h"
#include "commands/open_events.h"
#include "shell/messages.h"

namespace zelphar {
namespace {

using zelphar_test::AppWindow;
using zelphar_test::Pixel;
using zelphar_test::Shot;

// Clicks through the running window and then checks three things: the application state, the small
// settings files in the test's home folder, and the pixels of a screenshot. WindowPages turns a
// visible label into a screen position: it scans a line across an ImGui window, which gives a map
// from item id to position, and looks up the id built from window, group and label. The tests pass
// that position to click and read the state afterwards. A map holds only what was on screen when
// it was scanned, so after a click that changes a label the tests scan again before using the new
// one.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowPages : public AppWindow {
 protected:
  // The scan runs along the bar's middle height, 2 in from each end. A label that is not found
  // fails the test but does not stop it: the returned point (-100, -100) lies outside the window,
  // so the click that follows hits nothing.
  ImVec2 tab_label(const char* label) {
    ImGuiWindow* bar = window_named("##top_panel");
    const float y = bar->Pos.y + bar->Size.y / 2;
    const auto found = scan(ImVec2(bar->Pos.x + 2, y), ImVec2(bar->Pos.x + bar->Size.x - 2, y));
    const auto it = found.find(id_of(bar, {}, label));
    EXPECT_NE(it, found.end()) << label;
    return it == found.end() ? ImVec2(-100, -100) : it->second;
  }

  void choose_tab(const char* label) {
    click(tab_label(label));
    settle();
  }

  // The items of the current page's row of groups, by group title and label.
  std::map<ImGuiID, ImVec2> page_items() {
    ImGuiWindow* groups = window_named("##tool_groups");
    const float y = groups->Pos.y + 3 + 11 + 4 + 26;
    return scan(ImVec2(groups->Pos.x + 1, y), ImVec2(groups->Pos.x + groups->Size.x - 1, y), 4);
  }

  // The group title goes into the id, so the same label in two groups gives two different ids, and
  // a label looked up under the wrong group counts as missing.
  ImVec2 page_item(const std::map<ImGuiID, ImVec2>& items, const char* group, const char* label) {
    const auto it = items.find(id_of(window_named("##tool_groups"), {group}, label));
    EXPECT_NE(it, items.end()) << group << " / " << label;
    return it == items.end() ? ImVec2(-100, -100) : it->second;
  }

  // Scans downwards at half the window's width, for windows whose items are stacked: the popup
  // menu and the view buttons.
  std::map<ImGuiID, ImVec2> column_items(const char* window) {
    ImGuiWindow* w = window_named(window);
    const float x = w->Pos.x + w->Size.x / 2;
    return scan(ImVec2(x, w->Pos.y + 1), ImVec2(x, w->Pos.y + w->Size.y - 1), 3);
  }

  // The horizontal counterpart of column_items, for the tab bar and the status bar, where the
  // items stand side by side at mid height.
  std::map<ImGuiID, ImVec2> bar_items(const char* window) {
    ImGuiWindow* w = window_named(window);
    const float y = w->Pos.y + w->Size.y / 2;
    return scan(ImVec2(w->Pos.x + 1, y), ImVec2(w->Pos.x + w->Size.x - 1, y), 4);
  }

  // Ids are built from the window too, so the map must have been scanned from the same window that
  // is named here.
  ImVec2 item(const std::map<ImGuiID, ImVec2>& items, const char* window, const char* label) {
    const auto it = items.find(id_of(window_named(window), {}, label));
    EXPECT_NE(it, items.end()) << window << " / " << label;
    return it == items.end() ? ImVec2(-100, -100) : it->second;
  }
};

// The order must follow ToolTab, because the page test casts the index to that enum. For example
// 三角網 stands at index 6 and has to be ToolTab::Tin.
constexpr const char* kTabs[] = {"ファイル", "表示",   "クリッピング", "フィルタ",
                                 "計測",     "点密度", "三角網",       "設定"};

TEST_F(WindowPages, EveryPageIsDrawnInBothThemesOnThePanelFill) {
  for (const bool dark : {false, true}) {
    // The switch is clicked only when the theme differs, because its label names the theme it
    // leads to: 暗くする can be found only while the window is light.
    if (state().view.dark_theme != dark) {
      click(item(bar_items("##top_panel"), "##top_panel", dark ? "暗くする" : "明るくする"));
      ASSERT_EQ(state().view.dark_theme, dark);
    }
    const Pixel fill = dark ? Pixel{45, 47, 51} : Pixel{242, 244, 247};
    // Scanned once per theme, after the switch has changed its own label; the tab positions then
    // serve all eight clicks.
    const auto labels = bar_items("##top_panel");
    for (size_t t = 0; t < std::size(kTabs); ++t) {
      click(item(labels, "##top_panel", kTabs[t]));
      EXPECT_EQ(state().tabs.current, static_cast<ToolTab>(t));
      const Shot shot = settle();
      // The index is part of the picture's name, from window_light_0 to window_dark_7, so no page
      // overwrites another.
      save_shot(shot, std::string("window_") + (dark ? "dark_" : "light_") + std::to_string(t));
      // The tab bar's empty middle and the status bar's left margin show the panel fill.
      EXPECT_EQ(shot.at(700, 4), fill) << kTabs[t];
      EXPECT_EQ(shot.at(3, kHeight - 4), fill) << kTabs[t];
    }
  }
}

TEST_F(WindowPages, ASelectedToolButtonIsTheAccentFiftyTwoPointsHigh) {
  choose_tab("表示");
  click(page_item(page_items(), "色", "標高"));
  ASSERT_EQ(state().view.colour_mode, ColourMode::Height);
  // Only the horizontal position is used below; the loop goes through every row of the panel
  // itself.
  const ImVec2 at = page_item(page_items(), "色", "標高");
  const Shot shot = settle();
  // Down the button's column inside the tool panel: the inner rows are the accent, the
  // two edge rows its anti-aliased blend with the panel.
  ImGuiWindow* panel = window_named("##tool_groups");
  int inner = 0, covered = 0;
  for (int y = static_cast<int>(panel->Pos.y); y < static_cast<int>(panel->Pos.y + panel->Size.y); ++y) {
    // The column has to lie inside the button but clear of its label and of the group title. A
    // glyph pixel within the button would lower inner, and one outside it would raise covered.
    const Pixel p = shot.at(static_cast<int>(at.x) - 15, y);
    inner += p == Pixel{50, 105, 160};
    // Counts whatever is not the light panel fill, so this relies on the light theme being on. The
    // 50 accent rows plus the 2 blended edge rows give the expected 52.
    covered += !(p == Pixel{242, 244, 247});
  }
  EXPECT_EQ(inner, 50);
  EXPECT_EQ(covered, 52);
}

TEST_F(WindowPages, DarkLightDarkGivesTheSameStyle) {
  // The bar is scanned on each call, since every toggle replaces the label that the next one has
  // to find.
  auto toggle = [&] {
    const char* label = state().view.dark_theme ? "明るくする" : "暗くする";
    click(item(bar_items("##top_panel"), "##top_panel", label));
  };
  // Brings the window to dark whichever theme it started in, so that both snapshots are taken in
  // the same theme.
  if (!state().view.dark_theme) toggle();
  ASSERT_TRUE(state().view.dark_theme);
  // GetStyle returns a reference to the live style, so a copy is taken; a reference would end up
  // comparing the final style with itself.
  const ImGuiStyle first = ImGui::GetStyle();
  toggle();
  EXPECT_FALSE(state().view.dark_theme);
  EXPECT_EQ(read_text(home_.path() + "/.zelphar_theme"), "light");
  toggle();
  const ImGuiStyle again = ImGui::GetStyle();
  // The colour table is compared byte for byte. The sizes after it would show a scale factor
  // applied afresh at each switch, which a colour check cannot see.
  EXPECT_EQ(std::memcmp(first.Colors, again.Colors, sizeof first.Colors), 0);
  EXPECT_EQ(first.ItemSpacing.x, again.ItemSpacing.x);
  EXPECT_EQ(first.FramePadding.y, again.FramePadding.y);
  EXPECT_EQ(first.WindowRounding, again.WindowRounding);
  EXPECT_EQ(first.DisabledAlpha, again.DisabledAlpha);
  EXPECT_EQ(read_text(home_.path() + "/.zelphar_theme"), "dark");
}

TEST_F(WindowPages, TabBarLabelsAndHelp) {
  choose_tab("三角網");
  EXPECT_EQ(state().tabs.current, ToolTab::Tin);
  // A second click on the tab already chosen must keep it, not close the page or move on.
  choose_tab("三角網");
  EXPECT_EQ(state().tabs.current, ToolTab::Tin);
  state().messages.pending_message = "別のお知らせ";
  click(item(bar_items("##top_panel"), "##top_panel", "ヘルプ"));
  // The help replaces the message that was already waiting, and it goes to the message window, not
  // to the status bar.
  EXPECT_EQ(state().messages.pending_message, std::string(kMouseHelpText));
  EXPECT_TRUE(state().messages.status_text.empty());
}

TEST_F(WindowPages, ViewPageButtonsSetTheDirectionLockAndColours) {
  choose_tab("表示");
  const auto items = page_items();
  // Angles are in degrees and are compared exactly, so the literals must equal the ones the
  // buttons set. 35.264 is the isometric elevation, atan(1/√2); 上 stops at 89.9, just short of
  // vertical.
  const struct {
    const char* label;
    double yaw, pitch;
  } directions[] = {{"正面", 0, 0}, {"背面", 180, 0},     {"左", 270, 0},
                    {"右", 90, 0},  {"斜め", 45, 35.264}, {"上", 0, 89.9}};
  state().view.camera.ortho = 1;
  // Target and distance are recorded before the clicks to show that a direction button turns the
  // camera without moving or zooming it.
  const Vec3d target = state().view.camera.target;
  const double distance = state().view.camera.distance;
  for (const auto& d : directions) {
    click(page_item(items, "見る向き", d.label));
    EXPECT_EQ(state().view.camera.yaw, d.yaw) << d.label;
    EXPECT_EQ(state().view.camera.pitch, d.pitch) << d.label;
  }
  EXPECT_EQ(state().view.camera.ortho, 1);
  EXPECT_EQ(state().view.camera.distance, distance);
  EXPECT_EQ(state().view.camera.target.x, target.x);

  // A saved view is planted so that there is something for the lock click to clear.
  state().view.saved_view = state().view.camera;
  click(page_item(items, "見る向き", "固定"));
  EXPECT_TRUE(state().view.view_locked);
  EXPECT_FALSE(state().view.saved_view);
  settle();
  // Locked: the directions do nothing, the lock button is now 固定中.
  state().view.camera.yaw = 10;
  // The yaw of 10 is one that no direction button sets, so any reaction to this click would show.
  // The page is scanned again because the lock button's new label gives it a new id.
  click(page_item(page_items(), "見る向き", "正面"));
  EXPECT_EQ(state().view.camera.yaw, 10);
  click(page_item(page_items(), "見る向き", "固定中"));
  EXPECT_FALSE(state().view.view_locked);

  // The map from before the lock fits again, since unlocking brought back the labels it was
  // scanned with.
  click(page_item(items, "色", "分類色"));
  EXPECT_EQ(state().view.colour_mode, ColourMode::Classes);
  click(page_item(items, "色", "RGB"));  // no cloud with colours: disabled
  EXPECT_EQ(state().view.colour_mode, ColourMode::Classes);
  click(page_item(items, "色", "標高"));
  EXPECT_EQ(state().view.colour_mode, ColourMode::Height);
  // Nothing of this page writes the speed file unless a speed changes.
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/.zelphar_zoom"));
}

TEST_F(WindowPages, FilePageWithoutACloudOffersOnlyWhatNeedsNone) {
  choose_tab("ファイル");
  const auto items = page_items();
  click(page_item(items, "ファイル", "開く…"));  // the fake dialog is cancelled
  EXPECT_FALSE(state().messages.pending_message);
  EXPECT_FALSE(state().dialog);
  // Every other button is disabled: a click changes nothing and asks no dialog.
  answer_dialog("/nowhere/chosen.las\n");
  // An answer is waiting for the dialog, so a button that wrongly opened one would receive a path
  // and leave a message, a dialog or a job behind.
  for (const char* label : {"インポート…", "分類別にエクスポート…", "名前を付けて保存…",
                            "作業を保存（.tqk）…", "上書き保存（.tqk）", "GeoTIFF…"}) {
    click(page_item(items, "ファイル", label));
    EXPECT_FALSE(state().messages.pending_message) << label;
    EXPECT_FALSE(state().dialog) << label;
    EXPECT_FALSE(state().jobs.busy()) << label;
    EXPECT_TRUE(state().messages.status_text.empty()) << label;
  }
  // A work file brings its own cloud: opening one needs none open.
  answer_dialog("/nowhere/chosen.tqk\n");
  click(page_item(items, "ファイル", "作業を開く（.tqk）…"));
  // Only the start of the text is compared, as the reason that follows it depends on why the file
  // could not be read.
  EXPECT_TRUE(state().messages.pending_message.value_or("").starts_with("作業を開けませんでした: "));
  state().messages.pending_message.reset();
  // The button stays live while a job runs: the command itself says why it waits.
  state().jobs.save.emplace();
  answer_dialog("/nowhere/chosen.tqk\n");
  click(page_item(items, "ファイル", "作業を開く（.tqk）…"));
  EXPECT_EQ(state().messages.pending_message.value_or(""), kJobsBusyText);
  // The slot was filled by hand just to look busy, so it is emptied by hand before the route click
  // below.
  state().jobs.save.reset();
  state().messages.pending_message.reset();
  // A route is asked for without a cloud; laying it over one says that one is needed.
  state().messages.pending_message.reset();
  answer_dialog("/nowhere/route.kml\n");
  click(page_item(items, "ファイル", "飛行ルート（KML）…"));
  EXPECT_EQ(state().messages.pending_message.value_or(""), kRouteNeedsCloudText);
  state().messages.pending_message.reset();
  // Borvane's window needs no cloud: an archive it downloaded brings one.
  click(page_item(items, "ファイル", "Borvane連携…"));
  EXPECT_TRUE(state().overlays.borvane.open);
}

TEST_F(WindowPages, SettingsPageWritesItsFiles) {
  choose_tab("設定");
  auto items = page_items();
  answer_dialog(home_.path() + "\n");
  click(page_item(items, "一時ファイルの置き場", "変更…"));
  // The dialog's answer ends in a newline, but the stored path must not.
  EXPECT_EQ(read_text(home_.path() + "/.zelphar_tmp"), home_.path());
  EXPECT_NE(state().messages.status_text.find("一時ファイルの置き場を変えました: " + home_.path()),
            std::string::npos);
  // Cleared so that the empty status text checked below shows that going back to the standard
  // place reports nothing.
  state().messages.status_text.clear();
  state().messages.pending_message.reset();  // the message window would cover the page
  click(page_item(items, "一時ファイルの置き場", "標準に戻す"));
  // The standard place is expressed by having no file, not by writing the default path into it.
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/.zelphar_tmp"));
  EXPECT_TRUE(state().messages.status_text.empty());

  click(page_item(items, "分類", "分類設定ファイルを使わない"));
  EXPECT_TRUE(state().session.class_settings_off);
  EXPECT_EQ(read_text(home_.path() + "/.zelphar_nolayers"), "1");
  click(page_item(items, "分類", "分類設定ファイルを使わない"));
  EXPECT_FALSE(state().session.class_settings_off);
  // This switch is kept the same way: the file holds 1 while it is on and is removed when it is
  // off.
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/.zelphar_nolayers"));

  state().messages.pending_message.reset();
  items = page_items();
  click(page_item(items, "画面の表示", "右欄（データ・点情報）"));
  EXPECT_FALSE(state().view.right_column_visible);
  // Only the last of the three figures falls to 0, in step with the right column being hidden.
  EXPECT_EQ(read_text(home_.path() + "/.zelphar_view"), "1 1 0");
  EXPECT_FALSE(state().messages.pending_message);
}

TEST_F(WindowPages, StatusBarSwitchesProjectionAndPointSize) {
  // These labels contain the current value, so the lookups below hold only while the program
  // starts in perspective with points of 1.5 px.
  const auto items = bar_items("##status_bar");
  click(item(items, "##status_bar", "3D 透視投影"));
  EXPECT_EQ(state().view.camera.ortho, 1);
  click(item(items, "##status_bar", "点サイズ 1.5 px"));
  ImGuiWindow* menu = nullptr;
  // The menu is recognised by its popup flag instead of by a fixed name. If several popups were
  // active, the last one in the list would be taken.
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) menu = w;
  ASSERT_NE(menu, nullptr);
  const std::string menu_name = menu->Name;
  const auto entries = column_items(menu_name.c_str());
  EXPECT_EQ(entries.size(), 10u);
  click(item(entries, menu_name.c_str(), "5.0 px"));
  // The state keeps a level number, 4 for 5.0 px, and not the size itself.
  EXPECT_EQ(state().view.point_size_level, 4u);
}

TEST_F(WindowPages, ViewButtonsFitKeepingTheProjectionAndLock) {
  const auto items = column_items("view_strip");
  state().view.camera.ortho = 1;
  click(item(items, "view_strip", "全体"));
  const CloudBox& box = state().view.cloud_box;
  EXPECT_EQ(state().view.camera.ortho, 1);
  // The fit aims at the middle of the cloud's box: a box from 10 to 30 would give 20.
  EXPECT_DOUBLE_EQ(state().view.camera.target.x, (box.min.x + box.max.x) / 2);
  // The exact distance is left open, but an infinity or NaN coming out of the fit fails here.
  EXPECT_TRUE(std::isfinite(state().view.camera.distance));
  click(item(items, "view_strip", "斜め"));
  EXPECT_EQ(state().view.camera.yaw, 45);
  click(item(items, "view_strip", "上"));
  EXPECT_EQ(state().view.camera.pitch, 89.9);
  click(item(items, "view_strip", "固定"));
  EXPECT_TRUE(state().view.view_locked);
  // 斜め would set 45, so a yaw still at 10 proves that the click was ignored.
  state().view.camera.yaw = 10;
  click(item(column_items("view_strip"), "view_strip", "斜め"));  // disabled while locked
  EXPECT_EQ(state().view.camera.yaw, 10);
}

}  // namespace
}  // namespace zelphar
