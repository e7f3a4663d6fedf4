#!/usr/bin/env bash
# Builds the rule test programs with AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-asan (or $ASAN_BUILD_DIR) and runs
# them: on SQLite, and on PostgreSQL too when QL_TEST_PG names a server
# (scripts/test.sh starts one and calls this script after the suite). The
# window programs are left out: they add most of the build time and little
# that the rules do not already run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_SANITIZE=ON >/dev/null
mapfile -t targets < <(ninja -C "$dir" -t targets all | grep -oE '^tests/test_[a-z]+_rules:' | tr -d : | sort -u)
cmake --build "$dir" -j"${QL_JOBS:-$(nproc)}" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The workbook suites touch no database: their PostgreSQL copies, the
# slowest entries under the sanitizers, would only run the same again.
skip='\.NOT_BUILT$|^layers\.|^postgres\.(HostileWorkbook|WorkbookInPlace)'
[ -n "${QL_TEST_PG:-}" ] || skip="$skip|^postgres\."
cd "$dir"
ctest --output-on-failure -j"$(nproc)" -E "$skip" "$@"
