#pragma once
// A fresh private folder per test, removed with its contents afterwards (the OS layer's
// test helper, under the app tests' namespace).

#include "../../../platform/os/tests/test_dir.h"

namespace zelphar_test {
using zos_test::TempDir;
}  // namespace zelphar_test
