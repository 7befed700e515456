#pragma once
// Everything a button or a dialog choice does to the work, the jobs, the dialogs or the
// files, as a value. Panels and dialogs queue commands; `apply` carries them out. A new
// command adds its record to the list below and its case to `apply`.

#include <string>
#include <variant>

#include "jobs/job_slots.h"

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
struct RunFilterTool {};  // 実行 of the filter window: the selected tool or chain
struct SavePointsTo {     // the save-as dialog's choice: the points to a new file
  std::string destination;
  bool text = false;
};
struct ExportByClass {  // the export dialog's 書き出す: one new file per class
  ExportRequest request;
};
struct Undo {};
struct Redo {};

using Command = std::variant<OpenChosenFile, OpenFile, ShowHelp, CloseNotice, CloseMessage, CloseLoadError,
                             CloseDialog, ConfirmCrsChoice, ConfirmTextColumns, AnswerConfirm,
                             OpenWithoutSaving, CloseWithoutSaving, SaveWorkFile, SavePointsAs, CancelJob,
                             Undo, Redo, RunFilterTool, SavePointsTo, ExportByClass>;

}  // namespace zelphar
