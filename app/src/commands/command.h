#pragma once
// Everything a button or a dialog choice does to the work, the jobs, the dialogs or the
// files, as a value. Panels and dialogs queue commands; `apply` carries them out. A new
// command adds its record to the list below and its case to `apply`.

#include <cstddef>
#include <string>
#include <variant>

#include "jobs/job_slots.h"
#include "state/codes.h"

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
struct BuildTin {};    // 作成 of 三角網作成
struct RebuildTin {};  // 作り直す
struct SelectTin {
  size_t index;
};
struct AskDeleteTin {  // the TIN list's delete: asks first
  size_t index;
};
struct SetTinTool {
  TinTool tool;
};
struct ExportLandXml {};   // LandXML書出
struct ImportLandXml {};   // LandXML読込
struct RunDensity {};      // 実行 of 点密度作成
struct SaveDensityCsv {};  // CSV保存… of 点密度の結果
struct AskDeleteDensity {  // 消す of 点密度の結果: asks first
  size_t index;
};
struct ChooseFlightRoute {};  // 飛行ルート (KML)…
struct CreateLayer {};        // 作る of 新しいレイヤ
struct MoveLineToLayer {      // a layer button of 移すレイヤ
  size_t target;
};
struct CreateLayerForLine {};  // 作って移す
struct CloseTinInfo {};        // the close button of 三角網

using Command =
    std::variant<OpenChosenFile, OpenFile, ShowHelp, CloseNotice, CloseMessage, CloseLoadError, CloseDialog,
                 ConfirmCrsChoice, ConfirmTextColumns, AnswerConfirm, OpenWithoutSaving, CloseWithoutSaving,
                 SaveWorkFile, SavePointsAs, CancelJob, Undo, Redo, BuildTin, RebuildTin, SelectTin,
                 AskDeleteTin, SetTinTool, ExportLandXml, ImportLandXml, RunDensity, SaveDensityCsv,
                 AskDeleteDensity, ChooseFlightRoute, CreateLayer, MoveLineToLayer, CreateLayerForLine,
                 CloseTinInfo>;

}  // namespace zelphar
