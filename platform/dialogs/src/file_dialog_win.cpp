#include <windows.h>
// After windows.h:
#include <shobjidl.h>

#include "dialogs/file_dialog.h"
#include "os/wide.h"

namespace zdialogs {
namespace {

constexpr const char* kNoDialogText = "ファイルを選ぶ画面を開けませんでした";

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// COM for this thread, as the dialog needs it; left as it was found.
struct ComScope {
  ComScope() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

DialogResult failed() {
  DialogResult r;
  r.status = DialogStatus::Failed;
  r.error = kNoDialogText;
  return r;
}

DialogResult show(DialogKind kind, const FileDialogOptions& options) {
  ComScope com;
  if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) return failed();
  Released<IFileDialog> dialog;
  const CLSID& clsid = kind == DialogKind::Save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
    return failed();
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog.p->GetOptions(&flags);
  flags |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (kind == DialogKind::Open) flags |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
  if (kind == DialogKind::Save) flags |= FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST;
  if (kind == DialogKind::Folder) flags |= FOS_PICKFOLDERS;
  dialog.p->SetOptions(flags);
  if (!options.title.empty()) dialog.p->SetTitle(zos::widen(options.title).c_str());

  // The specs point into these strings, which outlive Show.
  std::vector<std::wstring> labels, patterns;
  std::vector<COMDLG_FILTERSPEC> specs;
  if (kind != DialogKind::Folder) {
    for (const FileFilter& f : options.filters) {
      std::string joined;
      for (const std::string& p : f.patterns) joined += (joined.empty() ? "" : ";") + p;
      labels.push_back(zos::widen(f.label));
      patterns.push_back(zos::widen(joined));
    }
    for (size_t i = 0; i < labels.size(); ++i) specs.push_back({labels[i].c_str(), patterns[i].c_str()});
    if (!specs.empty()) dialog.p->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  }
  if (!options.folder.empty()) {
    Released<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(zos::widen(options.folder).c_str(), nullptr,
                                              IID_PPV_ARGS(&folder.p))))
      dialog.p->SetFolder(folder.p);
  }
  if (kind == DialogKind::Save && !options.default_name.empty())
    dialog.p->SetFileName(zos::widen(options.default_name).c_str());

  const HRESULT shown = dialog.p->Show(nullptr);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {};
  if (FAILED(shown)) return failed();
  Released<IShellItem> item;
  if (FAILED(dialog.p->GetResult(&item.p))) return failed();
  wchar_t* path = nullptr;
  if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return failed();
  DialogResult r;
  r.status = DialogStatus::Chosen;
  r.path = zos::narrow(path);
  CoTaskMemFree(path);
  return r;
}

}  // namespace

DialogResult choose_file_to_open(const FileDialogOptions& options) {
  return show(DialogKind::Open, options);
}

DialogResult choose_file_to_save(const FileDialogOptions& options) {
  return show(DialogKind::Save, options);
}

DialogResult choose_folder(const FileDialogOptions& options) {
  return show(DialogKind::Folder, options);
}

}  // namespace zdialogs
