#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ZELPHAR_SHARED_DIR:+-DZELPHAR_SHARED_DIR="$ZELPHAR_SHARED_DIR"}
ninja -C build
if [ -x build/app/zelphar ]; then
  exec build/app/zelphar "$@"
fi
echo "The window is not built yet; running the tests instead."
ctest --test-dir build --output-on-failure -j "$(nproc)"
