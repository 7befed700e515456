#include "zelphar/edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <vector>

namespace zelphar {
namespace {

TEST(ClassEdits, DuplicateIndexIsRecordedOnce) {
  ClassEditHistory h;
  std::vector<uint8_t> cls(10, 0);
  const uint32_t idx[] = {5, 5, 99};
  EXPECT_EQ(set_classes_with_undo(h, cls, idx, 2), 1u);
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.records[0].indices, IndexList{5});
  EXPECT_EQ(h.records[0].previous_classes, ByteList{0});
  EXPECT_EQ(cls[5], 2);
  // Nothing changes: no record, no generation step.
  EXPECT_EQ(set_classes_with_undo(h, cls, idx, 2), 0u);
  EXPECT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.generation, 1u);
}

TEST(ClassEdits, FiftyRecordsAtMost) {
  ClassEditHistory h;
  std::vector<uint8_t> cls(60, 0);
  for (uint32_t i = 0; i < 51; ++i) {
    const uint32_t idx[] = {i};
    ASSERT_EQ(set_classes_with_undo(h, cls, idx, 9), 1u);
  }
  EXPECT_EQ(h.records.size(), 50u);
  EXPECT_EQ(h.position, 50u);
  for (int k = 0; k < 50; ++k) EXPECT_TRUE(undo_class_edit(h, cls).undone);
  // The state after the first edit: only point 0 keeps class 9.
  EXPECT_EQ(cls[0], 9);
  for (uint32_t i = 1; i < 60; ++i) EXPECT_EQ(cls[i], 0) << i;
  const UndoOutcome last = undo_class_edit(h, cls);
  EXPECT_FALSE(last.undone);
  EXPECT_EQ(last.restored, 0u);
  EXPECT_EQ(h.generation, 101u);
}

TEST(ClassEdits, NewEditDropsRedoRecords) {
  ClassEditHistory h;
  std::vector<uint8_t> cls(5, 0);
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t idx[] = {i};
    set_classes_with_undo(h, cls, idx, 1);
  }
  undo_class_edit(h, cls);
  undo_class_edit(h, cls);
  const uint32_t idx[] = {4};
  set_classes_with_undo(h, cls, idx, 3);
  EXPECT_EQ(h.records.size(), 2u);
  EXPECT_EQ(h.position, 2u);
  EXPECT_FALSE(redo_class_edit(h, cls));
}

TEST(ClassEdits, UndoRedoRoundTrip) {
  ClassEditHistory h;
  // Points beyond the four keep the edit listed (three changes in 200 points).
  auto with_rest = [](std::vector<uint8_t> v) {
    v.resize(200, 9);
    return v;
  };
  std::vector<uint8_t> cls = with_rest({0, 1, 2, 3});
  const uint32_t idx[] = {0, 1, 2, 3};
  EXPECT_EQ(set_classes_with_undo(h, cls, idx, 2), 3u);
  ASSERT_EQ(h.records[0].form, ClassEditForm::Listed);
  EXPECT_EQ(undo_class_edit(h, cls).restored, 3u);
  EXPECT_EQ(cls, with_rest({0, 1, 2, 3}));
  auto redone = redo_class_edit(h, cls);
  ASSERT_TRUE(redone);
  EXPECT_EQ(*redone, 3u);
  EXPECT_EQ(cls, with_rest({2, 2, 2, 2}));
  EXPECT_EQ(h.generation, 3u);
  EXPECT_FALSE(redo_class_edit(h, cls));
  // Indices beyond a shrunken class list are skipped.
  undo_class_edit(h, cls);
  std::vector<uint8_t> shorter = {2, 2};
  EXPECT_EQ(redo_class_edit(h, shorter), std::optional<uint64_t>(2));
}

// Large lists are worked in blocks on all cores when they ascend, in order otherwise; both
// must give the one-pass edit: the changed points once each, in the order given.
TEST(ClassEdits, LargeEditsMatchTheOnePassEdit) {
  const size_t n = 300'000;
  std::vector<uint8_t> start(n);
  for (size_t i = 0; i < n; ++i) start[i] = static_cast<uint8_t>(i % 5 == 0 ? 6 : i % 3);
  std::vector<uint32_t> ascending, shuffled;
  for (uint32_t i = 1; i < n; i += 2) ascending.push_back(i);
  ascending.push_back(static_cast<uint32_t>(n + 7));  // beyond the cloud
  shuffled = ascending;
  std::reverse(shuffled.begin(), shuffled.end());
  shuffled.push_back(shuffled[100]);  // a point twice
  for (const auto* list : {&ascending, &shuffled}) {
    std::vector<uint8_t> cls = start;
    std::bitset<256> codes;
    ClassEdit e = change_classes(cls, *list, 6, &codes);
    ClassEdit expect;
    std::vector<uint8_t> one = start;
    for (uint32_t i : *list) {
      if (i >= n || one[i] == 6) continue;
      expect.indices.push_back(i);
      expect.previous_classes.push_back(one[i]);
      one[i] = 6;
    }
    EXPECT_EQ(e.indices, expect.indices);
    EXPECT_EQ(e.previous_classes, expect.previous_classes);
    EXPECT_EQ(e.indices.capacity(), e.indices.size()) << "exactly sized";
    EXPECT_EQ(cls, one);
    EXPECT_EQ(codes, std::bitset<256>(0b1000111));  // 0, 1, 2 before, 6 after
    EXPECT_EQ(class_edit_codes(e), codes);
    EXPECT_EQ(write_class_edit(e, cls, true), expect.indices.size());
    EXPECT_EQ(cls, start);
    EXPECT_EQ(write_class_edit(e, cls, false), expect.indices.size());
    EXPECT_EQ(cls, one);
  }
}

// Each step keeps the smallest of its three forms, and undo and redo give back every class
// exactly, whatever the form, over several blocks of points and through a mixed history.
TEST(ClassEdits, EachStepTakesItsSmallestFormAndRestoresExactly) {
  const size_t n = 200'003;  // several blocks, the last one partial
  const uint64_t words = (n + 63) / 64;
  std::vector<uint8_t> start(n);
  for (size_t i = 0; i < n; ++i) start[i] = static_cast<uint8_t>((i * 7919) % 11);
  struct Case {
    const char* name;
    size_t step;  // every step-th point
    bool repeat;  // each listed twice
    bool up;      // in point order (else from the last one down)
    ClassEditForm form;
  };
  const Case cases[] = {
      {"small", 50'000, false, false, ClassEditForm::Listed},
      {"sparse", 40, false, true, ClassEditForm::Listed},
      {"dense", 3, true, false, ClassEditForm::Marked},
      {"half in point order", 2, false, true, ClassEditForm::Marked},
      {"all changed", 1, false, false, ClassEditForm::Whole},
  };
  ClassEditHistory h;
  std::vector<uint8_t> cls = start;
  std::vector<std::vector<uint8_t>> states{cls};
  for (const Case& c : cases) {
    std::vector<uint32_t> list;
    for (size_t i = n; i-- > 0;) {
      if (i % c.step) continue;
      list.push_back(static_cast<uint32_t>(i));
      if (c.repeat) list.push_back(static_cast<uint32_t>(i));
    }
    if (c.up) std::reverse(list.begin(), list.end());
    // All changed: every point takes a class none of them had.
    const uint8_t to = c.step == 1 ? 200 : static_cast<uint8_t>(c.step % 11);
    std::vector<uint8_t> expect = cls;
    uint64_t changed = 0;
    for (uint32_t i : list) {
      changed += expect[i] != to;
      expect[i] = to;
    }
    ASSERT_EQ(set_classes_with_undo(h, cls, list, to), changed) << c.name;
    const ClassEdit& e = h.records.back();
    EXPECT_EQ(e.form, c.form) << c.name;
    EXPECT_EQ(changed_points(e), changed) << c.name;
    const uint64_t bytes[] = {changed * 5, words * 8 + changed, n};
    EXPECT_EQ(class_edit_bytes(e), bytes[static_cast<size_t>(c.form)]) << c.name;
    EXPECT_LE(class_edit_bytes(e), std::min({bytes[0], bytes[1], bytes[2]})) << c.name;
    EXPECT_EQ(cls, expect) << c.name;
    states.push_back(cls);
  }
  // Twice down and up: a whole step exchanges its classes each way.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = states.size() - 1; k-- > 0;) {
      ASSERT_TRUE(undo_class_edit(h, cls).undone);
      ASSERT_EQ(cls, states[k]) << "undo to state " << k;
    }
    for (size_t k = 1; k < states.size(); ++k) {
      ASSERT_TRUE(redo_class_edit(h, cls));
      ASSERT_EQ(cls, states[k]) << "redo to state " << k;
    }
  }
}

}  // namespace
}  // namespace zelphar
