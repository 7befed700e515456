/*
 * Gives a finished temporary file its final name, either refusing to replace what is there or
 * replacing it on purpose. Windows itself tests for a taken name while it links or moves, so no
 * other process can slip in between a test and the step.
 */
#include <windows.h>

#include "os/publish.h"
#include "os/wide.h"

namespace zos {

PublishResult publish_no_replace(const std::string& temp, const std::string& destination, bool to_disk) {
  const std::wstring from = widen(temp);
  const std::wstring to = widen(destination);
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) {
    // The data now has two names; this drops the temporary one. The destination is complete even
    // if that fails.
    DeleteFileW(from.c_str());
    return {PublishOutcome::Published, {}};
  }
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
    return {PublishOutcome::DestinationExists, {}};
  // No hard links on this volume (FAT, some network shares): a move without the
  // replace flag fails when the name is taken.
  const DWORD through = to_disk ? DWORD{MOVEFILE_WRITE_THROUGH} : DWORD{0};
  if (MoveFileExW(from.c_str(), to.c_str(), through)) return {PublishOutcome::Published, {}};
  code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
    return {PublishOutcome::DestinationExists, {}};
  return {PublishOutcome::Failed, windows_error_text(code)};
}

bool replace_file(const std::string& temp, const std::string& destination, std::string& error) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  if (MoveFileExW(widen(temp).c_str(), widen(destination).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = windows_error_text(GetLastError());
  return false;
}

}  // namespace zos
