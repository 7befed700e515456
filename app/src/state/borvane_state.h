#pragma once
// The Borvane window's state: its open flag, the running extraction's output folder and
// an extraction result that came while the window was closed (its file is already
// recorded for deletion; it is opened when the window opens again).

#include <optional>
#include <string>

#include "zelphar/result.h"

namespace zelphar {

struct BorvaneLinkState {
  bool open = false;
  std::optional<std::string> zip_folder;
  std::optional<Result<std::string>> zip_result;
};

}  // namespace zelphar
