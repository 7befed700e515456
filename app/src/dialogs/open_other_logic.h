#pragma once
// 別の点群を開く確認: opening another file would drop unsaved work.

#include <string>

namespace zelphar {

struct DialogFrame;

inline constexpr const char* kOpenOtherText =
    "いまの作業（保存していない編集・三角網・図面の線・計測など）は消えます。\n"
    "残すときは、保存してから、もう一度開いてください。";

struct OpenOtherDialog {
  std::string path;  // the file waiting to be opened
  void draw(DialogFrame& frame);
};

}  // namespace zelphar
