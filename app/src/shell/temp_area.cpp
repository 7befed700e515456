#include "shell/temp_area.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <mutex>

#include "os/folders.h"
#include "os/private_folder.h"
#include "os/process.h"
#include "shell/settings.h"

namespace zelphar {
namespace fs = std::filesystem;

namespace {

std::string last_component(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_probe(const std::string& folder, uint32_t pid) {
  const std::string probe = zos::join_path(folder, ".書込確認" + std::to_string(pid));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, "x", 1) == 1;
  const bool closed = ::close(fd) == 0;
  ::unlink(probe.c_str());
  return ok && closed;
}

bool is_hex16(const std::string& name) {
  if (name.size() != 16) return false;
  for (char c : name)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool same_folder(const std::string& a, const std::string& b) {
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

}  // namespace

std::optional<std::string> local_data_dir() {
  std::optional<std::string> cache = zos::user_cache_folder();
  if (!cache) {
    // No usable variable: the account's own home from the password database.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir && pw->pw_dir[0] == '/')
      cache = zos::join_path(pw->pw_dir, ".cache");
  }
  if (!cache) return std::nullopt;
  return zos::join_path(*cache, "zelphar");
}

std::optional<std::string> choose_temp_area(const TempAreaInputs& in) {
  const std::optional<std::string>& base = in.folder_setting ? in.folder_setting : in.executable_folder;
  if (!base || base->empty() || (*base)[0] != '/') return in.local_data;
  const std::string candidate = zos::join_path(*base, kTempAreaName);
  if (zos::is_symlink(candidate)) return in.local_data;
  if (!zos::create_private_folder(candidate)) return in.local_data;
  if (!write_probe(candidate, in.pid)) return in.local_data;
  return candidate;
}

std::optional<std::string> init_temp_area() {
  TempAreaInputs in;
  in.folder_setting = load_temp_folder_setting();
  in.executable_folder = zos::executable_folder();
  in.local_data = local_data_dir();
  in.pid = zos::current_process_id();
  return choose_temp_area(in);
}

std::optional<std::string> process_temp_folder_path() {
  static std::once_flag once;
  static std::optional<std::string> folder;
  std::call_once(once, [] {
    const auto area = init_temp_area();
    if (area)
      folder = zos::join_path(*area, kProcessFolderPrefix + std::to_string(zos::current_process_id()));
  });
  return folder;
}

bool ensure_process_temp_folder() {
  const auto folder = process_temp_folder_path();
  return folder && zos::create_private_folder(*folder);
}

std::string canonical_path_lenient(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return path;
  fs::path tail;
  for (fs::path cur = p;; cur = cur.parent_path()) {
    const fs::path canonical = fs::canonical(cur, ec);
    if (!ec) return (tail.empty() ? canonical : canonical / tail).lexically_normal().string();
    if (!cur.has_relative_path()) break;
    tail = tail.empty() ? cur.filename() : cur.filename() / tail;
  }
  return path;
}

bool is_inside_any(const std::string& path, const std::vector<std::string>& roots) {
  const fs::path p(canonical_path_lenient(path));
  for (const std::string& root : roots) {
    const fs::path r(canonical_path_lenient(root));
    auto pi = p.begin();
    bool inside = true;
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
      if (ri->empty()) continue;  // a trailing separator
      if (pi == p.end() || *pi != *ri) {
        inside = false;
        break;
      }
    }
    if (inside) return true;
  }
  return false;
}

bool is_inside_temp_area(const std::string& path) {
  std::vector<std::string> roots;
  if (const auto local = local_data_dir()) roots.push_back(*local);
  if (const auto folder = process_temp_folder_path())
    roots.push_back(fs::path(*folder).parent_path().string());
  return is_inside_any(path, roots);
}

std::optional<uint32_t> process_folder_id(const std::string& name) {
  const std::string prefix = kProcessFolderPrefix;
  if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  size_t i = prefix.size();
  if (i < name.size() && name[i] == '+') ++i;
  if (i == name.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(name[i] - '0');
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

void remove_stale_folders(const std::vector<std::string>& folders,
                          const std::optional<std::string>& local_data, uint32_t pid,
                          const ProcessProbe& may_run) {
  for (const std::string& folder : folders) {
    if (!zos::is_own_folder(folder)) continue;  // a link, missing, or someone else's
    const bool is_local = local_data && same_folder(folder, *local_data);
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    for (const std::string& name : names) {
      const std::string entry = zos::join_path(folder, name);
      if (!zos::is_own_folder(entry)) continue;  // files, links and other users' folders stay
      if (is_local && is_hex16(name)) {
        zos::remove_own_folder_tree(entry);
        continue;
      }
      const auto id = process_folder_id(name);
      if (!id || *id == pid) continue;
      if (may_run(*id)) continue;  // keep on doubt
      zos::remove_own_folder_tree(entry);
    }
  }
}

std::optional<TempFileRecord> record_temp_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return TempFileRecord{path, static_cast<uint64_t>(st.st_size), st.st_mtim};
}

void cleanup_temp_files(const std::vector<TempFileRecord>& records) {
  for (const TempFileRecord& r : records) {
    struct stat st {};
    if (::lstat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (static_cast<uint64_t>(st.st_size) != r.size || !r.modified) continue;
    if (st.st_mtim.tv_sec != r.modified->tv_sec || st.st_mtim.tv_nsec != r.modified->tv_nsec) continue;
    if (::unlink(r.path.c_str()) != 0) continue;
    ::rmdir(fs::path(r.path).parent_path().c_str());  // only succeeds when empty
  }
}

void remove_process_folder(const std::optional<std::string>& folder) {
  if (!folder) return;
  if (last_component(*folder).rfind(kProcessFolderPrefix, 0) != 0) return;
  zos::remove_own_folder_tree(*folder);  // refuses a link or a folder not ours
}

}  // namespace zelphar
