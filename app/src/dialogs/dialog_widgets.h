#pragma once
// The pieces the dialog windows draw with.

#include <imgui.h>

#include "dialogs/dialog_frame.h"

namespace zelphar {

inline constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_AlwaysAutoResize |
                                                 ImGuiWindowFlags_NoSavedSettings;

void centre_next_window();
// A button that is disabled and says so while its command is not in this version.
bool command_button(const char* label, bool enabled, bool available);
// 作業を保存（.tqk）… and 名前を付けて保存… of the closing and open-another questions.
void save_choice_row(DialogFrame& frame);

}  // namespace zelphar
