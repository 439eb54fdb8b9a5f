#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C++ file of the tree reads as the project's .clang-format lays it out,
# with Debian's clang-format. Prints each place that differs and how many there are; fails
# when there is one. `scripts/check-format.sh --fix` formats the files in place instead.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is not installed (Debian package clang-format)" >&2
    exit 2
fi
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp')

if [ "${1:-}" = --fix ]; then
    clang-format -i --style=file "${sources[@]}"
    exit 0
fi

report=$(clang-format --dry-run --style=file "${sources[@]}" 2>&1 || true)
findings=$(grep -c 'warning: code should be clang-formatted' <<<"$report" || true)
if [ "$findings" -gt 0 ]; then
    echo "$report" >&2
    files=$(grep 'warning: code should be clang-formatted' <<<"$report" | cut -d: -f1 | sort -u | wc -l)
    echo "check-format: $findings places in $files files differ from .clang-format" \
        "(scripts/check-format.sh --fix formats them)" >&2
    exit 1
fi
if [ -n "$report" ]; then  # clang-format itself failed
    echo "$report" >&2
    exit 2
fi
echo "check-format: ${#sources[@]} files follow .clang-format"
