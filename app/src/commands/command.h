#pragma once
// Everything a button or a dialog choice does to the work, the jobs, the dialogs or the
// files, as a value. Panels and dialogs queue commands; `apply` carries them out. A new
// command adds its record to the list below and its case to `apply`.

#include <string>
#include <variant>
#include <vector>

#include "jobs/job_slots.h"
#include "state/codes.h"
#include "view/view_coords.h"

namespace zelphar {

struct OpenChosenFile {};  // 開く…: the file dialog, then the open dispatcher
struct OpenFile {          // the open dispatcher on a path
  std::string path;
};
struct ShowHelp {};            // ヘルプ: the mouse help in the message window
struct CloseNotice {};         // the notice bar's ×
struct CloseMessage {};        // the message window's 閉じる
struct CloseLoadError {};      // 読み込めませんでした's 閉じる
struct CloseDialog {};         // キャンセル of the open dialog
struct ConfirmCrsChoice {};    // 開く of 座標系を選んでください
struct ConfirmTextColumns {};  // 開く of テキストの列の設定
struct AnswerConfirm {};       // the first button of the yes/no popup
struct OpenWithoutSaving {};   // 保存しないで開く
struct CloseWithoutSaving {};  // 保存しないで閉じる
struct SaveWorkFile {};        // 作業を保存（.tqk）…
struct SavePointsAs {};        // 名前を付けて保存…
struct CancelJob {
  JobKind kind;
};
struct Undo {};
struct Redo {};
struct ChooseSelectShape {  // 四角・円・多角形・手書き with 選ぶ or 外す; None ends the tool
  SelectShape shape = SelectShape::None;
  bool adds = true;
};
struct ChooseClipShape {  // the range tools: 四角・円・多角形・断面
  ClipShape shape = ClipShape::None;
};
struct StartMeasuring {  // 2点間距離・角度・長さ・面積
  uint8_t kind = 0;
};
struct StopMeasuring {};
struct SetLineDrawing {  // 線を引く
  bool on = true;
};
struct SelectInShape {  // the drawn selection shape, in the frame it was drawn in
  SelectShape shape = SelectShape::None;
  std::vector<ScreenPoint> stroke;
  ViewFrame frame;
  bool adds = true;
};
struct FinishMeasurement {};  // registers the measurement in progress
struct CommitDrawnLine {};    // the drawn line into its drawing layer
struct CloseRangePolygon {};
struct SetSectionLine {
  PlanPoint a, b;
};
struct FitViewToBox {};

using Command =
    std::variant<OpenChosenFile, OpenFile, ShowHelp, CloseNotice, CloseMessage, CloseLoadError, CloseDialog,
                 ConfirmCrsChoice, ConfirmTextColumns, AnswerConfirm, OpenWithoutSaving, CloseWithoutSaving,
                 SaveWorkFile, SavePointsAs, CancelJob, Undo, Redo, ChooseSelectShape, ChooseClipShape,
                 StartMeasuring, StopMeasuring, SetLineDrawing, SelectInShape, FinishMeasurement,
                 CommitDrawnLine, CloseRangePolygon, SetSectionLine, FitViewToBox>;

}  // namespace zelphar
