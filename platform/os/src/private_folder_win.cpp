/*
 * Decides from owners and access lists who may change a folder or file, creates folders whose
 * access list names only this user, and removes such trees. The folder checks open a handle that
 * refuses links and plain files, then pass it to security_of, whose defaults stand for refusal
 * when Windows gives no answer. Creation hands the finished access list to CreateDirectoryW, so
 * the folder never exists with wider rights. Removal checks the top folder, then walks down by
 * path while holding each folder open, and closes each handle just before deleting its folder.
 */
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "os/files.h"
#include "os/private_folder.h"
#include "os/wide.h"
#include "private_folder_detail.h"

namespace zos {
namespace {

// Deeper trees are left in place rather than holding one handle per level.
constexpr int kMaxRemoveDepth = 128;

// Rights that let their holder put something into a folder or change what is there.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                     FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                     GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// Owns one handle and closes it once. Both null and INVALID_HANDLE_VALUE count as no handle, since
// Windows calls differ in which one they return on failure.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  // The source is emptied so that its destructor does not close the handle the new object now
  // holds; open_folder returns its result this way.
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Copies the SID out of the token information, because the pointer Windows gives leads into info,
// which dies here. Empty on failure. Any class but TokenUser is read as TOKEN_OWNER, so pass only
// TokenUser or TokenOwner.
std::vector<BYTE> token_sid(TOKEN_INFORMATION_CLASS which) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // With no buffer this call only reports the size needed.
  GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  std::vector<BYTE> sid;
  if (size > 0 && GetTokenInformation(token, which, info.data(), size, &size)) {
    PSID p = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    sid.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + GetLengthSid(p));
  }
  CloseHandle(token);
  return sid;
}

const std::vector<BYTE>& user_sid() {
  // Looked up once per process. A failure is kept too: the SID then stays empty, same_sid matches
  // nothing and PrivateSecurity is not ok.
  static const std::vector<BYTE> sid = token_sid(TokenUser);
  return sid;
}

// What new files of this process get as owner (the Administrators group for an
// elevated administrator).
const std::vector<BYTE>& default_owner_sid() {
  static const std::vector<BYTE> sid = token_sid(TokenOwner);
  return sid;
}

bool same_sid(PSID a, const std::vector<BYTE>& b) {
  return !b.empty() && a != nullptr && EqualSid(a, const_cast<BYTE*>(b.data()));
}

// The system account and the administrators may write anywhere anyway, as root may.
bool trusted_sid(PSID sid) {
  return same_sid(sid, user_sid()) || same_sid(sid, default_owner_sid()) ||
         IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// The defaults are the refusing answers, which security_of returns unchanged when the security
// data cannot be read.
struct FolderSecurity {
  bool own = false;
  // Needs both own and no write right for others; rights that only read do not count against it.
  bool private_to_us = false;
  bool trusted_owner = false;  // this user, the system or the administrators
  bool others_write = true;
};

FolderSecurity security_of(HANDLE h) {
  FolderSecurity out;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return out;
  out.own = same_sid(owner, user_sid()) || same_sid(owner, default_owner_sid());
  out.trusted_owner = owner != nullptr && trusted_sid(owner);
  // No DACL at all grants everyone everything.
  bool others_write = dacl == nullptr;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount && !others_write; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
      others_write = true;
      break;
    }
    // Such an entry is only a template for children and grants nothing on this object.
    if (ace->AceFlags & INHERIT_ONLY_ACE) continue;
    // Denials only take rights away, so skipping them can make the answer stricter but never
    // looser.
    if (ace->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      others_write = true;  // conditional or object grants: not ours to judge
      break;
    }
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    // For an entry that names Everyone, FILE_READ_DATA alone passes, while FILE_APPEND_DATA in the
    // mask sets others_write and ends the loop.
    if ((allowed->Mask & kWriteRights) != 0 && !trusted_sid(&allowed->SidStart)) others_write = true;
  }
  // owner and dacl point into sd, so it is freed only after their last use.
  LocalFree(sd);
  out.others_write = others_write;
  out.private_to_us = out.own && !others_write;
  return out;
}

// The folder itself, never what a link at its place points to. Without delete sharing
// it cannot be renamed away and swapped for a link while the handle is open.
Handle open_folder(const std::string& path) {
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which lets the attribute test below see it
  // and refuse it.
  Handle h(CreateFileW(widen(path).c_str(), READ_CONTROL | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.ok()) return h;
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!GetFileInformationByHandle(h.get(), &fi) || (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return Handle(INVALID_HANDLE_VALUE);
  return h;
}

// A protected DACL with one entry: this user may do everything, inherited by all inside.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    const std::vector<BYTE>& sid = user_sid();
    if (sid.empty()) return;
    // ACCESS_ALLOWED_ACE already holds the first four bytes of the SID, so this is a little more
    // than needed: a 28-byte SID gives 8 + 12 + 28 = 48 bytes.
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    ok_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
          AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                FILE_ALL_ACCESS, const_cast<BYTE*>(sid.data())) &&
          InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) &&
          SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    sa_ = {sizeof sa_, &sd_, FALSE};
  }
  // Null would make CreateDirectoryW use the default rights, so callers check ok() first.
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &sa_ : nullptr; }
  bool ok() const { return ok_; }

 private:
  // sd_ points into this buffer and sa_ points to sd_. A copy of the object would still point into
  // the original.
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES sa_{};
  bool ok_ = false;
};

// Goes on after a failure to remove as much as it can, and returns true only if everything went.
// The folder itself is left to the caller, who must hold it open meanwhile.
bool remove_contents(const std::string& folder, int depth) {
  std::string error;
  std::optional<std::vector<FolderEntry>> entries = list_folder(folder, error);
  if (!entries) return false;
  bool ok = true;
  for (const FolderEntry& e : *entries) {
    const std::string path = folder + "\\" + e.name;
    if (e.kind != EntryKind::Folder) {
      // A read-only file goes as well, as unlink would take it.
      SetFileAttributesW(widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
      ok = remove_file(path) && ok;
      continue;
    }
    // The top call has depth 0, so folders are emptied down to depth 128. A folder found there
    // stays, and so do all its parents.
    if (depth >= kMaxRemoveDepth) {
      ok = false;
      continue;
    }
    bool emptied = false;
    {
      // Held during the recursion, so that path keeps naming the folder that was checked. Its
      // scope ends before RemoveDirectoryW, which would fail while a handle without delete sharing
      // is open.
      const Handle sub = open_folder(path);
      if (!sub.ok() || !security_of(sub.get()).own) {
        ok = false;
        continue;
      }
      emptied = remove_contents(path, depth + 1);
    }
    // ok comes last so that an earlier failure does not skip the removal.
    ok = emptied && RemoveDirectoryW(widen(path).c_str()) && ok;
  }
  return ok;
}

}  // namespace

namespace detail {

// Exists says nothing about whose folder is there or who may write to it; that takes a separate
// check such as is_private_folder.
detail::FolderCreation create_one_private_folder(const std::string& path) {
  PrivateSecurity security;
  if (!security.ok()) return detail::FolderCreation::Failed;
  if (CreateDirectoryW(widen(path).c_str(), security.attributes())) return detail::FolderCreation::Created;
  return GetLastError() == ERROR_ALREADY_EXISTS ? detail::FolderCreation::Exists
                                                : detail::FolderCreation::Failed;
}

}  // namespace detail

bool is_symlink(const std::string& path) {
  return query_path(path, false).kind == EntryKind::Link;
}

// False for a folder and for whatever cannot be opened or read. Being owned by this user is not
// enough: a write right for anyone else also fails the file.
bool is_trusted_program_file(const std::string& path) {
  // Opened through any link, as the program that is started would be.
  const Handle h(CreateFileW(widen(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!h.ok() || !GetFileInformationByHandle(h.get(), &fi) ||
      (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  const FolderSecurity s = security_of(h.get());
  return s.trusted_owner && !s.others_write;
}

bool is_own_folder(const std::string& path) {
  const Handle h = open_folder(path);
  return h.ok() && security_of(h.get()).own;
}

bool is_private_folder(const std::string& path) {
  const Handle h = open_folder(path);
  return h.ok() && security_of(h.get()).private_to_us;
}

bool is_closed_folder(const std::string& path) {
  return is_private_folder(path);
}

bool remove_own_folder_tree(const std::string& path) {
  // Trailing separators go, but a drive root keeps its own: "C:\a\" becomes "C:\a", while "C:\"
  // has three characters and stays.
  std::string p = path;
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  bool emptied = false;
  {
    const Handle h = open_folder(p);
    // Stricter than the test for subfolders: the top must also be closed to writes by others, or
    // names inside it could change during the walk.
    if (!h.ok() || !security_of(h.get()).private_to_us) return false;
    emptied = remove_contents(p, 0);
  }
  return RemoveDirectoryW(widen(p).c_str()) && emptied;
}

}  // namespace zos
