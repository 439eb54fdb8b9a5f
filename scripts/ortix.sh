#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up, build, start and test Ortix on a Debian machine.
#   scripts/ortix.sh run    install what is missing, build, start the program
#   scripts/ortix.sh test   install what is missing, check the layers, the formatting and
#                           the licence lines,
#                           build, run every test (twice: plain and with sanitizers)
#   scripts/ortix.sh package  install what is missing, build the Debian package, check it
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

. "$root/scripts/packages.sh"

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
    libgl-dev libwebp-dev libgif-dev zlib1g-dev fonts-dejavu-core fonts-liberation librsvg2-bin
    qt6-translations-l10n)
# Making and checking the Debian package (also the package test of the test command).
package_packages=(dpkg-dev file lintian desktop-file-utils appstream man-db)
test_packages=(xvfb xauth xdotool xclip x11-utils imagemagick cups cups-client cups-bsd
    printer-driver-cups-pdf poppler-utils clang libclang-rt-14-dev clang-format
    at-spi2-core dbus-x11 python3-pyatspi reuse)

# Every test of the build in DIR, with the services it needs; a service that cannot start, a
# failed test and a skipped test each fail the run.
suite() {  # suite DIR
    local log=$1/ctest-output.log
    "$root/scripts/with-services.sh" --require ctest --test-dir "$1" --output-on-failure |
        tee "$log"
    if grep -q "The following tests did not run" "$log"; then
        echo "ortix: tests were skipped (listed above), so the run fails" >&2
        exit 1
    fi
}

build() {  # build DIR [cmake options...]
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

case "${1:-}" in
run)
    install_packages "${build_packages[@]}"
    build build -DBUILD_TESTING=OFF
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "ortix: no display found (DISPLAY is not set); start it from a desktop session." >&2
        exit 1
    fi
    exec ./build/app/ortix
    ;;
test)
    install_packages "${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}"
    "$root/scripts/check-layers.sh"
    "$root/scripts/check-format.sh"
    # Every file says its licence and copyright, as the REUSE convention asks.
    reuse lint
    # The benchmarks are built too (not run), so that a change cannot break them unseen.
    build build-test -DORTIX_WERROR=ON -DORTIX_BENCH=ON
    suite build-test
    # Second pass: the same suite with AddressSanitizer and UndefinedBehaviorSanitizer. Qt is
    # not instrumented; leaks inside its libraries are suppressed, never those of our code.
    build build-asan -DORTIX_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        suite build-asan
    ;;
package)
    install_packages "${build_packages[@]}" "${package_packages[@]}"
    # Debian's hardening flags, all of them; they take effect when build-package is first
    # configured.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        build build-package -DBUILD_TESTING=OFF
    rm -f build-package/ortix_*.deb
    (cd build-package && cpack -G DEB)
    deb=$(echo build-package/ortix_*.deb)
    lintian --info "$deb"
    echo "ortix: $deb is ready; install it with: sudo apt-get install ./$deb"
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
