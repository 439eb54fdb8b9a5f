#!/usr/bin/env bash
# Set-up, build, start and test Ortix on a Debian machine.
#   scripts/ortix.sh run    install what is missing, build, start the program
#   scripts/ortix.sh test   install what is missing, build, run every test
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

. "$root/scripts/packages.sh"

build_packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    fonts-dejavu-core fonts-liberation qt6-translations-l10n)
test_packages=(xvfb xauth xdotool x11-utils imagemagick cups cups-client cups-bsd
    printer-driver-cups-pdf poppler-utils clang libclang-rt-14-dev)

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
    install_packages "${build_packages[@]}" "${test_packages[@]}"
    build build-test -DORTIX_WERROR=ON
    "$root/scripts/with-services.sh" ctest --test-dir build-test --output-on-failure
    # Second pass: the same suite with AddressSanitizer and UndefinedBehaviorSanitizer. Qt is
    # not instrumented; leaks inside its libraries are suppressed, never those of our code.
    build build-asan -DORTIX_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$root/scripts/with-services.sh" ctest --test-dir build-asan --output-on-failure
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
