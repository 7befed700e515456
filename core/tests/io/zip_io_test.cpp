/*
 * Builds ZIP archives byte by byte in memory, writes them to a temporary folder and checks which
 * point cloud entry is taken out, under what name, and with what error when it is refused. Member
 * describes one entry and its deliberate defects, make_zip lays the entries out, and the fixture
 * runs the extraction into a folder "out". Extraction refuses an existing file, so tests that
 * succeed several times in a row remove that folder in between. The last test reads ready-made
 * archives from the source tree instead.
 */
#include "zelphar/zip_io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "os/private_folder.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/work_files.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_file;

// The defaults describe a sound deflated entry. Tests fill the fields by position, as in
// Member{"c.las", kLas, 8, false, true}, so their order must not change.
struct Member {
  std::string name;
  std::string data;
  // 8 is deflate and 0 is stored. Any other number goes into the headers as it is, with the data
  // left uncompressed.
  uint16_t method = 8;
  bool encrypted = false;
  bool descriptor = false;  // sizes and CRC after the data, zero in the local header
  bool symlink = false;
  int size_error = 0;  // added to the stated uncompressed size
  bool wrong_crc = false;
};

// ZIP numbers are little-endian: 0x1234 is written as 0x34, 0x12. Bits above the lowest sixteen
// are dropped.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF), put16(b, v >> 16);
}

std::vector<uint8_t> raw_deflate(const std::string& s) {
  z_stream z{};
  // Negative window bits ask zlib for a bare deflate stream without its own header and checksum,
  // which is the form ZIP entries hold.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single call with Z_FINISH can complete the
  // stream; the surplus is cut off afterwards.
  std::vector<uint8_t> out(deflateBound(&z, s.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A ZIP archive as the APPNOTE lays it out; `comment` goes after the end record.
std::vector<uint8_t> make_zip(const std::vector<Member>& members, const std::string& comment = "",
                              bool zip64_marker = false) {
  // Local entries and the directory grow side by side, and the directory is appended when all the
  // entries are written.
  std::vector<uint8_t> out, dir;
  for (const Member& m : members) {
    const std::vector<uint8_t> data =
        m.method == 8 ? raw_deflate(m.data) : std::vector<uint8_t>(m.data.begin(), m.data.end());
    // The checksum covers the uncompressed bytes, also for deflated entries.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    if (m.wrong_crc) crc ^= 1;
    const uint32_t usize = static_cast<uint32_t>(static_cast<int>(m.data.size()) + m.size_error);
    // Bit 0 marks encryption, though the data itself is left plain; bit 3 says that sizes and CRC
    // follow the data.
    const uint16_t flags = (m.encrypted ? 1 : 0) | (m.descriptor ? 8 : 0);
    // Taken before the first byte of the entry is written, because the directory has to point at
    // the start of the local header.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50), put16(out, 20), put16(out, flags), put16(out, m.method), put32(out, 0);
    put32(out, m.descriptor ? 0 : crc), put32(out, m.descriptor ? 0 : static_cast<uint32_t>(data.size()));
    put32(out, m.descriptor ? 0 : usize);
    put16(out, static_cast<uint32_t>(m.name.size())), put16(out, 4);
    out.insert(out.end(), m.name.begin(), m.name.end());
    put32(out, 0xCAFE0000);  // an extra field the reader skips
    out.insert(out.end(), data.begin(), data.end());
    if (m.descriptor)
      put32(out, 0x08074b50), put32(out, crc), put32(out, static_cast<uint32_t>(data.size())),
          put32(out, usize);

    // A high byte of 3 declares Unix as the creating system, which gives the upper half of the
    // external attributes the meaning of a file mode. There 0xA1FF is a symbolic link with mode
    // 0777.
    put32(dir, 0x02014b50), put16(dir, m.symlink ? 0x031E : 0x0014), put16(dir, 20), put16(dir, flags);
    put16(dir, m.method), put32(dir, 0), put32(dir, crc), put32(dir, static_cast<uint32_t>(data.size()));
    // The directory entry states no extra field while the local header states four bytes. A reader
    // has to use the local lengths to find the data, or it starts four bytes early.
    put32(dir, usize), put16(dir, static_cast<uint32_t>(m.name.size())), put16(dir, 0), put16(dir, 2);
    put16(dir, 0), put16(dir, 0), put32(dir, m.symlink ? 0xA1FF0000u : 0), put32(dir, offset);
    dir.insert(dir.end(), m.name.begin(), m.name.end());
    dir.push_back('c'), dir.push_back('c');  // entry comment
  }
  const uint32_t dir_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), dir.begin(), dir.end());
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0);
  // Both entry counts are normally equal. 0xFFFF in the total is the mark that the real number
  // stands in a ZIP64 record.
  put16(out, static_cast<uint32_t>(members.size())),
      put16(out, zip64_marker ? 0xFFFF : static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(dir.size())), put32(out, dir_offset);
  put16(out, static_cast<uint32_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

class Zip : public ::testing::Test {
 protected:
  Result<fs::path> extract(const std::vector<uint8_t>& archive, const FractionProgress& progress = nullptr) {
    write_file(dir_ / "a.zip", archive);
    return extract_las_from_zip(
        dir_ / "a.zip", dir_ / "out", progress ? progress : [](float) { return true; });
  }
  // Puts success and failure into one string, so a table can hold either the extracted file name
  // or the exact error text.
  std::string error_of(const std::vector<uint8_t>& archive) {
    auto r = extract(archive);
    return r.ok() ? "ok:" + r->filename().string() : r.err().text;
  }
  // Has to stay above dir_, which refers to the path inside it: members are initialised in the
  // order of their declaration.
  test::TempDir tmp_{"zip"};
  const fs::path& dir_ = tmp_.path();
};

// 3007 bytes with a distinct ending, so lost or repeated data at the end shows up in the
// comparison.
const std::string kLas = std::string("LASF") + std::string(3000, 'p') + "end";

TEST_F(Zip, StoredDeflatedAndDescriptorEntries) {
  // The same content stored, deflated, and deflated with its sizes after the data. The text file
  // in front has to be passed over each time.
  for (Member m : {Member{"cloud.las", kLas, 0}, Member{"cloud.las", kLas, 8},
                   Member{"cloud.las", kLas, 8, false, true}}) {
    std::vector<float> fractions;
    auto r = extract(make_zip({{"readme.txt", "x"}, m}), [&](float f) {
      fractions.push_back(f);
      return true;
    });
    ASSERT_TRUE(r.ok()) << r.err().text;
    EXPECT_EQ(*r, dir_ / "out" / "cloud.las");
    EXPECT_EQ(read_bytes(*r), std::vector<uint8_t>(kLas.begin(), kLas.end()));
    ASSERT_FALSE(fractions.empty());
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
    // Exactly one file: neither the text entry nor a work file may remain beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
    fs::remove_all(dir_ / "out");
  }
}

TEST_F(Zip, EntryNames) {
  struct Case {
    std::vector<Member> members;
    std::string result;
  };
  // The name is what follows the last slash or backslash, without a leading blank and the
  // characters ? : * | < and >. The first entry whose name then ends in .las or .laz, in either
  // case, is taken. Folders, "." and "..", and symbolic links are passed over, so a later entry
  // can still be found.
  const Case cases[] = {
      {{{"sub/dir/POINTS.LAS", kLas}}, "ok:POINTS.LAS"},
      {{{"a/b/", ""}, {"x.laz", kLas}}, "ok:x.laz"},
      {{{" ?cloud.las", kLas}}, "ok:cloud.las"},
      {{{"win\\path\\c:l*o|u<d>.las", kLas}}, "ok:cloud.las"},
      // Only the last component counts, wherever the stored path points.
      {{{"../../up.las", kLas}, {"good.las", kLas}}, "ok:up.las"},
      {{{"/etc/abs.las", kLas}}, "ok:abs.las"},
      {{{"C:\\drive.las", kLas}}, "ok:drive.las"},
      {{{"a/../mid.las", kLas}}, "ok:mid.las"},
      {{{"../..", kLas}, {"x/..\\.", kLas}, {"a.laz", kLas}}, "ok:a.laz"},
      {{Member{"link.las", "/etc/passwd", 0, false, false, true}, {"real.las", kLas}}, "ok:real.las"},
      {{{"..", kLas}, {".las", kLas}}, "ok:.las"},
      {{{"notes.txt", "x"}}, "zipの中に、点群（LAS）が見つかりません"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(make_zip(c.members)), c.result) << c.members[0].name;
    fs::remove_all(dir_ / "out");
  }
}

TEST_F(Zip, PathsInNamesNeverLeaveTheFolder) {
  // Three members share their last component: the first is taken, alone, inside the folder.
  const std::string first = kLas + "first", second = kLas + "second";
  // Holds the name of the temporary folder, so a file of another run in the parent folder cannot
  // be mistaken for one that escaped.
  const std::string probe = "zel_zip_probe_" + dir_.filename().string() + ".las";
  auto r = extract(make_zip({{"../../" + probe, first}, {"../" + probe, second}, {probe, second}}));
  ASSERT_TRUE(r.ok()) << r.err().text;
  EXPECT_EQ(*r, dir_ / "out" / probe);
  EXPECT_EQ(read_bytes(*r), std::vector<uint8_t>(first.begin(), first.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
  // From "out", "../" would lead here and "../../" to the parent checked next.
  EXPECT_FALSE(fs::exists(dir_ / probe));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / probe));
}

TEST_F(Zip, RefusedArchives) {
  std::vector<uint8_t> empty_end;
  put32(empty_end, 0x06054b50);
  // An end record without a comment is 22 bytes long. Zeros after the signature mean no entries
  // and an empty directory.
  empty_end.resize(22, 0);
  std::vector<uint8_t> bad_dir = make_zip({{"c.las", kLas}});
  // The record ends with the four-byte directory offset and the two-byte comment length, so the
  // sixth byte from the end is the lowest one of the offset.
  bad_dir[bad_dir.size() - 6] += 1;  // directory offset one byte off
  std::vector<uint8_t> bad_local = make_zip({{"c.las", kLas}});
  bad_local[0] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    std::string error;
  };
  // 21 bytes are one too few for an end record, while 100 are enough but hold no signature. An
  // encrypted first cloud is refused even though a plain one follows. A stated size one below the
  // real one and one above it lead to different messages.
  const Case cases[] = {
      {"21 bytes", std::vector<uint8_t>(21, 0), "zipではありません"},
      {"no end record", std::vector<uint8_t>(100, 0), "zipの目次が見つかりません"},
      {"empty archive", empty_end, "zipの中に、点群（LAS）が見つかりません"},
      {"zip64", make_zip({{"c.las", kLas}}, "", true), "4GBを超えるzipには対応していません"},
      {"encrypted first", make_zip({Member{"c.las", kLas, 8, true}, {"d.las", kLas}}),
       "パスワード付きのzipには対応していません"},
      {"method", make_zip({Member{"c.las", kLas, 12}}), "対応していない圧縮方式のzipです"},
      {"bad directory", bad_dir, "zipが壊れています"},
      {"bad local header", bad_local, "zipが壊れています"},
      {"one byte more", make_zip({Member{"c.las", kLas, 0, false, false, false, -1}}),
       "zipが壊れています（大きさが合いません）"},
      {"one byte less", make_zip({Member{"c.las", kLas, 8, false, false, false, 1}}),
       "zipが壊れています（内容が合いません）"},
      {"crc", make_zip({Member{"c.las", kLas, 8, false, false, false, 0, true}}),
       "zipが壊れています（内容が合いません）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.archive), c.error) << c.what;
    // Some faults show only while data is being unpacked, so a file already begun has to be
    // removed again.
    EXPECT_TRUE(!fs::exists(dir_ / "out") || fs::is_empty(dir_ / "out")) << c.what;
  }
}

TEST_F(Zip, TheLastEndRecordInTheFileWins) {
  // The comment holds a correct end record while the real one points nowhere: reading
  // succeeds only when the last occurrence of the signature is the one used.
  const std::vector<uint8_t> good = make_zip({{"c.las", kLas}});
  // The last 22 bytes are the end record. It stays correct as a comment, since both archives have
  // the same bytes in front of it.
  const std::string copy(good.end() - 22, good.end());
  std::vector<uint8_t> archive = make_zip({{"c.las", kLas}}, copy);
  // The copy takes the last 22 bytes, so the real record ends just before it and its offset begins
  // six bytes further back.
  archive[archive.size() - 22 - 6] = 0xEE;  // the real record's directory offset
  EXPECT_EQ(error_of(archive), "ok:c.las");
}

TEST_F(Zip, NeverOverwritesAndCancelLeavesNothing) {
  fs::create_directory(dir_ / "out");
  write_file(dir_ / "out" / "c.las", std::string("mine"));
  auto r = extract(make_zip({{"c.las", kLas}}));
  ASSERT_FALSE(r.ok());
  // Position 0 means that the text starts with this prefix; what follows it is not compared.
  EXPECT_EQ(r.err().text.rfind("取り出し先を作れませんでした: ", 0), 0u);
  EXPECT_EQ(read_bytes(dir_ / "out" / "c.las"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
  // Clears the name so that the next call reaches its progress report and is stopped there, not by
  // the existing file.
  fs::remove(dir_ / "out" / "c.las");

  r = extract(make_zip({{"c.las", kLas}}), [](float) { return false; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().text, "中断しました");
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));

  fs::remove(dir_ / "out");
  fs::create_directory(dir_ / "elsewhere");
  // Where links cannot be made the rest is skipped; the checks above have already run by then. A
  // link in place of the output folder must be refused and nothing may be written through it.
  if (!test::make_link(dir_ / "elsewhere", dir_ / "out", true)) GTEST_SKIP() << test::kNoLinksText;
  r = extract(make_zip({{"c.las", kLas}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().text.rfind("作業用の場所を作れませんでした: ", 0), 0u);
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(Zip, WorkFolderIsFreshAndPrivate) {
  auto a = create_zip_work_folder(dir_);
  auto b = create_zip_work_folder(dir_);
  ASSERT_TRUE(a.ok() && b.ok());
  // Two calls with the same parent must give two different folders. A missing parent is an error,
  // not something to create.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(zos::is_closed_folder(path_utf8(*a)));
  EXPECT_FALSE(create_zip_work_folder(dir_ / "missing").ok());
}

}  // namespace
}  // namespace zelphar

namespace zelphar {
namespace {

// Archives written by Debian's zip and Python's zipfile (core/tests/data/zip/make.sh).
TEST_F(Zip, ArchivesMadeByOtherPrograms) {
  const fs::path data = fs::path(ZELPHAR_SOURCE_DIR) / "core/tests/data/zip";
  // The content the archives were made from: four letters and forty runs of all byte values,
  // 10,244 bytes in total. It has to match the stored data files exactly.
  std::vector<uint8_t> las = {'L', 'A', 'S', 'F'};
  for (int k = 0; k < 40; ++k)
    for (int i = 0; i < 256; ++i) las.push_back(static_cast<uint8_t>(i));
  struct Case {
    const char* file;
    const char* extracted;
  };
  const Case cases[] = {{"info_zip_stored.zip", "cloud.las"},
                        {"info_zip_deflated.zip", "POINTS.LAS"},
                        {"python_stored.zip", "cloud.laz"},
                        {"python_deflated.zip", "現場.las"},
                        {"python_hostile.zip", "escape.las"}};
  for (const Case& c : cases) {
    // Each archive gets an output folder named after itself, so no cleaning is needed between
    // rounds.
    auto r = extract_las_from_zip(data / c.file, dir_ / c.file, [](float) { return true; });
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.err().text;
    EXPECT_EQ(*r, dir_ / c.file / utf8_path(c.extracted));
    EXPECT_EQ(read_bytes(*r), las) << c.file;
  }
  // Five archives, five folders. The archives are read in place and no a.zip is written, so a
  // further entry would be a file that landed outside its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);
}

}  // namespace
}  // namespace zelphar
