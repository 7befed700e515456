#pragma once
// 分類を削除: which class goes, and the class its points move to.

#include <cstdint>
#include <span>
#include <string>

namespace zelphar {

struct AppState;
struct DialogFrame;

struct DeleteClassDialog {
  uint8_t code = 0, target = 1;
  void draw(DialogFrame& frame);
};

// Where the points of a deleted class go first: the lowest other listed class, else
// class 1, or class 0 when the deleted class is 1 itself (never the class itself).
uint8_t delete_class_target(std::span<const uint8_t> listed, uint8_t deleted);

// The × of a class row: a class with points asks where they go, an empty one goes at once.
void ask_delete_class(AppState& app, uint8_t code);
std::string delete_class_question(const AppState& app, const DeleteClassDialog& d);
std::string delete_class_detail(const AppState& app, const DeleteClassDialog& d);

}  // namespace zelphar
