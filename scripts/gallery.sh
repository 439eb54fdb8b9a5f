#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the sample programs in examples/ to the pictures of the README's gallery, in
# docs/gallery/. Builds ortix-render first (in build/, or the folder given) when needed.
#   scripts/gallery.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target ortix-render --parallel "$(nproc)"
renderer="$build/render/ortix-render"

mkdir -p docs/gallery
render() {
    echo "$renderer $*"
    "$renderer" "$@"
}

# Without --fit a picture is the window's canvas after the same commands; --fit scales and
# centres the figure. The seeds fix the flowers' random dot colours and the leaves' sizes.
render -n 4 -o docs/gallery/koch-snowflake.png examples/koch-snowflake-run.orx
render --runstep -n 3 -o docs/gallery/koch-island.png examples/koch-island-runstep.orx
render -n 14 --fit -o docs/gallery/dragon.png examples/dragon-run.orx
render --runstep -n 4 --fit -o docs/gallery/bush.png examples/bush-runstep.orx
render -n 5 --seed 7 --fit -o docs/gallery/flowering-plant.png examples/flowering-plant-run.orx
render -n 3 --seed 3 --fit --size 320x471 -o docs/gallery/vine-arcs.png examples/vine-arcs-run.orx
# The turtle's walk through every generation's pass, 45 frames each at 30 a second, as the
# window shows it (the arrow included); the finished plant is held for two seconds.
render --animate --passes --frames 45 -n 4 --seed 7 -o docs/gallery/flowering-plant-growing.webp examples/flowering-plant-run.orx
