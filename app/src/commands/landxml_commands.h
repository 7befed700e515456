#pragma once
// LandXML書出 and LandXML読込 of the TIN page.

#include <string>

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kOpenCloudFirstText = "先に点群を開いてください";

// The active TIN as a new LandXML file; an existing file is never replaced.
void export_landxml(AppState& app, UpdateServices& services);
// Every surface of a chosen LandXML file as new entries of the TIN list.
void import_landxml(AppState& app, UpdateServices& services);

// The steps after the file dialog, for a chosen path.
void export_landxml_to(AppState& app, const std::string& path);
void import_landxml_from(AppState& app, const std::string& path);

// The stem of the cloud's source file, or 三角網 without one.
std::string landxml_stem(const AppState& app);
// The cloud's x axis is north: read from a LAS/LAZ file in survey order.
bool cloud_north_is_x(const AppState& app);

}  // namespace zelphar
