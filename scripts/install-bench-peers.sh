#!/usr/bin/env bash
# Installs the Debian 12 packages of the peers some benchmarks set the program against
# (bench/thinning_peers_bench: PCL's VoxelGrid and CloudCompare's command line). Neither the
# build nor the tests need them; configure again afterwards so that the bench is built.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends libpcl-dev cloudcompare
