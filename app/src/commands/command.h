#pragma once
// Everything a button or a dialog choice does to the work, the jobs, the dialogs or the
// files, as a value. Panels and dialogs queue commands; `apply` carries them out. A new
// command adds its record to the list below and its case to `apply`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "jobs/job_slots.h"
#include "state/codes.h"
#include "state/overlay_state.h"
#include "state/tool_tabs.h"
#include "view/view_coords.h"
#include "zelphar/class_table.h"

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
struct UndoTinEdit {};  // 元に戻す of 三角網の編集
struct RenameClass {    // the class list's name field
  uint8_t code = 0;
  std::string name;
};
struct SetClassColour {
  uint8_t code = 0;
  Rgb colour;
};
struct SetClassVisible {
  uint8_t code = 0;
  bool visible = true;
};
struct ResetClass {  // the class's built-in name and colour
  uint8_t code = 0;
};
struct DeleteClass {  // 削除する of 分類を削除
  uint8_t code = 0, target = 0;
};
struct AskDeleteClass {  // × of a class row
  uint8_t code = 0;
};
struct SetClassStyle {  // a row of 分類設定
  uint8_t code = 0;
  ClassStyle style;
};
struct ReclassMarked {  // the marked points to a class
  uint8_t code = 0;
};
struct AddNewClass {};       // ＋ 新しい分類
struct ResetClassStyles {};  // すべて初期に戻す
struct SetDisplayLimit {     // the display-limit list: points, or -1 for 全点
  int64_t setting = 0;
};
struct ShowToolWindow {
  ToolWindow window;
  bool open = true;
};
struct ToggleTheme {};  // 明るくする / 暗くする
struct ChooseTab {      // a label of the tab bar
  ToolTab tab;
};
struct SetViewDirection {
  double yaw, pitch;  // degrees
};
struct ToggleViewLock {};  // 固定 / 固定中
struct FitWholeCloud {};   // 全体
struct SetColourMode {
  ColourMode mode;
};
struct SetShading {
  float strength;
};
struct SetMouseSpeed {
  MouseSpeedKind which;
  uint32_t level;  // 0..4
};
struct SetPointSize {
  uint32_t index;
};
struct ToggleProjection {};  // 3D 透視投影 / 3D 平行投影
struct ChooseTempFolder {};  // 変更…
struct ResetTempFolder {};   // 標準に戻す
struct SetClassFileOff {     // 分類設定ファイルを使わない
  bool on;
};
struct SetDisplayToggles {
  bool axis_arrows, view_buttons, right_column;
};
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
struct ChooseSelectShape {  // 四角・円・多角形・手書き with 選ぶ or 外す; None ends the tool
  SelectShape shape = SelectShape::None;
  bool adds = true;
};
struct ChooseClipShape {  // the range tools: 四角・円・多角形・断面
  ClipShape shape = ClipShape::None;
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
struct SetLineTool {  // 線を修正, 線を切断; None ends both
  LineTool tool = LineTool::None;
};
struct SetVertexMove {  // 点を移動
  bool on = true;
};
struct AskDeleteLine {};    // 線を削除: asks first
struct UndoCadEdit {};      // 1つ戻す of the line tools
struct OpenLayerChange {};  // レイヤ変更: the window of target layers
struct ImportDrawing {};    // 外部図形読込
struct SaveDrawing {};      // 図形を保存
struct AutoBreaklines {};   // 自動作成
struct SetTinDisplay {      // 三角網を表示, 面
  bool shown = true, faces = false;
};
struct SetDrawingSwap {  // XとYを入れ替え
  bool swap = false;
};
struct SetLayerFlags {  // a drawing layer's eye and ブレイクライン
  size_t index = 0;
  bool visible = true, breakline = false;
};
struct AskDeleteAllLayers {};  // 全部消す: asks first
struct SetUnderlay {
  size_t index = 0;
  UnderlaySettings settings;
};
struct RemoveUnderlay {  // × of an underlay
  size_t index = 0;
};
struct SetDensityShown {  // the eye of a density row
  size_t index = 0;
  bool visible = true;
};
struct SetTinEntry {  // a TIN row: its eye, colour and name
  size_t index = 0;
  bool visible = true;
  Rgb colour;
  std::string name;
};
struct SetLayerStyle {  // a drawing layer's colour and 線の太さ
  size_t index = 0;
  Rgb colour;
  float width = 1.8f;
};
struct AskDeleteLayer {  // the close button of a drawing layer: asks first
  size_t index = 0;
};
struct SetLineTargetLayer {  // a layer's radio or 選択レイヤ: where drawn lines go
  size_t index = 0;
};
struct OpenWorkFileChosen {};        // 作業を開く（.tqk）…
struct AskOverwriteWorkFile {};      // 上書き保存（.tqk）: asks first
struct ConfirmOverwriteWorkFile {};  // 上書きする
struct OpenRecordedSource {};        // 開く of 元の点群を開く
struct ClearMarks {};                // 印を外す of 無効点
struct OpenExportByClass {};         // 分類別にエクスポート…
struct ConfirmExportByClass {};  // 書き出す… of 分類別にエクスポート: the folder, then the job
struct ChooseImportFile {};      // インポート…
struct ConfirmImport {};         // 取り込む of インポート（点を足す）
struct SelectRange {             // 範囲内を足す / 範囲内を外す
  bool adds = true;
};
struct ClearRange {};       // 範囲を消す
struct RedrawRange {};      // 描き直す of the range polygon
struct SetNewLayerWindow {  // レイヤを追加, ＋ 新しいレイヤ
  bool open = true;
};
struct OpenBorvaneLink {};  // Borvane連携…: the Borvane window
struct OpenDocument {       // the help's 説明書を開く and the others: the desktop's viewer
  std::string path;
};
struct SwitchMeasureTool {  // 2点間距離・角度・長さ（多点）・面積 of the 計測 page
  uint8_t kind = 0;
};
struct RestartMeasurement {};   // 描き直す: the picks go, the tool stays
struct SetMeasurementVisible {  // a row's check box in 計測
  bool distance = false;        // the two-point list, else the angles, lengths and areas
  size_t index = 0;
  bool visible = true;
};
struct DeleteMeasurement {  // a row's × in 計測
  bool distance = false;
  size_t index = 0;
};
struct SaveMeasurementReport {};  // 計測値をCSVに保存…
struct EditFlightRoute {          // a route's header and take-off elevation fields
  size_t index = 0;
  std::string name;
  Rgb colour;
  bool visible = true;
  double take_off_elevation = 0;
};
enum class RouteRequest : uint8_t { Delete, LowestElevation, PickTakeOff, Estimate, BringIntoView };
struct FlightRouteAction {  // ×, 点群のいちばん低い標高, 離陸地点を点群でクリック, the estimate, 寄る
  RouteRequest request = RouteRequest::Delete;
  size_t index = 0;
};
struct ApplyClassChange {};   // 実行 of 分類を変える（範囲ぜんぶ）
struct UndoInvalidPoints {};  // 直前に戻す: the flags before the last range selection
struct ReclassToNewClass {};  // 新しい分類へ: the flagged points to a new class
struct MoveClassByColour {};  // 実行 of 色で分類を移す
struct SetColourPicking {     // スポイト
  bool on = true;
};
struct ChooseUnderlayFile {};  // GeoTIFF…
struct SetFlightRoutePanel {   // 飛行ルート（{}本）… of the overlay panel
  bool open = true;
};

using CommandVariant = std::variant<
    OpenChosenFile, OpenFile, ShowHelp, CloseNotice, CloseMessage, CloseLoadError, CloseDialog,
    ConfirmCrsChoice, ConfirmTextColumns, AnswerConfirm, OpenWithoutSaving, CloseWithoutSaving, SaveWorkFile,
    SavePointsAs, CancelJob, Undo, Redo, UndoTinEdit, RenameClass, SetClassColour, SetClassVisible,
    ResetClass, DeleteClass, ReclassMarked, AddNewClass, ResetClassStyles, SetDisplayLimit, ShowToolWindow,
    ToggleTheme, AskDeleteClass, SetClassStyle, ChooseTab, SetViewDirection, ToggleViewLock, FitWholeCloud,
    SetColourMode, SetShading, SetMouseSpeed, SetPointSize, ToggleProjection, ChooseTempFolder,
    ResetTempFolder, SetClassFileOff, SetDisplayToggles, RunFilterTool, SavePointsTo, ExportByClass, BuildTin,
    RebuildTin, SelectTin, AskDeleteTin, SetTinTool, ExportLandXml, ImportLandXml, RunDensity, SaveDensityCsv,
    AskDeleteDensity, ChooseFlightRoute, CreateLayer, MoveLineToLayer, CreateLayerForLine, CloseTinInfo,
    ChooseSelectShape, ChooseClipShape, StopMeasuring, SetLineDrawing, SelectInShape, FinishMeasurement,
    CommitDrawnLine, CloseRangePolygon, SetSectionLine, FitViewToBox, SetLineTool, SetVertexMove,
    AskDeleteLine, UndoCadEdit, OpenLayerChange, ImportDrawing, SaveDrawing, AutoBreaklines, SetTinDisplay,
    SetDrawingSwap, SetLayerFlags, AskDeleteAllLayers, SetUnderlay, RemoveUnderlay, OpenWorkFileChosen,
    AskOverwriteWorkFile, ConfirmOverwriteWorkFile, OpenRecordedSource, ClearMarks, OpenExportByClass,
    ConfirmExportByClass, ChooseImportFile, ConfirmImport, SelectRange, ClearRange, RedrawRange,
    SetNewLayerWindow, SetLineTargetLayer, OpenBorvaneLink, OpenDocument, SetDensityShown, SetTinEntry,
    SetLayerStyle, AskDeleteLayer, SwitchMeasureTool, RestartMeasurement, SetMeasurementVisible,
    DeleteMeasurement, SaveMeasurementReport, EditFlightRoute, FlightRouteAction, ApplyClassChange,
    UndoInvalidPoints, ReclassToNewClass, MoveClassByColour, SetColourPicking, ChooseUnderlayFile,
    SetFlightRoutePanel>;

// The variant's copy, move and destruction are defined once, in command.cpp: with this many
// alternatives, every file that queues a command would otherwise build their visit tables
// again (tens of seconds and megabytes per file). Built from any one alternative in place.
class Command : public CommandVariant {
 public:
  // In place by type: only the alternatives themselves make a command, never a value that
  // merely converts to one of them.
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Command>)
      Command(T&& alternative)  // NOLINT(google-explicit-constructor): queued as the alternative itself
      : CommandVariant(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(alternative)) {}
  Command();
  Command(const Command& other);
  Command(Command&& other) noexcept;
  Command& operator=(const Command& other);
  Command& operator=(Command&& other) noexcept;
  ~Command();
};

}  // namespace zelphar
