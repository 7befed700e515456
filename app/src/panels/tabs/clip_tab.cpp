// クリッピング: its groups stand; the range and selection tools arrive with their commands.

#include <imgui.h>

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

constexpr float kValueWidth = 80;

// Shown with the page's values, not editable until the range tools arrive.
void range_settings(const ClipTab& t) {
  ImGui::BeginDisabled();
  GroupRow side;
  side.next();
  ImGui::RadioButton("内側", t.range_keep_inside);
  side.next();
  ImGui::RadioButton("外側", !t.range_keep_inside);
  side.next();
  ImGui::TextUnformatted("断面の幅");
  double width = t.section_width;
  ImGui::SetNextItemWidth(kValueWidth);
  ImGui::DragScalar("##section_width", ImGuiDataType_Double, &width, 0.1f, nullptr, nullptr, "%.2f m");
  ImGui::EndDisabled();
}

void height_band(const ClipTab& t) {
  ImGui::BeginDisabled();
  const struct {
    const char* label;
    bool on;
    double value;
  } bounds[] = {{"下限", t.range_lower_on, t.range_lower}, {"上限", t.range_upper_on, t.range_upper}};
  for (const auto& b : bounds) {
    GroupRow row;
    bool on = b.on;
    double value = b.value;
    row.next();
    ImGui::Checkbox(b.label, &on);
    row.next();
    ImGui::SetNextItemWidth(kValueWidth);
    ImGui::PushID(b.label);
    ImGui::DragScalar("##bound", ImGuiDataType_Double, &value, 0.1f, nullptr, nullptr, "%.2f m");
    ImGui::PopID();
  }
  ImGui::EndDisabled();
}

}  // namespace

void ClipTab::draw(TabFrame&) {
  GroupRow groups;
  groups.next();
  titled_group("範囲を決める", [] { later_buttons({{"四角"}, {"円"}, {"多角形"}, {"断面"}}); });
  groups.next();
  titled_group("範囲の設定", [&] { range_settings(*this); });
  groups.next();
  titled_group("高さの範囲", [&] { height_band(*this); });
  groups.next();
  titled_group("操作", [] { later_buttons({{"描き直す"}, {"範囲を消す"}, {"分類を変える"}}); });
  groups.next();
  titled_group("点を選ぶ（3D）", [] {
    later_buttons(
        {{"四角"}, {"円"}, {"多角形"}, {"手書き"}, {"全て外す", "選んだ点（マゼンタ色）をすべて外します"}});
  });
}

}  // namespace zelphar
