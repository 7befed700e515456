#pragma once
// The user's few settings: small hidden text files in the home folder, one per setting.
// Readers never fail (anything unusable gives the default); writers report whether they
// wrote, and write through a temporary file and a rename so a crash never leaves half a
// settings file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zelphar/result.h"

namespace zelphar {

inline constexpr uint64_t kSettingsReadLimit = 4'194'304;
inline constexpr const char* kFileTooLargeText = "ファイルが大きすぎます";

// The bounded reader: at most `limit` bytes of valid UTF-8.
Result<std::string> read_file_limited(const std::string& path, uint64_t limit);

std::optional<std::string> home_dir();
std::optional<std::string> theme_file_path();
std::optional<std::string> view_file_path();
std::optional<std::string> nolayers_file_path();
std::optional<std::string> tmp_file_path();
std::optional<std::string> zoom_file_path();
std::optional<std::string> crs_file_path();
std::optional<std::string> text_roles_file_path();

bool load_theme_is_dark();
bool save_theme(bool dark);

struct ViewToggles {
  bool axis_arrows = true, view_buttons = true, right_column = true;
};
ViewToggles load_view_toggles();
bool save_view_toggles(const ViewToggles& toggles);

bool nolayers_file_present();
bool save_nolayers(bool on);

std::optional<std::string> load_temp_folder_setting();
bool save_temp_folder_setting(const std::optional<std::string>& folder);

struct MouseSpeeds {
  uint32_t zoom = 2, rotation = 2, pan = 2;
};
MouseSpeeds load_mouse_speeds();
void save_mouse_speeds(const MouseSpeeds& speeds);

uint8_t load_plane_zone();
void save_plane_zone(uint8_t zone);

std::optional<std::vector<uint8_t>> load_text_column_roles();
void save_text_column_roles(const std::vector<uint8_t>& roles);

// The editable TIN edge limit from the text of the user's setting: 1000..1,000,000,
// default 1,000,000.
uint64_t parse_max_edges(const char* text);

// Pure parsers behind the readers, for any text.
bool parse_theme_is_dark(const std::string& first_bytes);
ViewToggles parse_view_toggles(const std::string& first_bytes);
MouseSpeeds parse_mouse_speeds(const std::string& text);
uint8_t parse_plane_zone(const std::string& text);
std::optional<std::vector<uint8_t>> parse_text_column_roles(const std::string& text);

}  // namespace zelphar
