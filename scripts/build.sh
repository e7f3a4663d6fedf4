#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR); QL_JOBS caps the parallel jobs
# on a machine others share.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" -j"${QL_JOBS:-$(nproc)}" "$@"
