// 飛行ルート（KML）: per route its header, the take-off elevation and how to set it, the
// heights above the cloud's ground and the list of waypoints, in a scroll area. Edits are
// queued at once; the buttons' requests after the whole list, in a fixed order.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "dialogs/flight_route_window_logic.h"
#include "dialogs/measurement_window_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "panels/kit/text_styles.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kNameWidth = 110;
constexpr float kWaypointListHeight = 180;

// At most one request of each kind per frame, in the order they are carried out.
using Requests = std::array<std::optional<size_t>, 5>;
// Each value also serves as an index into Requests, so it must stay below that array's size.
constexpr RouteRequest kRequestOrder[] = {RouteRequest::Delete, RouteRequest::LowestElevation,
                                          RouteRequest::PickTakeOff, RouteRequest::Estimate,
                                          RouteRequest::BringIntoView};

// A second request of the same kind in one frame replaces the first.
void request(Requests& r, RouteRequest kind, size_t n) {
  r[static_cast<size_t>(kind)] = n;
}

void header_row(size_t n, EditFlightRoute& edit, bool& edited, Requests& r) {
  // `|=` evaluates its right side every time. With `||`, the widgets after an edited one would be
  // skipped for that frame.
  edited |= colour_field(edit.colour);
  ImGui::SameLine();
  edited |= name_field(edit.name, kNameWidth);
  ImGui::SameLine();
  edited |= ImGui::Checkbox("##visible", &edit.visible);
  ImGui::SameLine();
  if (ImGui::SmallButton("寄る")) request(r, RouteRequest::BringIntoView, n);
  ImGui::SameLine();
  if (ImGui::SmallButton("×")) request(r, RouteRequest::Delete, n);
}

void take_off_rows(size_t n, EditFlightRoute& edit, bool& edited, Requests& r) {
  ImGui::TextUnformatted("離陸地点の標高");
  ImGui::SameLine();
  // The widget writes to this copy, so a refused number never reaches `edit`. The null limits
  // leave the range open.
  double elevation = edit.take_off_elevation;
  ImGui::SetNextItemWidth(100);
  // A typed "nan" or "inf" is not taken: the route keeps its elevation.
  if (ImGui::DragScalar("##take_off", ImGuiDataType_Double, &elevation, 0.1f, nullptr, nullptr, "%.2f m") &&
      std::isfinite(elevation)) {
    edit.take_off_elevation = elevation;
    edited = true;
  }
  if (ImGui::SmallButton("離陸地点を点群でクリック")) request(r, RouteRequest::PickTakeOff, n);
  ImGui::SameLine();
  if (ImGui::SmallButton("点群のいちばん低い標高")) request(r, RouteRequest::LowestElevation, n);
}

// Without any height there is only the caption. The estimate button needs the summary as well as
// its own condition.
void heights_rows(const FlightRoute& route, size_t n, Requests& r) {
  const std::optional<std::string> summary = route_height_summary(route);
  if (!summary) {
    caption_label(kNoGroundUnderRouteText);
    return;
  }
  // The wrap position is measured from the window's left edge, so the cursor's x is added to the
  // content width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kFlightRouteContentWidth);
  ImGui::TextUnformatted(summary->c_str());
  ImGui::PopTextWrapPos();
  if (take_off_estimate_offered(route) && ImGui::SmallButton(kEstimateTakeOffLabel))
    request(r, RouteRequest::Estimate, n);
}

void waypoint_section(const FlightRoute& route, size_t n) {
  const std::string title = format_text("ウェイポイント {} 点", route.waypoints.size());
  // This section is drawn after route_block has popped its ID. The index is needed because two
  // routes with equally many waypoints have the same title.
  ImGui::PushID("kml_wps");
  ImGui::PushID(static_cast<int>(n));
  if (ImGui::CollapsingHeader(title.c_str())) {
    const float lines = static_cast<float>(route.waypoints.size()) * ImGui::GetTextLineHeightWithSpacing();
    // At 17 per line, 5 waypoints take 85 + 8 = 93, while 20 would take 348 and are cut to 180
    // with a scroll bar.
    ImGui::BeginChild("##waypoints", ImVec2(0, std::min(lines + 8, kWaypointListHeight)));
    for (size_t i = 0; i < route.waypoints.size(); ++i)
      ImGui::TextUnformatted(waypoint_line(route, i).c_str());
    ImGui::EndChild();
  }
  ImGui::PopID();
  ImGui::PopID();
}

void route_block(const FlightRoute& route, size_t n, std::vector<Command>& out, Requests& r) {
  ImGui::PushID(static_cast<int>(n));
  // The widgets change this copy, never the route itself. The command carries all the fields,
  // changed or not, together with the route's index in flight_routes.
  EditFlightRoute edit{n, route.name, route.colour, route.visible, route.take_off_elevation};
  bool edited = false;
  header_row(n, edit, edited, r);
  // Routes with absolute heights do not use the take-off elevation, so they get no rows for it.
  if (route.heights_above_take_off) take_off_rows(n, edit, edited, r);
  if (edited) out.push_back(std::move(edit));
  // Reads the route, not `edit`, so a new elevation shows in the heights only once the queued
  // command has been applied.
  heights_rows(route, n, r);
  ImGui::PopID();
  waypoint_section(route, n);
  ImGui::Separator();
}

// Requests are held back until every route is drawn. The edits, which name routes by index,
// therefore stand in the queue ahead of any Delete.
void flight_route_section(const AppState& app, std::vector<Command>& out) {
  Requests r;
  for (size_t n = 0; n < app.work.flight_routes.size(); ++n)
    route_block(app.work.flight_routes[n], n, out, r);
  for (RouteRequest kind : kRequestOrder)
    if (const std::optional<size_t> n = r[static_cast<size_t>(kind)])
      out.push_back(FlightRouteAction{kind, *n});
}

}  // namespace

void draw_flight_route_window(ToolWindowFrame& f) {
  if (!flight_route_window_shown(f.state)) return;
  // The overlay flag is passed by address so that closing the window clears it, which
  // flight_route_window_shown reads on the next frame.
  if (begin_tool_window("飛行ルート（KML）", kFlightRouteWindowWidth, {WindowPlace::FromLeft, 305, 135},
                        &f.overlays.flight_route_window, true)) {
    const float screen = ImGui::GetMainViewport()->WorkSize.x;
    const float width =
        measurement_scroll_width(kFlightRouteContentWidth + 2 * ImGui::GetStyle().WindowPadding.x, screen);
    // The list is between 120 and 420 high: a work area of 800 gives 580, cut to 420; 500 gives
    // 280; 300 gives 80, raised to 120.
    const float most = std::max(ImGui::GetMainViewport()->WorkSize.y - 220.0f, 120.0f);
    // Covers the whole list, so editing and the route buttons wait until all_jobs_idle holds
    // again.
    ImGui::BeginDisabled(!all_jobs_idle(f.state));
    ImGui::BeginChild("##routes", ImVec2(width, std::min(most, 420.0f)));
    flight_route_section(f.state, f.commands);
    ImGui::EndChild();
    ImGui::EndDisabled();
  }
  end_tool_window(true);
}

}  // namespace zelphar
