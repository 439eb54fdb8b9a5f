#!/usr/bin/env bash
# Runs a command with the services the tests need: an X server (Xvfb) for the tests that
# drive the real window. Everything started here is stopped when the command ends.
set -euo pipefail

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if command -v Xvfb >/dev/null; then
    display=:99
    while [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ]; do
        display=":$(( ${display#:} + 1 ))"
    done
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export ORTIX_TEST_DISPLAY=$display
fi

"$@"
