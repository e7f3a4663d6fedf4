#!/usr/bin/env bash
# Sets up, builds and starts the program on the embedded SQLite database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --target contractmgr
exec ./"${BUILD_DIR:-build}"/src/contractmgr "$@"
