/*
 * Follows breakline flags on drawing layers and the axis swap through to what they ask of the TIN:
 * nothing, a rebuild, or a question first. A caller takes the state before a change, makes the
 * change and lets settle_breakline_change decide. A change that needs a question is undone and
 * parked until it is applied, and can be restored if the rebuild fails. The last test covers
 * turning visible layers into breaklines in one step.
 */
#include "overlays/breaklines.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

// The scene's lines from (10, 20) to (30, 40) lie inside this extent; those moved to 500 and
// beyond lie outside.
constexpr CloudExtent kExtent{0, 0, 100, 100, 50, 50};

// Owns the layers and the edit state that d() bundles for the calls under test. The swap flag is
// not part of that bundle and is passed separately.
struct Scene {
  std::vector<CadLayer> layers;
  DrawingEditState edit;
  EditHistory history;
  bool swap = false;
  DrawingLayers d() { return {layers, edit, history}; }

  Scene(size_t n, bool breakline) {
    layers.resize(n);
    for (size_t i = 0; i < n; ++i) {
      layers[i].name = "L" + std::to_string(i);
      layers[i].polylines = {{{10, 20, 1}, {30, 40, 1}}};
      layers[i].breakline = breakline;
    }
  }
};

TEST(BreaklineToggle, WhatAChangeAsksOfTheTin) {
  // The second TinState flag marks a TIN edited by hand. It leads to a question only if the change
  // touches breaklines: a swap without any asks for nothing even then.
  const struct {
    const char* what;
    bool layer_breakline, flip_flag, flip_swap;
    TinState tin;
    BreaklineFollow follow;
    bool notice;
  } cases[] = {
      {"nothing changed", false, false, false, {true, false}, BreaklineFollow::Nothing, false},
      {"swap without breaklines", false, false, true, {true, true}, BreaklineFollow::Nothing, false},
      {"swap with breaklines", true, false, true, {true, false}, BreaklineFollow::Rebuild, false},
      {"flag on, TIN", false, true, false, {true, false}, BreaklineFollow::Rebuild, false},
      {"flag on, no TIN", false, true, false, {false, false}, BreaklineFollow::Nothing, true},
      {"flag off, hand-edited TIN", true, true, false, {true, true}, BreaklineFollow::AskFirst, false},
  };
  for (const auto& c : cases) {
    Scene s(2, c.layer_breakline);
    // Must be taken before the flips below, since the change is found by comparing with it.
    const BreaklineState before = breakline_state(s.layers, s.swap);
    if (c.flip_flag) s.layers[1].breakline = !s.layers[1].breakline;
    if (c.flip_swap) s.swap = !s.swap;
    const BreaklineChange r = settle_breakline_change(s.d(), s.swap, before, c.tin);
    EXPECT_EQ(r.follow, c.follow) << c.what;
    EXPECT_EQ(r.no_tin_notice, c.notice) << c.what;
  }
}

TEST(BreaklineToggle, AParkedChangeWaitsUndoneUntilYes) {
  Scene s(2, false);
  const BreaklineState before = breakline_state(s.layers, s.swap);
  s.layers[0].breakline = true;
  s.swap = true;
  // Asking first also puts the flag and the swap back, so the drawing matches the existing TIN
  // while the question is open.
  ASSERT_EQ(settle_breakline_change(s.d(), s.swap, before, {true, true}).follow, BreaklineFollow::AskFirst);
  EXPECT_FALSE(s.layers[0].breakline);
  EXPECT_FALSE(s.swap);
  // Makes the parked change and returns the state from before it, which the caller needs if the
  // rebuild fails.
  const auto prior = apply_parked_breakline_change(s.d(), s.swap);
  ASSERT_TRUE(prior);
  EXPECT_TRUE(s.layers[0].breakline);
  EXPECT_TRUE(s.swap);
  restore_breakline_state(s.d(), s.swap, *prior);  // the rebuild failed
  EXPECT_FALSE(s.layers[0].breakline);
  EXPECT_FALSE(s.swap);
  // The parked change holds flags for two layers; with one layer left they no longer match, so it
  // is refused.
  s.layers.pop_back();
  EXPECT_FALSE(apply_parked_breakline_change(s.d(), s.swap)) << "one flag per layer no longer";
}

TEST(BreaklineAuto, VisibleLayersOverTheCloudBecomeBreaklines) {
  EXPECT_EQ(auto_breaklines_step({}, {false, false}), AutoBreaklineStep::NoTin);
  EXPECT_EQ(auto_breaklines_step({}, {true, false}), AutoBreaklineStep::ImportFirst);
  Scene s(3, false);
  EXPECT_EQ(auto_breaklines_step(s.layers, {true, true}), AutoBreaklineStep::AskFirst);
  EXPECT_EQ(auto_breaklines_step(s.layers, {true, false}), AutoBreaklineStep::UseNow);

  s.layers[1].visible = false;
  s.layers[2].polylines = {{{500, 500, 1}, {600, 600, 1}}};
  s.layers[0].visible = false;
  // Layer 2 is the one still visible, and its line lies outside the extent.
  auto none = mark_visible_layers_as_breaklines(s.d(), false, kExtent);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.err().text, kNoLinesOverCloudText);
  s.layers[0].visible = true;
  // One visible layer over the cloud is enough for the step to go ahead. It then marks every
  // visible layer, so layer 2 gets the flag although its line lies elsewhere.
  auto before = mark_visible_layers_as_breaklines(s.d(), false, kExtent);
  ASSERT_TRUE(before.ok());
  EXPECT_TRUE(s.layers[0].breakline);
  EXPECT_FALSE(s.layers[1].breakline) << "hidden layers keep their flag";
  EXPECT_TRUE(s.layers[2].breakline);
  // Layers 0 and 2 bring one line each; the hidden layer's line is not counted.
  EXPECT_EQ(breaklines_rebuilt_message(s.layers),
            "図面の線 2本をブレイクラインにして、三角網を作り直しました。");
  restore_breakline_flags(s.layers, *before);
  EXPECT_FALSE(s.layers[0].breakline);
  // With nothing visible the error differs from the one for visible lines that miss the cloud.
  for (CadLayer& l : s.layers) l.visible = false;
  auto hidden = mark_visible_layers_as_breaklines(s.d(), false, kExtent);
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.err().text, kNoVisibleLinesText);
}

}  // namespace
}  // namespace zelphar
