#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks of bench/ in release mode (in build-bench), starts a private X server
# (Xvfb) for the window figures, and prints every figure with its ratio and its target, one
# line each, then one line saying which targets hold.
#   scripts/bench.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

. "$root/scripts/packages.sh"
install_packages cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libx11-dev \
    libwebp-dev libgif-dev zlib1g-dev xvfb xclip fonts-dejavu-core fonts-liberation

build=build-bench
log=$(mktemp)
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work" "$log"
}
trap cleanup EXIT

echo "Building the benchmarks (release) in $build ..."
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DORTIX_BENCH=ON &&
       cmake --build "$build" --parallel 2 --target bench_rewriting bench_window bench_startup bench_animation bench_scaled bench_expansion bench_view \
           ortix ortix-render
     } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

# A private X server on a display nobody uses; it tells its number through a file.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
    echo "bench: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

bin="$build/bench"
echo "Load before the figures: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# run TARGET COMMAND...: a benchmark that stops short counts against its target.
run() {
    local target=$1; shift
    "$@" || echo "[$target] ${*##*/} stopped with status $?  NOT HELD"
}
{
    run 1 "$bin/bench_rewriting" time
    run 2 "$bin/bench_rewriting" memory runstep
    run 2 "$bin/bench_rewriting" memory run
    run 3 "$bin/bench_window" text
    run 4 "$bin/bench_window" draw
    run 4 "$bin/bench_window" draw 8768772 3
    run 5 "$bin/bench_window" latency
    run 5 "$bin/bench_startup" "$build/app/ortix"
    run 6 "$bin/bench_animation" "$build/render/ortix-render"
    run 7 "$bin/bench_window" field
    run 7 "$bin/bench_window" field-digits
    run 8 "$bin/bench_window" keys
    run 9 "$bin/bench_window" end
    run 10 "$bin/bench_window" pace
    run 11 "$bin/bench_scaled" floor "$build/render/ortix-render" "$root/examples"
    run 12 "$bin/bench_scaled" threads "$build/render/ortix-render" "$root/examples"
    run 13 "$bin/bench_window" copy
    run 14 "$bin/bench_expansion" "$build/render/ortix-render" "$root/examples"
    run 15 "$bin/bench_view" fit
    run 15 "$bin/bench_view" frames
    run 15 "$bin/bench_view" frames 50000000
    run 15 "$bin/bench_view" pace
    run 15 "$bin/bench_view" random
} 2>&1 | grep -v '^QStandardPaths' | tee "$work/figures"

held=()
failed=()
for target in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
    lines=$(grep -c "^\[$target\]" "$work/figures" || true)
    good=$(grep "^\[$target\]" "$work/figures" | grep -c ' held$' || true)
    if [ "$lines" -gt 0 ] && [ "$good" -eq "$lines" ]; then held+=("$target"); else failed+=("$target"); fi
done
if [ ${#failed[@]} -eq 0 ]; then
    echo "Targets held: ${held[*]} (all)"
else
    echo "Targets held: ${held[*]:-none}; not held: ${failed[*]}"
    exit 1
fi
