#include "view/central_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "overlays/underlays.h"
#include "panels/panel_frame.h"
#include "panels/ui_side.h"
#include "state/app_state.h"
#include "view/overlay_gpu.h"
#include "view/overlay_paint.h"
#include "view/render.h"
#include "view/tin_surfaces.h"
#include "view/view_navigation.h"
#include "view/view_tools.h"

namespace zelphar {
namespace {

ViewInput read_view_input(float w, float h, const ImVec2& min) {
  ImGuiIO& io = ImGui::GetIO();
  ViewInput in;
  in.width = w;
  in.height = h;
  in.min_x = min.x;
  in.min_y = min.y;
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  in.hovered = hovered;
  in.dx = io.MouseDelta.x;
  in.dy = io.MouseDelta.y;
  in.primary = io.MouseDown[0];
  in.secondary = io.MouseDown[1];
  in.middle = io.MouseDown[2];
  in.ctrl = io.KeyCtrl;
  in.shift = io.KeyShift;
  // The whole view is one button for all three mouse buttons: a drag is a press that
  // began on it and is still held.
  in.drag_started = ImGui::IsItemActivated();
  in.dragged = active;
  if (in.drag_started && io.MouseDown[1])
    in.press = std::array<float, 2>{io.MouseClickedPos[1].x, io.MouseClickedPos[1].y};
  if (ImGui::IsMousePosValid()) in.hover = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  in.scroll = io.MouseWheel * kWheelUnitsPerStep;
  in.zoom = 1;
  return in;
}

bool key_pressed(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  return index >= 0 && ImGui::IsKeyPressed(index, false);
}

// The mouse as the tools see it: clicks at the release, drags past the threshold, and
// the keys unless a text field has them.
ToolInput read_tool_input(ViewTools& tools) {
  const ImGuiIO& io = ImGui::GetIO();
  PointerSample sample;
  sample.time = ImGui::GetTime();
  sample.down = {io.MouseDown[0], io.MouseDown[1], io.MouseDown[2]};
  if (ImGui::IsMousePosValid()) sample.position = ScreenPoint{io.MousePos.x, io.MousePos.y};
  sample.over_view = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  sample.wheel_notches = io.MouseWheel;
  ToolInput in;
  in.response = tools.response.update(sample);
  in.pointer = sample.position;
  in.now = sample.time;
  if (!io.WantTextInput) {
    in.keys.escape = key_pressed(ImGuiKey_Escape);
    in.keys.enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  }
  in.keys.shift = io.KeyShift;
  return in;
}

// Each underlay's settings, as the overlay panel left them.
void set_underlay_params(const AppState& app, Renderer& r) {
  const std::vector<UnderlayImage>& list = app.work.underlays;
  for (size_t i = 0; i < list.size() && i < r.underlay_count(); ++i) {
    const UnderlayImage& u = list[i];
    r.set_underlay_params(i, u.visible, underlay_draw_height(u), underlay_draw_opacity(u), u.swap_east_north,
                          u.draped);
  }
}

// The overlays' images for this frame: density images built where new, the layers' lines
// uploaded where changed and drawn where the view or their look changed.
void prepare_overlay_images(const AppState& app, OverlayGpu& gpu, const Mat4& vp,
                            const std::array<uint32_t, 2>& pixels, float width) {
  gpu.density.sync(app.work.density_results, app.tabs.of<DensityTab>().colours);
  if (!gpu.layers) return;
  gpu.layers->sync(app);
  const float per_point = width >= 1 ? static_cast<float>(pixels[0]) / width : 1.0f;
  gpu.layers->draw(app, vp, pixels, per_point);
}

// The cloud's image with `vp`, the view-projection after this frame's navigation.
void render_view(AppState& app, Renderer& r, const std::array<uint32_t, 2>& px, const Mat4& vp) {
  const ViewState& view = app.view;
  const Camera& cam = view.camera;
  r.set_edl_params(view.edl_strength, kNearPlane, camera_far_plane(cam), cam.ortho != 0);
  const Vec3d eye = camera_eye(cam);
  const std::array<float, 4> eye4 =
      cam.ortho ? std::array<float, 4>{static_cast<float>(eye.x - cam.target.x),
                                       static_cast<float>(eye.y - cam.target.y),
                                       static_cast<float>(eye.z - cam.target.z), 0.0f}
                : std::array<float, 4>{static_cast<float>(eye.x), static_cast<float>(eye.y),
                                       static_cast<float>(eye.z), 1.0f};
  sync_tin_surfaces(app, r, eye4);
  set_underlay_params(app, r);
  r.set_rgb_mode(view.colour_mode == ColourMode::Rgb && app.work.cloud && app.work.cloud->has_colour);
  r.set_elevation_mode(view.colour_mode == ColourMode::Height);
  r.set_zrange(static_cast<float>(view.cloud_box.min.z), static_cast<float>(view.cloud_box.max.z));
  const float point_px = kPointSizeTable[std::min<uint32_t>(view.point_size_level, 9)];
  const ClassPalette palette = build_class_palette(app.work.class_table, app.work.class_styles, point_px);
  r.draw_frame(px[0], px[1], vp, point_px, palette);
}

// The overlays over the view's picture. The picture is added after them, to a channel
// drawn first, once they have told whether the layers' image is to be laid into it.
void paint_picture_and_overlays(const AppState& app, const Renderer& r, OverlayGpu& gpu, const ViewFrame& f) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const bool laid = paint_view_overlays(dl, app, f, gpu, gpu.picture && gpu.layers);
  dl->ChannelsSetCurrent(0);
  if (laid) {
    gpu.picture->paint(dl, f, r.post_texture(), r.drawn_frames(), gpu.layers->image(),
                       gpu.layers->images_drawn(), r.target_size());
  } else {
    // The render target's first row is the bottom one.
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(r.post_texture())),
                 ImVec2(f.rect.min_x, f.rect.min_y), ImVec2(f.rect.max_x, f.rect.max_y), ImVec2(0, 1),
                 ImVec2(1, 0));
  }
  dl->ChannelsMerge();
}

}  // namespace

void draw_central_view(AppState& app, std::vector<Command>& commands, Renderer& renderer,
                       OverlayGpu& overlays) {
  ViewState& view = app.view;
  const ViewArea a = view.area;
  ImGui::SetNextWindowPos(ImVec2(a.x, a.y));
  ImGui::SetNextWindowSize(ImVec2(std::max(a.w, 1.0f), std::max(a.h, 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);  // docked edge to edge with the panels
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The view's opaque picture covers the whole window: a background under it would be
  // filled for nothing.
  ImGui::Begin("##central_view", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  const ImVec2 size = ImGui::GetContentRegionAvail();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float w = size.x, h = size.y;
  view.view_size = {w, h};
  const float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
  const std::array<uint32_t, 2> px = view_render_size(w, h, ppp, renderer.max_texture_size());
  fit_view_if_pending(view, w, h);
  view.view_rect = {min.x, min.y, min.x + w, min.y + h};
  view.view_proj =
      multiply(projection_matrix(view.camera, static_cast<float>(px[0]), static_cast<float>(px[1])),
               view_matrix(view.camera));

  ImGui::InvisibleButton("##view_input", ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const ViewInput nav = read_view_input(w, h, min);
  ToolInput tools = read_tool_input(view.tools);
  navigate_view(view, app, nav);
  if (w > kMinInputSide && h > kMinInputSide) handle_view_tools(app, tools, commands);
  // The overlays' images first: the layers' share of the processor is done while every
  // core is free, before a software rasteriser's threads take them for the cloud.
  const Mat4 vp =
      multiply(projection_matrix(view.camera, static_cast<float>(px[0]), static_cast<float>(px[1])),
               view_matrix(view.camera));
  prepare_overlay_images(app, overlays, vp, px, w);
  render_view(app, renderer, px, vp);
  const ViewFrame frame = view_frame_of(view.view_rect, vp);
  overlays.measurements.draw(app, frame, renderer.target_size());
  paint_picture_and_overlays(app, renderer, overlays, frame);
  ImGui::End();
  ImGui::PopStyleVar(3);
  if (view.show_view_buttons) {
    PanelFrame f{app, view, app.tabs, commands};
    draw_view_overlay_buttons(f, min.x, min.y);
  }
}

}  // namespace zelphar
