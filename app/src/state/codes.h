#pragma once
// The codes the application numbers: colour modes, shapes, axis choices and the kinds of
// yes/no question. Their values are the numbers the settings, self-tests and renderer use.

#include <cstdint>

namespace zelphar {

enum class ColourMode : uint8_t { Classes = 0, Rgb = 1, Height = 2 };

// The three mouse speeds of the View page, in the order of their settings file.
enum class MouseSpeedKind : uint8_t { Zoom = 0, Rotation = 1, Pan = 2 };

// The range tools' clip shape; None draws every point.
enum class ClipShape : uint8_t { None = 0, Rectangle = 1, Circle = 2, Polygon = 3, Section = 4 };

// The selection tools' shape; None leaves the primary button to panning.
enum class SelectShape : uint8_t { None = 0, Rectangle = 1, Circle = 2, Polygon = 3, Freehand = 4 };

// The order of a LAS file's first two coordinates, as the coordinate-system dialog chose it.
enum class AxisChoice : uint8_t { SurveyOrder = 0, XEast = 1, NotChosen = 2 };

// The yes/no questions the confirmation popup asks.
enum class ConfirmKind : uint8_t {
  DeleteTin = 0,
  DeleteDensity = 1,
  DeleteAllLayers = 2,
  DeleteLayer = 3,
  DeleteLine = 4,
  MoveLineToLayer = 5,
  UndoDrawingEdit = 6,
  MoveVertex = 7,
  AutoBreaklines = 8,
  BreaklineChange = 9,
  CommitLine = 10,
};

// The tool windows the panels open beside the view; each has its open flag in ViewState.
enum class ToolWindow : uint8_t { ClassSettings, ChangeClass };

// The TIN edit tool; None draws the TIN without edit handles.
enum class TinTool : uint8_t {
  FlipEdge = 0,
  DeleteVertex = 1,
  DeleteFace = 2,
  CreateFace = 3,
  FillHole = 4,
  None = 255,
};

}  // namespace zelphar
