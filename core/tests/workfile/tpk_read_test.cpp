/*
 * Checks how a work file is opened and how embedded files are taken out of it, with files built
 * byte by byte in a temporary folder. The open tests append a hand-made catalogue to a serialised
 * empty work file, cut, change or stretch it, and compare the error text that comes back. The
 * extraction tests go one step further: the file has to be opened first, because extraction takes
 * an entry of the catalogue the reader returned, together with the path of the work file. Opening
 * does not compare the data with its digest; extraction does.
 */
#include "zelphar/tpk_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "os/private_folder.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/work_files.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_file;

// One embedded file for the hand-made catalogue. The name is written as given, so it can be one
// that the reader must refuse, such as a path or a duplicate.
struct Embedded {
  std::string name;
  std::string data;
  bool wrong_digest = false;
};

// A version-3 work file with a hand-made catalogue.
std::vector<uint8_t> work_with(const std::vector<Embedded>& entries, uint32_t stated_count = 0) {
  // The serialised image is header and body without a catalogue, so the catalogue can simply be
  // appended.
  std::vector<uint8_t> out = serialize_work_file(WorkFile{});
  auto put = [&](const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  // A stated count may disagree with the entries: work_with({}, 65) says 65 and writes none. Zero
  // stands for the real number, so a false count of zero cannot be asked for.
  const uint32_t count = stated_count ? stated_count : static_cast<uint32_t>(entries.size());
  put(&count, 4);
  for (const Embedded& e : entries) {
    const uint32_t n = static_cast<uint32_t>(e.name.size());
    const uint64_t length = e.data.size();
    // Flipping the lowest bit spoils the digest but keeps its length, so the layout stays valid.
    const uint64_t digest =
        fnv1a64({reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size()}) ^ (e.wrong_digest ? 1 : 0);
    // For {"a.las", "abcdef"} this adds 4 + 5 + 8 + 6 + 8 = 31 bytes. The tests that cut or change
    // single bytes count their offsets from this layout.
    put(&n, 4), put(e.name.data(), n), put(&length, 8), put(e.data.data(), e.data.size()), put(&digest, 8);
  }
  return out;
}

// True lets an extraction run on; false cancels it.
const ByteProgress kAll = [](uint64_t) { return true; };

class TpkOpen : public ::testing::Test {
 protected:
  // Gives success and failure as one string, so that a table of cases can hold both.
  std::string open_error(const std::vector<uint8_t>& bytes) {
    write_file(dir_ / "w.tqk", bytes);
    auto r = read_work_file(dir_ / "w.tqk");
    return r.ok() ? "ok" : r.err().text;
  }
  test::TempDir tmp_{"tpkopen"};
  // Refers into tmp_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const fs::path& dir_ = tmp_.path();
};

TEST_F(TpkOpen, HeaderChecksBeforeReadingTheBody) {
  std::vector<uint8_t> v3 = serialize_work_file(WorkFile{});
  std::vector<uint8_t> cut = v3;
  cut.resize(cut.size() - 1);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // The mark and the 4-byte version fill the first eight bytes, and seven bytes do not yet make a
  // work file. With ten bytes those two are whole but the 8-byte body length is cut, so the
  // message changes to truncation.
  const Case cases[] = {
      {{}, kTpkNotWorkFileText},
      {{'T', 'P', 'K', '1', 3, 0, 0}, kTpkNotWorkFileText},
      {{'T', 'P', 'K', '2', 3, 0, 0, 0}, kTpkNotWorkFileText},
      {{'T', 'P', 'K', '1', 3, 0, 0, 0, 0, 0}, kTpkTruncatedText},
      {cut, kTpkBodySizeText},
      {v3, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(c.bytes), c.error) << c.bytes.size();
  // A body length near 2^44 is refused by size, not by trying to reserve it.
  std::vector<uint8_t> huge = v3;
  const uint64_t length = (uint64_t{1} << 44) - 1;
  // The body length sits at offset 8, behind the mark and the version; the body starts at 16.
  std::memcpy(&huge[8], &length, 8);
  EXPECT_EQ(open_error(huge), kTpkBodySizeText);
  EXPECT_EQ(open_error(std::vector<uint8_t>(1, 0)), kTpkNotWorkFileText);
  fs::create_directory(dir_ / "d.tqk");
  EXPECT_FALSE(read_work_file(dir_ / "d.tqk").ok());
}

// Only what the header and the catalogue name is read: a long tail (3 GiB of holes here)
// after them, or inside a body the header says is that long, is refused as damage after
// the first piece, and a file cut short says so.
TEST_F(TpkOpen, TailsAndTruncationGiveTheirMessages) {
  constexpr uint64_t kTail = uint64_t{3} << 30;
  const std::vector<uint8_t> whole = work_with({{"a.las", "abcdef"}});
  const std::vector<uint8_t> bare = serialize_work_file(test::rich_work_file());
  ASSERT_EQ(open_error(whole), "ok");
  ASSERT_EQ(open_error(bare), "ok");

  // Writes the bytes with kTail zeros behind them. With body_counts_tail the length in the header
  // grows by the same amount, so the file is as long as it claims and cannot be refused for being
  // too short.
  auto with_tail = [&](const std::vector<uint8_t>& bytes, bool body_counts_tail, uint32_t version) {
    std::vector<uint8_t> head = bytes;
    std::memcpy(head.data() + 4, &version, 4);
    if (body_counts_tail) {
      uint64_t length = 0;
      std::memcpy(&length, head.data() + 8, 8);
      length += kTail;
      std::memcpy(head.data() + 8, &length, 8);
    }
    write_file(dir_ / "tail.tqk", head);
    fs::resize_file(dir_ / "tail.tqk", head.size() + kTail);  // sparse: no disk space taken
    auto r = read_work_file(dir_ / "tail.tqk");
    return r.ok() ? "ok" : r.err().text;
  };
  EXPECT_EQ(with_tail(whole, false, 3), kCatalogText);  // after the catalogue
  // The first four zeros read as a count of 0, a complete catalogue in itself, so the error comes
  // from the bytes left over behind it.
  EXPECT_EQ(with_tail(bare, false, 3), kCatalogText);   // where a catalogue would begin
  EXPECT_EQ(with_tail(bare, true, 3), kTpkBodySizeText);

  // Cut anywhere, the file says it is damaged; a body shorter than its header says is
  // named as such.
  for (size_t cut : {size_t{12}, size_t{40}, bare.size() - 1}) {
    // 12 falls inside the length field (bytes 8 to 15), 40 lies beyond the 16-byte header. Either
    // message is accepted.
    const std::string text =
        open_error(std::vector<uint8_t>(bare.begin(), bare.begin() + static_cast<long>(cut)));
    EXPECT_TRUE(text == kTpkTruncatedText || text == kTpkBodySizeText) << cut << ": " << text;
  }
  // Leaves five of the eight bytes of the last digest.
  const std::string cut_catalogue = open_error(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  EXPECT_EQ(cut_catalogue, kCatalogText);
}

TEST_F(TpkOpen, CatalogueLimits) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  std::vector<Embedded> sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four.push_back({'f' + std::to_string(i), "x"});
  std::vector<uint8_t> cut_data = work_with({{"a.las", "abcdef"}});
  cut_data.resize(cut_data.size() - 1);
  // The 65-file case is a bare count, yet it gets the too-many text and not the damage text that a
  // bare count of 1 gets: the limit is tested before any entry is read. The name "aux" is a
  // reserved device name on Windows even with an extension.
  const Case cases[] = {
      {"64 files", work_with(sixty_four), "ok"},
      {"65 files", work_with({}, 65), kTooManyEmbeddedText},
      {"1000-byte name", work_with({{std::string(1000, 'n'), "x"}}), "ok"},
      {"1001-byte name", work_with({{std::string(1001, 'n'), "x"}}), kCatalogText},
      {"bad name", work_with({{"aux.las", "x"}}), kEmbeddedNameText},
      {"path name", work_with({{"..\\evil.las", "x"}}), kEmbeddedNameText},
      {"duplicate", work_with({{"a.las", "1"}, {"a.las", "2"}}), kCatalogDuplicateText},
      {"case duplicate", work_with({{"a.las", "1"}, {"A.LAS", "2"}}), kCatalogDuplicateText},
      {"cut short", cut_data, kCatalogText},
      {"count without entries", work_with({}, 1), kCatalogText},
      {"no catalogue", serialize_work_file(WorkFile{}), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(c.bytes), c.error) << c.what;
}

TEST_F(TpkOpen, FingerprintCoversDescriptorsNotData) {
  // Every changed file must still open, or there would be no fingerprint to compare.
  auto fingerprint = [&](const std::vector<uint8_t>& bytes) {
    write_file(dir_ / "f.tqk", bytes);
    return read_work_file(dir_ / "f.tqk")->fingerprint;
  };
  const std::vector<uint8_t> base = work_with({{"a.las", "abcdef"}});
  const uint64_t f = fingerprint(base);
  std::vector<uint8_t> data_changed = base, digest_changed = base, body_changed = base, name_changed = base;
  // The digest takes the last 8 bytes, so size - 9 is the last data byte, the "f" of "abcdef".
  data_changed[data_changed.size() - 9] ^= 1;
  digest_changed.back() ^= 1;
  body_changed[16] ^= 1;
  // Steps over the 4-byte count and the 4-byte name length to the first letter: "a.las" becomes
  // "b.las", which is still a valid name.
  name_changed[serialize_work_file(WorkFile{}).size() + 8] = 'b';
  EXPECT_EQ(fingerprint(data_changed), f);
  EXPECT_NE(fingerprint(digest_changed), f);
  EXPECT_NE(fingerprint(body_changed), f);
  EXPECT_NE(fingerprint(name_changed), f);
}

TEST_F(TpkOpen, ExtractionChecksTheDigestAndLeavesNothingOnFailure) {
  write_file(dir_ / "w.tqk", work_with({{"a.las", "abcdef", true}, {"b.las", "b"}}));
  auto w = read_work_file(dir_ / "w.tqk");
  ASSERT_TRUE(w.ok());
  const fs::path out = dir_ / "out";
  // The folder "out" does not exist yet. Extraction creates it as a closed folder, and the folder
  // stays, empty, when the digest turns out wrong.
  auto s = extract_embedded_file(dir_ / "w.tqk", w->catalog[0], out / "a.las", kAll);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.err().text, kExtractDigestText);
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(zos::is_closed_folder(path_utf8(out)));

  // The digest of b.las is right, so only the callback's false can stop this one.
  auto cancelled =
      extract_embedded_file(dir_ / "w.tqk", w->catalog[1], out / "b.las", [](uint64_t) { return false; });
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.err().text, kWorkFileCancelledText);
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(TpkOpen, AFileAlreadyThereCountsOnlyWhenItIsTheSameFile) {
  write_file(dir_ / "w.tqk", work_with({{"a.las", "abcdef"}}));
  auto w = read_work_file(dir_ / "w.tqk");
  ASSERT_TRUE(w.ok());
  const WorkFileCatalogEntry& e = w->catalog[0];
  fs::create_directory(dir_ / "out");
  const fs::path dest = dir_ / "out" / "a.las";
  ASSERT_TRUE(extract_embedded_file(dir_ / "w.tqk", e, dest, kAll).ok());
  // A copy made again would carry a fresh modification time.
  const fs::file_time_type marked = fs::last_write_time(dest) - std::chrono::hours(24);
  fs::last_write_time(dest, marked);
  uint64_t reported = 0;
  // Reuse still has to report the full length, 6 bytes, so that a caller's progress display
  // reaches its end.
  ASSERT_TRUE(extract_embedded_file(dir_ / "w.tqk", e, dest, [&](uint64_t d) {
                reported = d;
                return true;
              }).ok());
  EXPECT_EQ(fs::last_write_time(dest), marked);  // reused, not copied again
  EXPECT_EQ(reported, 6u);

  // Another length, or the same length with other bytes: refused, and left as it stands.
  for (std::string other : {std::string("abc"), std::string("abcdeX")}) {
    write_file(dest, other);
    // "abcdeX" is 6 bytes long like the embedded data, so comparing lengths alone would take it
    // for the same file.
    auto s = extract_embedded_file(dir_ / "w.tqk", e, dest, kAll);
    ASSERT_FALSE(s.ok()) << other;
    EXPECT_EQ(s.err().text, format_text(kExtractOtherFileText, dest.string()));
    EXPECT_EQ(read_bytes(dest), std::vector<uint8_t>(other.begin(), other.end()));
    // The one entry is dest itself: no temporary stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
  }
}

TEST_F(TpkOpen, ExtractionNeverGoesThroughALink) {
  write_file(dir_ / "w.tqk", work_with({{"a.las", "abcdef"}}));
  auto w = read_work_file(dir_ / "w.tqk");
  ASSERT_TRUE(w.ok());
  fs::create_directory(dir_ / "elsewhere");
  if (!test::make_link(dir_ / "elsewhere", dir_ / "linked", true)) GTEST_SKIP() << test::kNoLinksText;
  // Here the link is the folder that holds the destination, not the destination itself.
  auto s = extract_embedded_file(dir_ / "w.tqk", w->catalog[0], dir_ / "linked" / "a.las", kAll);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.err().text, kExtractLinkText);
  fs::create_directory(dir_ / "out");
  // The link's target does not exist. A check that follows links would find nothing there, and a
  // write through the link would create target.las in the other folder.
  if (!test::make_link(dir_ / "elsewhere" / "target.las", dir_ / "out" / "a.las"))
    GTEST_SKIP() << test::kNoLinksText;
  s = extract_embedded_file(dir_ / "w.tqk", w->catalog[0], dir_ / "out" / "a.las", kAll);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.err().text, kExtractLinkText);
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));

  // The name is changed after the reader accepted the entry, so extraction has to check it again,
  // even though the destination passed here is a harmless "x".
  WorkFileCatalogEntry hostile = w->catalog[0];
  hostile.name = "../a.las";
  EXPECT_EQ(extract_embedded_file(dir_ / "w.tqk", hostile, dir_ / "out" / "x", kAll).err().text,
            kEmbeddedNameText);
}

TEST_F(TpkOpen, ExtractionFolderIsPrivate) {
  auto folder = prepare_extraction_folder(dir_ / "proc", 0x1234);
  ASSERT_TRUE(folder.ok());
  // The folder is named by the fingerprint in 16 hex digits, with leading zeros.
  EXPECT_EQ(folder->filename(), "0000000000001234");
  EXPECT_TRUE(zos::is_closed_folder(path_utf8(*folder)));
  EXPECT_TRUE(prepare_extraction_folder(dir_ / "proc", 0x1234).ok());  // reused in the same run

  fs::create_directory(dir_ / "proc" / "open");
  // Mode 0755 lets group and others read the folder. A folder like this that already has the
  // expected name is refused, not reused.
  fs::permissions(dir_ / "proc" / "open", fs::perms(0755));
  fs::rename(dir_ / "proc" / "open", dir_ / "proc" / fingerprint_hex(7));
  EXPECT_FALSE(prepare_extraction_folder(dir_ / "proc", 7).ok());
  if (!test::make_link(dir_, dir_ / "proc" / fingerprint_hex(8), true)) GTEST_SKIP() << test::kNoLinksText;
  EXPECT_FALSE(prepare_extraction_folder(dir_ / "proc", 8).ok());
}

}  // namespace
}  // namespace zelphar
