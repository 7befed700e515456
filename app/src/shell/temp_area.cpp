#include "shell/temp_area.h"

#include <cctype>
#include <filesystem>
#include <mutex>

#include "os/files.h"
#include "os/folders.h"
#include "os/path_text.h"
#include "os/private_folder.h"
#include "os/process.h"
#include "shell/settings.h"

namespace zelphar {
namespace fs = std::filesystem;

namespace {

std::string last_component(const std::string& path) {
  return zos::path_text(zos::fs_path(path).filename());
}

bool write_probe(const std::string& folder, uint32_t pid) {
  const std::string probe = zos::join_path(folder, ".書込確認" + std::to_string(pid));
  std::string error;
  std::optional<zos::File> file = zos::open_for_writing(probe, error);
  if (!file) return false;
  const bool ok = zos::write_all(file->fd(), "x", 1, error);
  const bool closed = file->close();
  zos::remove_file(probe);
  return ok && closed;
}

bool is_hex16(const std::string& name) {
  if (name.size() != 16) return false;
  for (char c : name)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool same_folder(const std::string& a, const std::string& b) {
  return zos::fs_path(a).lexically_normal() == zos::fs_path(b).lexically_normal();
}

}  // namespace

std::optional<std::string> local_data_dir() {
  std::optional<std::string> cache = zos::user_cache_folder();
  if (!cache) cache = zos::account_cache_folder();  // no usable variable
  if (!cache) return std::nullopt;
  return zos::join_path(*cache, "zelphar");
}

std::optional<std::string> choose_temp_area(const TempAreaInputs& in) {
  const std::optional<std::string>& base = in.folder_setting ? in.folder_setting : in.executable_folder;
  if (!base || !zos::is_absolute_path(*base)) return in.local_data;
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
  fs::path p = fs::absolute(zos::fs_path(path), ec);
  if (ec) return path;
  fs::path tail;
  for (fs::path cur = p;; cur = cur.parent_path()) {
    const fs::path canonical = fs::canonical(cur, ec);
    if (!ec) return zos::path_text((tail.empty() ? canonical : canonical / tail).lexically_normal());
    if (!cur.has_relative_path()) break;
    tail = tail.empty() ? cur.filename() : cur.filename() / tail;
  }
  return path;
}

bool is_inside_any(const std::string& path, const std::vector<std::string>& roots) {
  const fs::path p = zos::fs_path(canonical_path_lenient(path));
  for (const std::string& root : roots) {
    const fs::path r = zos::fs_path(canonical_path_lenient(root));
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
  if (const auto folder = process_temp_folder_path()) roots.push_back(zos::parent_folder(*folder));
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
    std::string error;
    const auto entries = zos::list_folder(folder, error);
    if (!entries) continue;
    for (const zos::FolderEntry& e : *entries) {
      const std::string& name = e.name;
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
  const zos::EntryInfo info = zos::query_path(path, false);
  if (info.kind != zos::EntryKind::Regular) return std::nullopt;
  return TempFileRecord{path, info.size, info.modified_ns};
}

void cleanup_temp_files(const std::vector<TempFileRecord>& records) {
  for (const TempFileRecord& r : records) {
    const zos::EntryInfo info = zos::query_path(r.path, false);
    if (info.kind != zos::EntryKind::Regular) continue;
    if (info.size != r.size || !r.modified_ns || info.modified_ns != *r.modified_ns) continue;
    if (!zos::remove_file(r.path)) continue;
    zos::remove_empty_folder(zos::parent_folder(r.path));  // only succeeds when empty
  }
}

void remove_process_folder(const std::optional<std::string>& folder) {
  if (!folder) return;
  if (last_component(*folder).rfind(kProcessFolderPrefix, 0) != 0) return;
  zos::remove_own_folder_tree(*folder);  // refuses a link or a folder not ours
}

}  // namespace zelphar
