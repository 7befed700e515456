/*
 * Checks the callbacks that carry progress into shared cells and answer whether the work may go
 * on. A report is stored first; the answer is false once cancel is set.
 */
#include "zelphar/progress.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

TEST(ProgressCells, SinksStoreAndAnswerCancel) {
  auto cells = std::make_shared<ProgressCells>();
  const ProgressSink pair = progress_into(cells);
  const ProgressSink borrowed = progress_into(*cells);
  const ByteProgress bytes = byte_progress_into(cells);
  EXPECT_TRUE(pair(3, 10));
  EXPECT_EQ(cells->done, 3u);
  EXPECT_EQ(cells->total, 10u);
  EXPECT_TRUE(bytes(7));
  EXPECT_EQ(cells->done, 7u);
  EXPECT_EQ(cells->total, 10u);  // the byte form leaves the total alone

  cells->cancel = true;
  EXPECT_FALSE(pair(4, 10));
  EXPECT_FALSE(borrowed(5, 10));
  EXPECT_FALSE(bytes(8));
  EXPECT_EQ(cells->done, 8u);  // the last report still lands
}

TEST(ProgressCells, SharedSinkKeepsTheCellsAlive) {
  ProgressSink sink;
  {
    auto cells = std::make_shared<ProgressCells>();
    sink = progress_into(cells);
  }
  // The block's own pointer is gone by now, so the sink must share ownership of the cells it
  // writes to.
  EXPECT_TRUE(sink(1, 2));
}

}  // namespace
}  // namespace zelphar
