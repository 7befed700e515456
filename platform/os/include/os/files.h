#pragma once
// Files by path and by open descriptor, alike on every system. Paths are UTF-8 text (on
// Windows they become wide at the system's edge). An open file is a C runtime descriptor
// everywhere, so a stdio stream and positional reads can share one. Failures come with
// the system's own text for them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zos {

enum class EntryKind {
  Missing,  // nothing there, or it could not be examined
  Regular,
  Folder,
  Link,   // a symbolic link; on Windows a reparse point whose tag is a name surrogate
  Other,  // FIFO, device, socket
};

struct EntryInfo {
  EntryKind kind = EntryKind::Missing;
  uint64_t size = 0;        // bytes, for a regular file
  int64_t modified_ns = 0;  // last write, nanoseconds since 1970-01-01 UTC
};

// What is at the path. A link is reported as a link unless `follow_links`.
EntryInfo query_path(const std::string& path, bool follow_links);

// The open file's own metadata (never a link).
EntryInfo query_open(int fd);

// Owns one descriptor; closes it when dropped.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release();
  // False when the system reported an error on closing (written data may be lost).
  bool close();

 private:
  int fd_ = -1;
};

// Opens a regular file for reading. Anything else is refused without blocking on it (a
// FIFO at the path never waits for a writer); so is a link when not `follow_links`.
// `refused`, when given, gets what was found instead of a regular file (Missing when
// nothing could be opened at all).
std::optional<File> open_for_reading(const std::string& path, std::string& error, bool follow_links = true,
                                     EntryKind* refused = nullptr);

// Creates a new file for writing. Fails when anything at all is at the path, a dangling
// link included; `exists` then becomes true. `owner_only`: mode 0600 on POSIX (on
// Windows the folder's access rules apply).
std::optional<File> create_new_file(const std::string& path, std::string& error, bool* exists = nullptr,
                                    bool owner_only = false);

// Creates the file or empties the one there, refusing a link at the path.
std::optional<File> open_for_writing(const std::string& path, std::string& error);

// Up to `n` bytes from the current position; `got` == 0 at the end of the file.
bool read_some(int fd, void* out, size_t n, size_t& got, std::string& error);

// `n` bytes at `offset`; `got` < n only at the end of the file. Several threads may read
// one descriptor at once. The current position is unspecified afterwards on Windows.
bool read_at(int fd, uint64_t offset, void* out, size_t n, size_t& got, std::string& error);

bool write_all(int fd, const void* data, size_t n, std::string& error);

// Waits until what was written is on the disk.
bool flush_to_disk(int fd, std::string& error);

bool seek_to(int fd, uint64_t offset, std::string& error);
std::optional<uint64_t> current_position(int fd);

// A second descriptor for the same open file (not inherited by child programs).
std::optional<File> duplicate(int fd, std::string& error);

// A stdio stream over the file, which the stream then owns; nullptr (the file closed)
// when that fails.
std::FILE* open_stream(File file, const char* mode, std::string& error);
// `open_for_reading` and `open_stream` in one: a buffered stream over a regular file.
std::FILE* open_reading_stream(const std::string& path, std::string& error);
// 64-bit positioning of a stream (-1: failed), and its descriptor.
bool seek_stream(std::FILE* stream, uint64_t offset);
int64_t tell_stream(std::FILE* stream);
int stream_descriptor(std::FILE* stream);

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Missing;  // of the entry itself, links not followed
};

// The entries of a folder, without "." and "..", in no particular order.
std::optional<std::vector<FolderEntry>> list_folder(const std::string& path, std::string& error);

// Removes a file or a link (never what it points to); false when nothing was removed.
bool remove_file(const std::string& path);
// Removes an empty folder.
bool remove_empty_folder(const std::string& path);

// The text the system gives for the error number of the last failed call (errno on
// POSIX, GetLastError on Windows).
std::string last_error_text();

}  // namespace zos
