// The one undo history: class steps as the undo table says, each kind's bound, undo and
// redo in order across kinds, a kind undone out of turn, and records whose cloud, TIN or
// classes changed meaning dropped rather than applied.

#include "state/edit_history.h"

#include <gtest/gtest.h>

#include "zelphar/tin_edit.h"

namespace zelphar {
namespace {

TEST(EditHistory, NothingToUndoOrRedoSaysSo) {
  EditHistory h;
  std::vector<uint8_t> classes(4, 1);
  const EditTargets t{classes};
  const StepOutcome undo = undo_edit(h, t);
  EXPECT_FALSE(undo.kind);
  EXPECT_EQ(class_step_message(undo, true), "これ以上できません");
  EXPECT_EQ(class_step_message(redo_edit(h, t), false), "これ以上できません");
  EXPECT_EQ(h.class_generation, 0u);
}

TEST(EditHistory, ClassEditUndoRedoMessagesAndCounter) {
  EditHistory h;
  reset_history(h, 6);
  std::vector<uint8_t> classes = {1, 2, 2, 3, 1, 1};
  const uint32_t picked[] = {0, 1, 3, 3, 9};
  EXPECT_EQ(edit_classes(h, classes, picked, 2), 2u);  // 1 already 2, 9 outside, 3 twice
  EXPECT_EQ(classes, (std::vector<uint8_t>{2, 2, 2, 2, 1, 1}));
  const auto& rec = std::get<ClassEditRecord>(h.records[0]).edit;
  // Two of six points at five bytes each would cost more than the six classes whole.
  EXPECT_EQ(rec.form, ClassEditForm::Whole);
  EXPECT_EQ(class_edit_bytes(rec), 6u);
  const EditTargets t{classes};
  const StepOutcome u = undo_edit(h, t);
  EXPECT_EQ(class_step_message(u, true), "2 点を元に戻しました");
  EXPECT_EQ(classes, (std::vector<uint8_t>{1, 2, 2, 3, 1, 1}));
  EXPECT_EQ(class_step_message(redo_edit(h, t), false), "2 点をやり直しました");
  EXPECT_EQ(classes, (std::vector<uint8_t>{2, 2, 2, 2, 1, 1}));
  EXPECT_EQ(h.class_generation, 3u);
  const uint32_t none[] = {0};
  EXPECT_EQ(edit_classes(h, classes, none, 2), 0u);  // nothing changed, nothing recorded
  EXPECT_EQ(h.records.size(), 1u);
}

TEST(EditHistory, ShorterOldClassListChangesOnlyThatManyPoints) {
  EditHistory h;
  reset_history(h, 5);
  ClassEditRecord r;
  r.edit.indices = {0, 1, 2, 4};
  r.edit.previous_classes = {7, 8};
  r.edit.new_class = 3;
  h.records.push_back(r);
  h.position = 1;
  std::vector<uint8_t> classes(5, 3);
  const StepOutcome u = undo_edit(h, EditTargets{classes});
  EXPECT_EQ(u.points, 2u);
  EXPECT_EQ(classes, (std::vector<uint8_t>{7, 8, 3, 3, 3}));
}

// Points imported after a step keep their classes when it is undone and redone, whatever
// the step's form.
TEST(EditHistory, CompactStepsLeaveAppendedPointsAlone) {
  const size_t n = 1000;
  for (const size_t stride : {size_t{1}, size_t{2}, size_t{100}}) {
    EditHistory h;
    reset_history(h, n);
    std::vector<uint8_t> classes(n, 1);
    std::vector<uint32_t> picked;
    for (uint32_t i = 0; i < n; i += static_cast<uint32_t>(stride)) picked.push_back(i);
    ASSERT_EQ(edit_classes(h, classes, picked, 6), picked.size());
    const std::vector<uint8_t> after = classes;
    classes.resize(n + 10, 9);
    note_points_appended(h, classes.size());
    EXPECT_EQ(undo_edit(h, EditTargets{classes}).points, picked.size()) << stride;
    std::vector<uint8_t> expect(n, 1);
    expect.resize(n + 10, 9);
    EXPECT_EQ(classes, expect) << stride;
    EXPECT_EQ(redo_edit(h, EditTargets{classes}).points, picked.size()) << stride;
    expect = after;
    expect.resize(n + 10, 9);
    EXPECT_EQ(classes, expect) << stride;
  }
}

TEST(EditHistory, ClassEditsKeepTheNewestFifty) {
  EditHistory h;
  std::vector<uint8_t> classes(1, 0);
  const uint32_t p[] = {0};
  for (int i = 1; i <= 51; ++i) edit_classes(h, classes, p, static_cast<uint8_t>(i));
  EXPECT_EQ(h.records.size(), kMaxClassEdits);
  int undone = 0;
  while (undo_edit(h, EditTargets{classes}).kind) ++undone;
  EXPECT_EQ(undone, 50);
  EXPECT_EQ(classes[0], 1);  // the first edit itself stays
}

Tin square() {
  Tin t;
  t.vertices = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}};
  t.triangles = {0, 2, 1, 0, 3, 2};
  return t;
}

TEST(EditHistory, TwentyOneFlipsKeepTwentySnapshots) {
  EditHistory h;
  Tin tin = square();
  std::optional<Tin> after_first;
  for (int i = 0; i < 21; ++i) {
    Tin before = tin;
    const bool diagonal = i % 2 == 0;
    ASSERT_TRUE(tin_flip_edge(tin, diagonal ? 0 : 1, diagonal ? 2 : 3).ok()) << i;
    record_edit(h, TinEditStep{7, std::move(before)});
    if (i == 0) after_first = tin;
  }
  EXPECT_EQ(h.records.size(), kMaxTinSnapshots);
  const EditTargets t{{}, &tin, 7};
  int undone = 0;
  while (undo_newest_of(h, t, EditKind::Tin).kind) ++undone;
  EXPECT_EQ(undone, 20);
  EXPECT_EQ(tin, *after_first);
}

TEST(EditHistory, KindsUndoNewestFirstAndOneKindOutOfTurn) {
  EditHistory h;
  std::vector<uint8_t> classes(3, 0);
  Tin tin = square();
  const Tin original = tin;
  const uint32_t a[] = {0}, b[] = {1};
  edit_classes(h, classes, a, 5);
  Tin before = tin;
  ASSERT_TRUE(tin_flip_edge(tin, 0, 2).ok());
  record_edit(h, TinEditStep{1, std::move(before)});
  edit_classes(h, classes, b, 6);
  const Tin flipped = tin;
  const EditTargets t{classes, &tin, 1};

  EXPECT_EQ(undo_edit(h, t).kind, EditKind::Classes);
  EXPECT_EQ(undo_edit(h, t).kind, EditKind::Tin);
  EXPECT_EQ(tin, original);
  EXPECT_EQ(redo_edit(h, t).kind, EditKind::Tin);
  EXPECT_EQ(tin, flipped);
  EXPECT_EQ(redo_edit(h, t).kind, EditKind::Classes);
  EXPECT_EQ(classes, (std::vector<uint8_t>{5, 6, 0}));

  EXPECT_EQ(undo_edit(h, t).kind, EditKind::Classes);  // leaves one record to redo
  EXPECT_EQ(undo_newest_of(h, t, EditKind::Tin).kind, EditKind::Tin);
  EXPECT_EQ(tin, original);
  EXPECT_FALSE(h.can_redo());  // undone out of turn: the redo records are gone
  EXPECT_EQ(h.records.size(), 1u);
  EXPECT_EQ(undo_edit(h, t).kind, EditKind::Classes);
  EXPECT_EQ(classes, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(EditHistory, StaleRecordsAreDroppedNotApplied) {
  EditHistory h;
  Tin tin = square();
  Tin before = tin;
  ASSERT_TRUE(tin_flip_edge(tin, 0, 2).ok());
  record_edit(h, TinEditStep{1, before});
  std::vector<uint8_t> classes(4, 0);
  const uint32_t p[] = {3};
  edit_classes(h, classes, p, 9);

  // Another cloud of another size, installed without resetting the history.
  std::vector<uint8_t> other(2, 4);
  const StepOutcome u = undo_edit(h, EditTargets{other, &tin, 1});
  EXPECT_EQ(u.kind, EditKind::Tin);  // the class record went, the TIN step still applied
  EXPECT_EQ(other, (std::vector<uint8_t>{4, 4}));
  EXPECT_EQ(tin, before);

  // The TIN was rebuilt (a new key): its snapshots no longer apply.
  EXPECT_EQ(redo_edit(h, EditTargets{other, &tin, 2}).kind, std::nullopt);
  EXPECT_TRUE(h.records.empty());
  EXPECT_EQ(tin, before);
}

TEST(EditHistory, NewCloudResetsAndAppendedPointsKeepRecords) {
  EditHistory h;
  std::vector<uint8_t> classes(3, 0);
  const uint32_t p[] = {0, 2};
  edit_classes(h, classes, p, 4);
  classes.resize(5, 1);  // an import appended two points
  note_points_appended(h, classes.size());
  EXPECT_EQ(undo_edit(h, EditTargets{classes}).points, 2u);
  EXPECT_EQ(classes, (std::vector<uint8_t>{0, 0, 0, 1, 1}));
  reset_history(h, 5);
  EXPECT_TRUE(h.records.empty());
  EXPECT_EQ(h.class_generation, 0u);
}

TEST(EditHistory, CodesGivenANewMeaningDropTheRecordsThatDependOnThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> targets;  // each edit moves point i to targets[i]
    size_t undone;                 // edits undone before forgetting
    uint8_t forgotten;
    size_t kept, position;
  } cases[] = {
      {"newest applied mentions it: all older go", {11, 3, 4}, 0, 4, 0, 0},
      {"oldest mentions it", {11, 3, 4}, 0, 11, 2, 2},
      {"middle", {3, 11, 4}, 0, 11, 1, 1},
      {"undone record mentions it: it and newer go", {3, 4, 11}, 2, 11, 2, 1},
      {"no record mentions it", {3, 4, 5}, 1, 20, 3, 2},
  };
  for (const Case& c : cases) {
    EditHistory h;
    std::vector<uint8_t> classes(c.targets.size(), 0);
    for (uint32_t i = 0; i < c.targets.size(); ++i) {
      const uint32_t p[] = {i};
      edit_classes(h, classes, p, c.targets[i]);
    }
    for (size_t i = 0; i < c.undone; ++i) undo_edit(h, EditTargets{classes});
    std::bitset<256> codes;
    codes.set(c.forgotten);
    forget_class_codes(h, codes);
    EXPECT_EQ(h.records.size(), c.kept) << c.what;
    EXPECT_EQ(h.position, c.position) << c.what;
  }
}

TEST(EditHistory, DrawingEditsUndoAndReportBreaklines) {
  EditHistory h;
  std::vector<CadLayer> layers(1);
  layers[0].breakline = true;
  layers[0].polylines = {{{0, 0, 0}, {1, 1, 1}}};
  const auto original = layers[0].polylines;
  layers[0].polylines.push_back({{5, 5, 5}, {6, 6, 6}});
  record_edit(h, line_added(0, 1));
  const EditTargets t{{}, nullptr, 0, &layers};
  EXPECT_EQ(newest_applied(h, EditKind::Drawing), &h.records[0]);
  const StepOutcome u = undo_newest_of(h, t, EditKind::Drawing);
  EXPECT_EQ(u.kind, EditKind::Drawing);
  EXPECT_TRUE(u.breaklines_changed);
  EXPECT_EQ(layers[0].polylines, original);

  record_edit(h, line_deleted(0, 5, {}));  // an index that no longer fits
  EXPECT_FALSE(undo_edit(h, t).kind);
  EXPECT_TRUE(h.records.empty());
  EXPECT_EQ(layers[0].polylines, original);
}

}  // namespace
}  // namespace zelphar
