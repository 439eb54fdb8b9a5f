#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan on) in
# build-fuzz and runs each for SECONDS (default 60), one after another.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target starts from its seed corpus fuzz/corpus/<target>/ and keeps what it finds in
# build-fuzz/corpus/<target>/; a crash is written to build-fuzz/crashes/<target>/ and makes
# the script fail. Replay one with: build-fuzz/fuzz/<target> <file>
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=${1:-60}
[ $# -gt 0 ] && shift
jobs=${ORTIX_FUZZ_JOBS:-2}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORTIX_FUZZ=ON -DORTIX_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target fuzzers

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for f in build-fuzz/fuzz/fuzz_*; do [ -x "$f" ] && [ -f "$f" ] && targets+=("$(basename "$f")"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

status=0
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/crashes/$t"
    echo "== $t: $seconds s"
    if ! "build-fuzz/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="build-fuzz/crashes/$t/" \
            "build-fuzz/corpus/$t" "fuzz/corpus/$t" 2>"build-fuzz/$t.log"; then
        status=1
        echo "$t: finding, see build-fuzz/$t.log and build-fuzz/crashes/$t/" >&2
    fi
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' \
        "build-fuzz/$t.log" || true
    echo "corpus: $(find "build-fuzz/corpus/$t" -type f | wc -l) files," \
        "$(du -sk "build-fuzz/corpus/$t" | cut -f1) KiB"
done
exit $status
