#pragma once
// The self-test run and the user's ZELPHAR_ settings, read from the environment once at
// start. This is the only reader of ZELPHAR_ variables; everything else asks the plan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/tool_tabs.h"

namespace zelphar {

struct SelfTestPlan {
  // Some self-test variable is set: no single-instance lock and no closing question.
  bool any = false;
  std::optional<std::string> shot;                  // ZELPHAR_SHOT: the window's picture, then close
  bool height_colours = false;                      // ZELPHAR_HEIGHT
  float edl_strength = 0;                           // ZELPHAR_EDL
  bool fps = false;                                 // ZELPHAR_FPS: turn the view and print the frame rate
  ToolTab tab = ToolTab::View;                      // ZELPHAR_TAB
  std::optional<std::string> clip_test, auto_pick;  // ZELPHAR_CLIPTEST, ZELPHAR_AUTOPICK
  bool overlay = false;                             // ZELPHAR_OVERLAY: the picture waits for an underlay
  bool borvane = false;                             // ZELPHAR_BORVANE: the picture waits for the parcels
  bool tin_bench = false;                           // ZELPHAR_TINBENCH: no picture
  bool text_auto = false;    // ZELPHAR_TXTAUTO: text files load without the column dialog
  bool crs_dialog = false;   // ZELPHAR_CRSDLG: the coordinate dialog even in a self-test
  bool direct_load = false;  // a hook that loads the given file at once

  // The hooks of the per-frame update and the view; a value that is no valid text counts
  // as unset where the hook uses it.
  std::optional<std::string> save_test;     // ZELPHAR_SAVETEST: save the points there, then close
  std::optional<uint32_t> filter_test;      // ZELPHAR_FILTERTEST: the entry of the tool order
  std::optional<std::string> export_dir;    // ZELPHAR_EXPORTDIR: the export's folder
  std::optional<std::string> overlay_path;  // ZELPHAR_OVERLAY: the underlay to load
  std::optional<std::string> work_save;     // ZELPHAR_TPKTEST: save the work file there
  bool work_edit = false;                   // ZELPHAR_TPKEDIT: class 9 on every 1000th point first
  bool work_overwrite = false;              // ZELPHAR_TPKOVER: the save may replace the file
  bool work_wait_imports = false;           // ZELPHAR_TPKWAIT: the save waits for imported sets
  std::optional<std::string> work_open;     // ZELPHAR_TPKOPEN: open the work file, print what came back
  bool tin_popup = false;                   // ZELPHAR_TINPOPUP
  bool selection_test = false;              // ZELPHAR_SELTEST
  std::optional<std::string> inject;        // ZELPHAR_INJECT: the raw-input scenario
  std::optional<std::string> kml_test;      // ZELPHAR_KMLTEST
  bool analysis = false;                    // ZELPHAR_ANALYSIS
  std::optional<double> analysis_cell;      // ZELPHAR_CELL
  std::optional<std::string> import_test;   // ZELPHAR_IMPORTTEST: the file to import
  std::optional<std::string> import_save;   // ZELPHAR_IMPSAVE: then the merged cloud saved there
  bool section_test = false;                // ZELPHAR_SECTIONTEST: a section band after each install
  std::optional<std::string> edit_test;     // ZELPHAR_EDITTEST: a range class change after each install
  bool invalid_test = false;                // ZELPHAR_INVTEST: the marks' commands after a filter tool
  bool tin_tool = false;                    // ZELPHAR_TINTOOL: the TIN edit tools by synthetic clicks
  bool kml_fit = false;                     // ZELPHAR_KMLFIT: with the route test, the view on the route
  bool break_test = false;                  // ZELPHAR_BREAKTEST: with the analysis, a drawn breakline
  std::optional<std::string> cad;           // ZELPHAR_CAD: with the analysis, a drawing as breaklines
  bool layers = false;                      // ZELPHAR_LAYERS: with the analysis, a second TIN

  // The user's own settings (not self-tests).
  uint64_t tile_points = 0;                // ZELPHAR_TILE_POINTS, as the filters take it
  uint64_t max_edges = 0;                  // ZELPHAR_MAXEDGES
  std::optional<std::string> borvane_dir;  // ZELPHAR_BORVANE_DIR
};

// True for the variables of the self-test hooks. The user's own settings
// (ZELPHAR_TILE_POINTS, ZELPHAR_MAXEDGES, ZELPHAR_BORVANE_DIR) are not self-tests: a user
// who sets one still gets one instance and the closing question.
bool is_self_test_variable(std::string_view name);

// Whether any variable of the environment block ("NAME=value" entries) is a self-test one.
bool environment_has_self_test(char** environment);

// The plan of an environment block ("NAME=value" entries, null-terminated).
SelfTestPlan read_self_test_plan(char** environment);
// The plan of this process's environment.
SelfTestPlan read_self_test_plan();

}  // namespace zelphar
