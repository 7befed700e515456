/*
 * Lays out toolbar groups: GroupRow puts items side by side, and the begin and end functions wrap
 * them with a title above and a vertical line to the right. The title's space is reserved first
 * but its text is drawn last, because the width that centres it is known only after the contents.
 * Begin and end have to be called as a pair, with the same title and the GroupStart handed over.
 */
#include "panels/titled_group.h"

#include <algorithm>
#include <cmath>

#include "panels/kit/text_styles.h"
#include "panels/kit/theme.h"

namespace zelphar {
namespace {

constexpr float kTitleGap = 3;
constexpr float kLineGap = 3, kAfterLineGap = 1;

}  // namespace

// Takes the cursor as the row's top, so it has to be built where the row starts. A positive height
// is reserved with a zero-width dummy, which keeps the row that high even when its items are
// small.
GroupRow::GroupRow(float min_height) {
  top_ = ImGui::GetCursorPosY();
  if (min_height <= 0) return;
  ImGui::Dummy(ImVec2(0, min_height));
  height_ = min_height;
  reserved_ = true;
}

// Call before each item. In a row 44 high an item of 20 moves down floor(24 / 2) = 12; one taller
// than the row stays at the top, since the difference is cut to 0.
void GroupRow::next(float item_height) {
  if (reserved_) {
    ImGui::SameLine(0, 0);
    reserved_ = false;
  } else if (!first_) {
    ImGui::SameLine();
  }
  first_ = false;
  // A tool button (no height given) fills the row; smaller items are centred.
  if (height_ > 0)
    ImGui::SetCursorPosY(top_ + std::floor(std::max(height_ - item_height, 0.0f) / 2) * (item_height > 0));
}

GroupStart begin_titled_group(const char* title) {
  ImGui::PushID(title);
  ImGui::BeginGroup();
  GroupStart start;
  start.top = ImGui::GetCursorScreenPos();
  {
    const ScopedTextSize size(kTextSizes.caption);
    // Whole points, so the buttons below sit on whole pixels and their edges stay sharp.
    const ImVec2 text = ImGui::CalcTextSize(title);
    start.title_size = ImVec2(std::ceil(text.x), std::ceil(text.y));
  }
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, kTitleGap));
  // Also keeps the group at least as wide as its title.
  ImGui::Dummy(start.title_size);
  return start;
}

void end_titled_group(const char* title, const GroupStart& start) {
  ImGui::EndGroup();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const ThemePalette& p = current_palette();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Contents from 100 to 300 and a title 60 wide put the text at 200 - 30 = 170.
  const float centre = (min.x + max.x) / 2;
  draw->AddText(text_font(kTextSizes.caption), kTextSizes.caption,
                ImVec2(centre - start.title_size.x / 2, start.top.y + kTitleGap),
                ImGui::GetColorU32(to_vec4(p.caption)), title);

  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SameLine(0, spacing + kLineGap);
  const ImVec2 line = ImGui::GetCursorScreenPos();
  // The draw list takes no layout space, so this dummy reserves the line's column.
  ImGui::Dummy(ImVec2(1, kGroupLineHeight));
  draw->AddLine(ImVec2(line.x + 0.5f, line.y), ImVec2(line.x + 0.5f, line.y + kGroupLineHeight),
                ImGui::GetColorU32(to_vec4(p.noninteractive_stroke)), 1);
  ImGui::SameLine(0, kAfterLineGap);
  // An empty item makes the outer group include the gap after the line.
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace zelphar
