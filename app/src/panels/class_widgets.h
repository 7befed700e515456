#pragma once
// The class pieces several windows and pages share: the class combo box, the target
// combo "inv_to" with the move buttons 分類にする / 新しい分類へ, a row that wraps, and the
// small titled section of the tool windows.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command.h"
#include "state/choice_lists.h"

namespace zelphar {

struct AppState;
struct ClassChoices;

// Large: the tool panel's buttons; small: the rows of the tool windows.
enum class ReclassForm : uint8_t { Large, Small };

// A combo box `id` of `width` points over the entries; true with `chosen` set when one
// was picked. The entry holding `selected` is drawn selected.
bool choice_combo(const char* id, float width, const std::string& closed, const Choices& entries,
                  int64_t selected, int64_t& chosen);

// The combo box "inv_to" over the shared target class, then the move buttons (small
// form: below, after a separator; large: on the same row), disabled while `enabled` is false.
void invalid_target_combo(const AppState& app, ClassChoices& choices, bool enabled, ReclassForm form,
                          std::vector<Command>& out);
// 分類にする (the flagged points to the target class) and 新しい分類へ.
void reclass_buttons(const ClassChoices& choices, bool enabled, ReclassForm form, std::vector<Command>& out);

// Items side by side that go on to the next line when the next would not fit.
class WrapRow {
 public:
  // Before an item about `width` points wide.
  void next(float width);
  // Before a button with this label (and a small icon, when `with_icon`).
  void next_button(const char* label, bool with_icon = true);
  void line_end() { first_ = true; }

 private:
  bool first_ = true;
};

// 4 points of space, the title at 11 points in the caption grey, then the body.
void titled_section_title(const char* title);
template <class Body>
void titled_section(const char* title, Body&& body) {
  titled_section_title(title);
  WrapRow row;
  body(row);
}

}  // namespace zelphar
