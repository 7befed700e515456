#pragma once
// The commands that change classes by hand, and the class-settings file they keep beside
// the cloud. Point changes go through the edit history, so each is one undoable step;
// names and colours are saved to the file at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/update_services.h"
#include "zelphar/class_table.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kNoMoreClassesText = "これ以上、分類を増やせません";

// The codes the class lists show: codes with points except 255, and the listed codes.
std::vector<uint8_t> present_class_codes(const AppState& app);
// The points of the class in the class counts; 0 for a class without points.
uint64_t class_point_count(const AppState& app, uint8_t code);
// The highest class code this cloud can hold (31 for LAS point formats 0 to 5).
uint8_t cloud_class_code_limit(const AppState& app);

// Writes the class-settings file, or removes it when nothing differs from the built-in
// table; nothing while the switch is on. Failures are not reported.
void save_class_settings(AppState& app);

void rename_class(AppState& app, uint8_t code, const std::string& name);
void set_class_colour(AppState& app, uint8_t code, Rgb colour);
void set_class_visible(AppState& app, uint8_t code, bool visible);
// The built-in name, visibility and colour; the code is no longer listed.
void reset_class_to_default(AppState& app, uint8_t code);
// Moves the class's points to `target` (undoable) and resets the class's row.
void delete_class(AppState& app, const ViewUploads& view, uint8_t code, uint8_t target);
// The marked points get the class; the mark mask is emptied.
void reclass_invalid_points(AppState& app, const ViewUploads& view, uint8_t code);
// ＋ 新しい分類: the next free code, named and listed; none when every code is used.
std::optional<uint8_t> add_new_class(AppState& app);
// すべて初期に戻す of 分類設定: every class's display style, with points or not.
void reset_class_styles(AppState& app);

}  // namespace zelphar
