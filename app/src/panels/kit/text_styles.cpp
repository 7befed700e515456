/*
 * Picks and scales atlas fonts so that text comes out at an exact point size, and draws the small
 * themed labels. text_font chooses the nearest font; set_body_text_size makes it the default,
 * while ScopedTextSize applies it to the current window until destroyed. All of it works on the
 * current GUI context.
 */
#include "panels/kit/text_styles.h"

#include <imgui_internal.h>

#include <cmath>

#include "panels/kit/theme.h"

namespace zelphar {
namespace {

constexpr float kHeadingSpace = 6;
const ImVec2 kChipMargin{7, 3};

void coloured_label(Rgb colour, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

}  // namespace

ImFont* text_font(float points) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* fallback = ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault : ImGui::GetFont();
  // The atlas keeps its own copy of each font's data: the same file is known by its size
  // and face number.
  int family_bytes = -1, family_face = -1;
  // Merged entries are skipped here and below: they only add glyphs to another entry's font.
  for (const ImFontConfig& c : atlas->ConfigData)
    if (c.DstFont == fallback && !c.MergeMode) {
      family_bytes = c.FontDataSize;
      family_face = c.FontNo;
    }
  ImFont* best = fallback;
  float best_gap = INFINITY;
  for (const ImFontConfig& c : atlas->ConfigData) {
    if (c.FontDataSize != family_bytes || c.FontNo != family_face || c.MergeMode) continue;
    const float gap = std::fabs(c.SizePixels - points);
    // The strict comparison keeps the earlier font on a tie; with no match at all, fallback is
    // returned.
    if (gap < best_gap) {
      best_gap = gap;
      best = c.DstFont;
    }
  }
  return best;
}

void set_body_text_size(float points) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.Fonts->ConfigData.empty()) return;  // the built-in font comes at the atlas build
  ImFont* body = text_font(points);
  // A font of size 13 asked to draw at 12 gets a scale of 12 / 13.
  for (const ImFontConfig& c : io.Fonts->ConfigData)
    if (c.DstFont == body && c.SizePixels > 0) body->Scale = points / c.SizePixels;
  io.FontDefault = body;
}

ScopedTextSize::ScopedTextSize(float points) {
  ImFont* font = text_font(points);
  pushed_font_ = font != ImGui::GetFont();
  // Pushed before measuring, since GetFontSize below must report the new font.
  if (pushed_font_) ImGui::PushFont(font);
  saved_scale_ = ImGui::GetCurrentWindow()->FontWindowScale;
  // GetFontSize already includes the window scale, and multiplying by saved_scale_ cancels it:
  // scale 0.5 on a 13-point font measures 6.5, and 0.5 * 11 / 6.5 gives 11 / 13.
  ImGui::SetWindowFontScale(saved_scale_ * points / ImGui::GetFontSize());
}

ScopedTextSize::~ScopedTextSize() {
  // The scale belongs to the window, so this must run in the window the constructor ran in.
  ImGui::SetWindowFontScale(saved_scale_);
  if (pushed_font_) ImGui::PopFont();
}

void caption_label(const char* text) {
  const ScopedTextSize size(kTextSizes.caption);
  coloured_label(current_palette().caption, text);
}

void heading_label(const char* text) {
  ImGui::Dummy(ImVec2(0, kHeadingSpace));
  {
    const ScopedTextSize size(kTextSizes.panel_heading);
    coloured_label(current_palette().heading, text);
  }
  ImGui::Separator();
}

void tag_chip(const char* text) {
  const ThemePalette& p = current_palette();
  const ScopedTextSize size(kTextSizes.chip);
  const ImVec2 text_size = ImGui::CalcTextSize(text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 end(at.x + text_size.x + 2 * kChipMargin.x, at.y + text_size.y + 2 * kChipMargin.y);
  // Drawing through the draw list does not advance the layout, so Dummy reserves the space; text
  // of 40 x 11 makes a chip of 54 x 17.
  ImGui::Dummy(ImVec2(end.x - at.x, end.y - at.y));
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, end, ImGui::GetColorU32(to_vec4(p.chip_fill)), kCornerRadius);
  draw->AddRect(at, end, ImGui::GetColorU32(to_vec4(p.chip_stroke)), kCornerRadius, 0, 1);
  draw->AddText(ImVec2(at.x + kChipMargin.x, at.y + kChipMargin.y), ImGui::GetColorU32(to_vec4(p.chip_text)),
                text);
}

void warning_label(const char* text) {
  coloured_label(current_palette().warning, text);
}

}  // namespace zelphar
