#pragma once
// The titled group of the tool panel: a grey title centred over a row of controls,
// followed by a thin vertical line, and the rows inside it.

#include <imgui.h>

namespace zelphar {

// The height of a row of tool buttons, which rows of other controls keep too.
inline constexpr float kToolRowHeight = 52;
// The vertical line after every group; the panel's height follows from it.
inline constexpr float kGroupLineHeight = 80;

// Items side by side: each call to `next` before an item puts it on the same line as the
// last. With a minimum height the row is that high: items of a given height are centred
// in it, items without one start at its top.
class GroupRow {
 public:
  explicit GroupRow(float min_height = 0);
  void next(float item_height = 0);

 private:
  bool first_ = true, reserved_ = false;
  float top_ = 0, height_ = 0;
};

struct GroupStart {
  ImVec2 top;
  ImVec2 title_size;
};
GroupStart begin_titled_group(const char* title);
void end_titled_group(const char* title, const GroupStart& start);

template <class Body>
void titled_group(const char* title, Body&& body) {
  const GroupStart start = begin_titled_group(title);
  body();
  end_titled_group(title, start);
}

}  // namespace zelphar
