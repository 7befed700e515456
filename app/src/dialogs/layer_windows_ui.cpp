/*
 * Draws the windows that create a layer or move the selected line, and the width row of a layer.
 * Both windows edit the one layer_name_text in the overlay state, and the commands that create a
 * layer carry no name of their own. The width row writes to its layer directly.
 */
#include <imgui.h>

#include "dialogs/layer_windows_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// Counts the closing zero, so a name holds at most 255 bytes; a longer text is cut when the field
// is drawn.
constexpr size_t kLayerNameBytes = 256;

// A one-line field bound to the layer-name text; true when Enter was pressed in it.
bool layer_name_field(const char* id, const char* hint, float width, std::string& text) {
  char buffer[kLayerNameBytes] = {};
  // std::string::copy writes no closing zero; the zeroed buffer and the spared last byte supply
  // it.
  text.copy(buffer, sizeof buffer - 1);
  ImGui::SetNextItemWidth(width);
  const bool enter =
      ImGui::InputTextWithHint(id, hint, buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
  // Copied back in each frame, because with EnterReturnsTrue the result does not tell of plain
  // edits. A button pressed beside the field thus finds the current text.
  text = buffer;
  return enter;
}

}  // namespace

void draw_new_layer_window(ToolWindowFrame& f) {
  OverlayState& o = f.overlays;
  if (!o.new_layer_window) return;
  if (begin_tool_window("新しいレイヤ", 170, {WindowPlace::Centred}, &o.new_layer_window, true)) {
    const bool enter = layer_name_field("##new_layer", "レイヤ名", 110, o.layer_name_text);
    ImGui::SameLine();
    const bool make = ImGui::Button("作る");
    if ((make || enter) && layer_name_usable(o.layer_name_text)) f.commands.push_back(CreateLayer{});
  }
  end_tool_window(true);
}

void draw_move_line_window(ToolWindowFrame& f) {
  OverlayState& o = f.overlays;
  if (!o.move_line_window) return;
  if (!o.drawing.selected_line) {
    // Without a selected line the flag is cleared too, or the window would come back at the next
    // selection.
    o.move_line_window = false;
    return;
  }
  const std::vector<CadLayer>& layers = f.state.work.drawing_layers;
  if (begin_tool_window("移すレイヤ", 160, {WindowPlace::Centred}, &o.move_line_window, true)) {
    for (const size_t i : move_target_layers(f.state)) {
      // The index keeps the buttons of layers with the same name apart.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Button(layers[i].name.c_str())) f.commands.push_back(MoveLineToLayer{i});
      ImGui::PopID();
    }
    ImGui::Separator();
    const bool enter = layer_name_field("##move_new_layer", "新しいレイヤ名", 120, o.layer_name_text);
    ImGui::SameLine();
    const bool make = ImGui::Button("作って移す");
    if ((make || enter) && layer_name_usable(o.layer_name_text)) f.commands.push_back(CreateLayerForLine{});
  }
  end_tool_window(true);
}

// The row the drawing-layer list draws for each layer.
void line_width_row(CadLayer& layer) {
  // A copy is dragged, and the layer gets a width of its own only on a change. Until then it keeps
  // following the default of its kind.
  float width = layer_line_width(layer);
  ImGui::TextUnformatted("線の太さ");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70);
  // AlwaysClamp also holds a typed number within 0.5 to 10.
  if (ImGui::DragFloat("##line_width", &width, 0.1f, kMinLineWidth, kMaxLineWidth, "%.1f",
                       ImGuiSliderFlags_AlwaysClamp))
    layer.line_width = width;
}

}  // namespace zelphar
