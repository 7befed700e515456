#pragma once
// A KML flight route laid over the open cloud.

#include <array>
#include <string>

#include "shell/update_services.h"
#include "zelphar/class_table.h"

namespace zelphar {

struct AppState;

inline constexpr std::array<Rgb, 4> kRoutePalette{Rgb{255, 70, 200}, Rgb{80, 200, 255}, Rgb{255, 170, 60},
                                                  Rgb{130, 230, 120}};
inline constexpr const char* kRouteNeedsCloudText = "先に点群を開いてください（点群の座標に重ねるため）";

// Finds the zone and axis order in which the route lies near the cloud, converts it, adds
// it with the ground under its waypoints and waits for the take-off click when its
// heights count from the take-off point. Reports through the message window.
void import_flight_route(AppState& app, const std::string& path);
// 飛行ルート (KML): the file dialog, then the import.
void choose_flight_route(AppState& app, UpdateServices& services);

// The route's name: the file name without its last extension; 飛行ルート without one.
std::string route_name_of(const std::string& path);

}  // namespace zelphar
