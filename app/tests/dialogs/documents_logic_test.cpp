// Finding the documents beside the program: the manual in the executable's folder or its
// nearest parents, the terms and notices only in its licence folder.

#include "dialogs/documents_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/path_text.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// bin = <dir>/a/b/c/d/e/bin; the files are made relative to <dir>.
struct Case {
  const char* name;
  std::vector<std::string> files, folders;
  const char* found;  // relative to <dir>; nullptr: none
};

// Every row builds its own small tree and compares the one path found. A nearer folder beats a
// better file name further up: the docx in e wins over the pdf in d.
TEST(ShippedDocuments, TheManualIsTheFirstNameInTheNearestFolder) {
  // Deep enough to test the limit inside the temporary folder: four steps up from bin is a/b, five
  // is a.
  const std::string bin = "a/b/c/d/e/bin";
  const Case cases[] = {
      {"pdf before docx", {bin + "/説明書.pdf", bin + "/説明書.docx"}, {}, "a/b/c/d/e/bin/説明書.pdf"},
      {"Resources first",
       {bin + "/説明書.pdf", bin + "/Resources/説明書.pdf"},
       {},
       "a/b/c/d/e/bin/Resources/説明書.pdf"},
      {"docx alone", {bin + "/説明書.docx"}, {}, "a/b/c/d/e/bin/説明書.docx"},
      {"the parent", {"a/b/c/d/e/説明書.docx"}, {}, "a/b/c/d/e/説明書.docx"},
      {"the nearest wins", {"a/b/c/d/e/説明書.docx", "a/b/c/d/説明書.pdf"}, {}, "a/b/c/d/e/説明書.docx"},
      {"four parents up", {"a/b/説明書.pdf"}, {}, "a/b/説明書.pdf"},
      {"five up is too far", {"a/説明書.pdf"}, {}, nullptr},
      {"a folder is passed over", {bin + "/説明書.docx"}, {bin + "/説明書.pdf"}, "a/b/c/d/e/bin/説明書.docx"},
      {"nothing", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    zelphar_test::TempDir dir;
    const fs::path root = zos::fs_path(dir.path());
    // Made even when a case lists no files, so that the search starts from a folder that exists.
    fs::create_directories(root / zos::fs_path(bin));
    for (const std::string& f : c.files) {
      fs::create_directories((root / zos::fs_path(f)).parent_path());
      std::ofstream(root / zos::fs_path(f)) << "x";
    }
    // A folder carrying the manual's name must not be taken for it; the search goes on to the
    // docx.
    for (const std::string& f : c.folders) fs::create_directories(root / zos::fs_path(f));
    const std::optional<std::string> got = find_document_file(zos::path_text(root / zos::fs_path(bin)));
    if (c.found == nullptr) {
      EXPECT_FALSE(got) << c.name << ": " << got.value_or("");
    } else {
      ASSERT_TRUE(got) << c.name;
      // Compared in canonical form, because a path found by walking up may be spelled differently
      // from the one built here.
      EXPECT_EQ(fs::canonical(zos::fs_path(*got)), fs::canonical(root / zos::fs_path(c.found))) << c.name;
    }
  }
}

TEST(ShippedDocuments, TermsAndNoticesComeOnlyFromTheLicenceFolder) {
  zelphar_test::TempDir dir;
  const fs::path root = zos::fs_path(dir.path());
  std::ofstream(root / zos::fs_path(kTermsFileName)) << "beside the program";
  EXPECT_FALSE(license_file_path(dir.path(), kTermsFileName)) << "a copy beside the program does not count";
  // Creates the licence folder on the way to a folder named like the notices file. The terms file
  // written below needs that licence folder to exist.
  fs::create_directories(root / zos::fs_path(kLicenceFolderName) / zos::fs_path(kNoticesFileName));
  EXPECT_FALSE(license_file_path(dir.path(), kNoticesFileName)) << "a folder is passed over";
  std::ofstream(root / zos::fs_path(kLicenceFolderName) / zos::fs_path(kTermsFileName)) << "terms";
  const std::optional<std::string> terms = license_file_path(dir.path(), kTermsFileName);
  ASSERT_TRUE(terms);
  // Compared as paths rather than as text, so a different separator does not matter on Windows.
  EXPECT_EQ(zos::fs_path(*terms), root / zos::fs_path(kLicenceFolderName) / zos::fs_path(kTermsFileName));
  EXPECT_FALSE(license_file_path("", kTermsFileName));
}

}  // namespace
}  // namespace zelphar
