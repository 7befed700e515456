// The save command's name rules: the proposed stem and the extension a destination gets.

#include "commands/save_points.h"

#include <gtest/gtest.h>

#include "jobs/export_job.h"
#include "jobs/save_errors.h"

namespace zelphar {
namespace {

// The two tables pair a path with its result: first the proposed stem, then the destination
// together with whether it counts as a text file.
TEST(SaveNames, StemsAndDestinations) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // Only the last extension goes, so "a.b.laz" gives "a.b". A name that is nothing but a leading
  // dot and letters is kept whole, and an empty name gives 点群.
  for (const Case& c : {Case{"/d/survey.las", "survey"}, Case{"/d/a.b.laz", "a.b"}, Case{"/d/.las", ".las"},
                        Case{"/d/..", ".."}, Case{"/d/", "点群"}, Case{"/d/noext", "noext"}})
    EXPECT_EQ(file_stem_of(c.path), c.stem) << c.path;
  struct Dest {
    const char* chosen;
    const char* written;
    bool text;
  };
  // A known extension is kept in the case it was typed. Any other gets .laz appended, not swapped
  // in, so x.xyz becomes x.xyz.laz.
  for (const Dest& d : {Dest{"/d/x.LAS", "/d/x.LAS", false}, Dest{"/d/x.xyz", "/d/x.xyz.laz", false},
                        Dest{"/d/x.csv", "/d/x.csv", true}, Dest{"/d/x.Txt", "/d/x.Txt", true},
                        Dest{"/d/a", "/d/a.laz", false}, Dest{"/d/.las", "/d/.las.laz", false},
                        Dest{"/d/x.laz", "/d/x.laz", false}}) {
    EXPECT_EQ(save_destination(d.chosen), d.written) << d.chosen;
    EXPECT_EQ(is_text_points_path(save_destination(d.chosen)), d.text) << d.chosen;
  }
}

TEST(ExportOutcome, AFailurePartWayNamesTheFilesAlreadyWritten) {
  const ExportOutcome done{{{"/d/s_地面(2).laz", 5}}, std::nullopt};
  EXPECT_EQ(export_outcome_text(done),
            "1 個のファイルに書き出しました（分類ごとに別のファイルです）。\n5 点: /d/s_地面(2).laz\n");
  const ExportOutcome failed{{{"/d/s_地面(2).laz", 5}}, std::string("保存を中断しました")};
  const std::string text = export_outcome_text(failed);
  // The reason for the failure comes first, and the list of files already written follows it.
  EXPECT_TRUE(text.starts_with(save_error_text("保存を中断しました"))) << text;
  EXPECT_NE(text.find("ここまでに書き出したファイル（1 個）は残っています:\n5 点: /d/s_地面(2).laz\n"),
            std::string::npos)
      << text;
  // With no file written, the paragraph about remaining files is left out altogether.
  EXPECT_EQ(export_outcome_text({{}, std::string("保存を中断しました")}).find("ここまで"), std::string::npos);
}

}  // namespace
}  // namespace zelphar
