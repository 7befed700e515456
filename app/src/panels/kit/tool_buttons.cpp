/*
 * Draws the panel buttons in two forms: an image form painted by hand into the window's draw list,
 * and a text form made from ImGui::Button. A public function asks for the icon texture first and
 * takes the text form when there is none; primary_button has the text form alone. The image form
 * measures its content, reserves a box with place_box, paints by the hovered and held results and
 * returns the click. The tooltip and hand cursor helpers ask about the last item submitted, so
 * they must run after the button and before another widget.
 */
#include "panels/kit/tool_buttons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string_view>

#include "panels/kit/icon_cache.h"
#include "panels/kit/icon_labels.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/theme.h"

namespace zelphar {
namespace {

// Distances inside the tool box: the icon centre is counted down from the top edge, the caption
// margin is the total for both sides, and the caption bottom is counted up from the bottom edge.
// With these values the icon covers 6 to 32 and the caption ends at 48 of 52.
constexpr float kToolBoxHeight = 52, kToolBoxMinWidth = 40, kToolCaptionMargin = 8;
constexpr float kToolIconSide = 26, kToolIconCentreY = 19, kToolCaptionBottom = 4;
constexpr float kSmallIconSide = 14, kTipIconSide = 18, kLegendIconSide = 16;
const ImVec2 kPlainMinSize{40, 24}, kTipMinSize{26, 24}, kPrimaryMinSize{84, 28}, kNoMinSize{0, 0};
constexpr float kPlainRadius = 4, kTipRadius = 5;
constexpr float kDisabledCaptionFactor = 0.45f;
// Icon tints inside a disabled scope (straight alpha): white at 40 % on the dark theme,
// grey 150 at alpha 179 on the light one.
const ImVec4 kDisabledIconDark{1, 1, 1, 102 / 255.0f};
const ImVec4 kDisabledIconLight{150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 179 / 255.0f};
const ImVec4 kWhite{1, 1, 1, 1};
const ImVec4 kTransparent{0, 0, 0, 0};

bool scope_enabled() {
  return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
}

// A colour of the kit's own drawing, faded like the GUI's own inside a disabled scope.
ImU32 drawn(ImVec4 c) {
  // GetColorU32 multiplies the alpha by the style's Alpha, which BeginDisabled lowers. Draw-list
  // calls do not do this themselves, so a colour passed to them directly would stay at full
  // strength in a disabled scope.
  return ImGui::GetColorU32(c);
}

// Scales all four channels, alpha included, in steps of 0 to 255: a channel of 200 becomes 90, and
// 255 becomes 115 (114.75 rounded). The result still goes through drawn, which lowers the alpha
// again.
ImVec4 disabled_caption(ImVec4 c) {
  auto scale = [](float v) {
    return std::clamp(std::round(v * 255 * kDisabledCaptionFactor), 0.0f, 255.0f) / 255;
  };
  return ImVec4(scale(c.x), scale(c.y), scale(c.z), scale(c.w));
}

std::optional<ImTextureID> icon_for_label(const char* label) {
  const std::optional<std::string_view> icon = tool_icon_for_label(label);
  if (!icon) return std::nullopt;
  return load_icon_texture(ImGui::GetCurrentContext(), *icon);
}

void hand_when_hovered() {
  if (scope_enabled() && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// AllowWhenDisabled keeps the tooltip on greyed-out buttons. The text goes through %s so that a
// percent sign in a label is not read as a format.
void hover_text(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The corner radius of a standard button, and for an accent button the accent fill and
// stroke in every state (with white text when asked).
class ScopedButtonLook {
 public:
  // Counts each push so that the destructor pops exactly as many, whichever branches ran. Without
  // accent, only the radius is pushed and the theme's colours stay in effect.
  ScopedButtonLook(float radius, bool accent, bool white_text) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, radius);
    ++vars_;
    if (!accent) return;
    for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_Border}) {
      ImGui::PushStyleColor(c, to_vec4(kSelectionAccent));
      ++colours_;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ++vars_;
    if (white_text) {
      ImGui::PushStyleColor(ImGuiCol_Text, kWhite);
      ++colours_;
    }
  }
  ~ScopedButtonLook() {
    ImGui::PopStyleColor(colours_);
    ImGui::PopStyleVar(vars_);
  }
  // A copy would pop the same style entries a second time.
  ScopedButtonLook(const ScopedButtonLook&) = delete;
  ScopedButtonLook& operator=(const ScopedButtonLook&) = delete;

 private:
  int colours_ = 0, vars_ = 0;
};

bool text_button(const char* label, ImVec2 min_size) {
  // The true argument leaves out text after ##, as the button itself does. A 20 x 13 text with
  // padding 6, 3 needs 32 x 19, which kPlainMinSize raises to 40 x 24.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  return ImGui::Button(
      label, ImVec2(std::max(text.x + 2 * pad.x, min_size.x), std::max(text.y + 2 * pad.y, min_size.y)));
}

struct Placed {
  ImRect box;
  bool clicked = false, hovered = false, held = false;
};

// Allocates a clickable box at the cursor; nullopt when it lies outside the clip area.
std::optional<Placed> place_box(const char* id, ImVec2 size) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return std::nullopt;
  const ImGuiID gid = window->GetID(id);
  const ImVec2 at = window->DC.CursorPos;
  Placed p;
  p.box = ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
  // Advances the layout cursor before the clip test, so a box scrolled out of view still takes its
  // room and the content height stays the same.
  ImGui::ItemSize(size, ImGui::GetStyle().FramePadding.y);
  if (!ImGui::ItemAdd(p.box, gid)) return std::nullopt;
  p.clicked = ImGui::ButtonBehavior(p.box, gid, &p.hovered, &p.held);
  return p;
}

struct ImageButton {
  ImTextureID texture;
  float icon_side;
  const char* text;  // after the icon; none for an icon-only button
  ImVec2 min_size;
  float radius;
  bool selected, framed;
};

// The box is the icon, gap and text plus padding, raised to min_size: a 14-point icon, a gap of 4
// and a 40 x 13 text make 58 x 14, and 70 x 20 with padding 6, 3. The content is then centred, so
// extra room is split evenly.
bool image_button(const char* id, const ImageButton& b) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text = b.text ? ImGui::CalcTextSize(b.text, nullptr, true) : ImVec2(0, 0);
  const float gap = b.text ? style.ItemInnerSpacing.x : 0;
  const ImVec2 content(b.icon_side + gap + text.x, std::max(b.icon_side, text.y));
  const ImVec2 size(std::max(content.x + 2 * style.FramePadding.x, b.min_size.x),
                    std::max(content.y + 2 * style.FramePadding.y, b.min_size.y));
  const std::optional<Placed> p = place_box(id, size);
  if (!p) return false;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImRect& box = p->box;
  if (b.framed) {
    // A press dragged off the box stays held but loses hovered, and so falls back to the resting
    // colour.
    const ImGuiCol state = p->held && p->hovered ? ImGuiCol_ButtonActive
                           : p->hovered          ? ImGuiCol_ButtonHovered
                                                 : ImGuiCol_Button;
    draw->AddRectFilled(box.Min, box.Max,
                        b.selected ? drawn(to_vec4(kSelectionAccent)) : ImGui::GetColorU32(state), b.radius);
    if (b.selected) {
      draw->AddRect(box.Min, box.Max, drawn(to_vec4(kSelectionAccent)), b.radius, 0, 1);
    } else if (style.FrameBorderSize > 0) {
      draw->AddRect(box.Min, box.Max, ImGui::GetColorU32(ImGuiCol_Border), b.radius, 0,
                    style.FrameBorderSize);
    }
  }
  const ImVec2 start(box.Min.x + (size.x - content.x) / 2, box.Min.y + (size.y - content.y) / 2);
  const ImVec2 icon(start.x, start.y + (content.y - b.icon_side) / 2);
  draw->AddImage(b.texture, icon, ImVec2(icon.x + b.icon_side, icon.y + b.icon_side), ImVec2(0, 0),
                 ImVec2(1, 1), drawn(kWhite));
  if (b.text)
    ImGui::RenderText(ImVec2(start.x + b.icon_side + gap, start.y + (content.y - text.y) / 2), b.text);
  return p->clicked;
}

bool plain_tool_button(const char* label, bool selected) {
  const ScopedTextSize size(kTextSizes.button);
  const ScopedButtonLook look(kPlainRadius, selected, true);
  const bool clicked = text_button(label, kPlainMinSize);
  if (selected) hand_when_hovered();
  return clicked;
}

}  // namespace

bool tool_button(const char* label, bool selected) {
  const std::optional<ImTextureID> texture = icon_for_label(label);
  if (!texture) return plain_tool_button(label, selected);

  const bool enabled = scope_enabled();
  const std::string_view caption = tool_caption_for_label(label);
  const char* caption_end = caption.data() + caption.size();
  ImFont* font = text_font(kTextSizes.caption);
  const ImVec2 caption_size =
      font->CalcTextSizeA(kTextSizes.caption, FLT_MAX, 0, caption.data(), caption_end);
  const ImVec2 size(std::max(caption_size.x + kToolCaptionMargin, kToolBoxMinWidth), kToolBoxHeight);
  const std::optional<Placed> p = place_box(label, size);
  if (!p) return false;

  const ThemePalette& palette = current_palette();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImRect& box = p->box;
  auto frame = [&](Rgb fill, Rgb stroke) {
    draw->AddRectFilled(box.Min, box.Max, drawn(to_vec4(fill)), kCornerRadius);
    draw->AddRect(box.Min, box.Max, drawn(to_vec4(stroke)), kCornerRadius, 0, 1);
  };
  if (selected) {
    frame(kSelectionAccent, kSelectionAccent);
  } else if (enabled && p->hovered) {
    if (p->held) {
      frame(palette.accent, palette.accent);
    } else {
      frame(palette.hovered_fill, palette.hovered_stroke);
    }
  }

  const float centre_x = box.Min.x + size.x / 2;
  const ImVec2 icon(centre_x - kToolIconSide / 2, box.Min.y + kToolIconCentreY - kToolIconSide / 2);
  const ImVec4 tint = enabled ? kWhite : theme_is_dark() ? kDisabledIconDark : kDisabledIconLight;
  draw->AddImage(*texture, icon, ImVec2(icon.x + kToolIconSide, icon.y + kToolIconSide), ImVec2(0, 0),
                 ImVec2(1, 1), drawn(tint));

  const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  // Disabled is tested first, so a selected button in a disabled scope gets the dimmed caption and
  // not the white one.
  const ImVec4 caption_colour = !enabled ? disabled_caption(text) : selected ? kWhite : text;
  if (!caption.empty())
    draw->AddText(font, kTextSizes.caption,
                  ImVec2(centre_x - caption_size.x / 2, box.Max.y - kToolCaptionBottom - caption_size.y),
                  drawn(caption_colour), caption.data(), caption_end);
  // Painting into the draw list submits no item, so these two helpers still see the box from
  // place_box.
  if (caption != label) hover_text(label);
  hand_when_hovered();
  return p->clicked;
}

bool small_tool_button(const char* label, bool selected) {
  bool clicked = false;
  if (const std::optional<ImTextureID> texture = icon_for_label(label)) {
    clicked =
        image_button(label, {*texture, kSmallIconSide, label, kNoMinSize, kPlainRadius, selected, true});
  } else {
    const ScopedButtonLook look(kPlainRadius, selected, false);
    clicked = text_button(label, kNoMinSize);
  }
  hand_when_hovered();
  return clicked;
}

// The fallback text is the id in both forms, so it must be unique in its id scope even while the
// icon hides it.
bool icon_tip_button(const char* icon, const char* fallback, const char* hover, bool selected) {
  bool clicked = false;
  if (const std::optional<ImTextureID> texture = load_icon_texture(ImGui::GetCurrentContext(), icon)) {
    clicked =
        image_button(fallback, {*texture, kTipIconSide, nullptr, kTipMinSize, kTipRadius, selected, true});
  } else {
    const ScopedButtonLook look(kTipRadius, selected, false);
    clicked = text_button(fallback, kTipMinSize);
  }
  hover_text(hover);
  return clicked;
}

bool primary_button(const char* label) {
  const ScopedTextSize size(kTextSizes.primary);
  const ScopedButtonLook look(kPlainRadius, true, true);
  return text_button(label, kPrimaryMinSize);
}

// The id is the icon name or the dot, the same for rows in the same state, so a list must push an
// id of its own around each row.
bool legend_icon_row(const char* icon, const char* hover) {
  bool clicked = false;
  if (const std::optional<ImTextureID> texture = load_icon_texture(ImGui::GetCurrentContext(), icon)) {
    clicked = image_button(icon, {*texture, kLegendIconSide, nullptr, kNoMinSize, 0, false, false});
  } else {
    for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
      ImGui::PushStyleColor(c, kTransparent);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    clicked = ImGui::Button("●");
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
  }
  hover_text(hover);
  return clicked;
}

}  // namespace zelphar
