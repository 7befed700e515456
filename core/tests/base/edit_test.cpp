#include "zelphar/edit.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(h.records[0].indices, std::vector<uint32_t>{5});
  EXPECT_EQ(h.records[0].previous_classes, std::vector<uint8_t>{0});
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
  std::vector<uint8_t> cls = {0, 1, 2, 3};
  const uint32_t idx[] = {0, 1, 2, 3};
  EXPECT_EQ(set_classes_with_undo(h, cls, idx, 2), 3u);
  EXPECT_EQ(undo_class_edit(h, cls).restored, 3u);
  EXPECT_EQ(cls, (std::vector<uint8_t>{0, 1, 2, 3}));
  auto redone = redo_class_edit(h, cls);
  ASSERT_TRUE(redone);
  EXPECT_EQ(*redone, 3u);
  EXPECT_EQ(cls, (std::vector<uint8_t>{2, 2, 2, 2}));
  EXPECT_EQ(h.generation, 3u);
  EXPECT_FALSE(redo_class_edit(h, cls));
  // Indices beyond a shrunken class list are skipped.
  undo_class_edit(h, cls);
  std::vector<uint8_t> shorter = {2, 2};
  EXPECT_EQ(redo_class_edit(h, shorter), std::optional<uint64_t>(2));
}

}  // namespace
}  // namespace zelphar
