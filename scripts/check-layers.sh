#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the layers of the source tree: a file includes only from its own folder and from the
# layers below it (platform < turtle < generation < files < app and render, which are siblings),
# and nothing below app/ reaches QtWidgets, directly or through QtPrintSupport or the widget
# side of platform/ (the sources of ortix_platform_widgets and ortix_platform_print, which
# platform/CMakeLists.txt lists). Prints every finding; fails when there is one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

qt_headers=
for dir in /usr/include/*/qt6 /usr/include/qt6; do
    if [ -d "$dir/QtWidgets" ]; then qt_headers=$dir; break; fi
done
if [ -z "$qt_headers" ]; then
    echo "check-layers: Qt's headers (QtWidgets) not found; install qt6-base-dev" >&2
    exit 2
fi
# Each file's includes, checked in one pass. Its inputs: the names of the headers that bring in
# QtWidgets, the widget side of platform/ (paths from the root, from the source lists of
# ortix_platform_widgets and ortix_platform_print), then the sources.
widget_headers=$( (cd "$qt_headers" && ls QtWidgets QtPrintSupport) | grep -v ':$' | grep .)
widget_side=$(awk '
    /^target_sources\((ortix_platform_widgets|ortix_platform_print)/ { inside = 1 }
    inside { for (i = 1; i <= NF; ++i) if ($i ~ /\.(h|cpp)\)?$/) { f = $i; sub(/\)$/, "", f); print "platform/" f } }
    inside && /\)/ { inside = 0 }
' platform/CMakeLists.txt)

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- \
    'platform/*.h' 'platform/*.cpp' 'turtle/*.h' 'turtle/*.cpp' 'generation/*.h' \
    'generation/*.cpp' 'files/*.h' 'files/*.cpp' 'app/*.h' 'app/*.cpp' 'render/*.h' \
    'render/*.cpp')

awk -v widget_headers="$widget_headers" -v widget_side="$widget_side" '
    BEGIN {
        rank["platform"] = 0; rank["turtle"] = 1; rank["generation"] = 2; rank["files"] = 3
        rank["app"] = 4; rank["render"] = 4
        n = split(widget_headers, h, "\n"); for (i = 1; i <= n; ++i) qtwidgets[h[i]] = 1
        qtwidgets["QtWidgets"] = 1; qtwidgets["QtPrintSupport"] = 1
        n = split(widget_side, w, "\n"); for (i = 1; i <= n; ++i) side[w[i]] = 1
    }
    FNR == 1 {
        layer = FILENAME; sub(/\/.*/, "", layer)
        widgets_allowed = layer == "app" || (FILENAME in side)
    }
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
        target = $0
        sub(/^[^<"]*[<"]/, "", target); sub(/[>"].*$/, "", target)
        where = FILENAME ":" FNR ": includes "
        if ($0 ~ /#[ \t]*include[ \t]*"/) {
            folder = target; sub(/\/.*/, "", folder)
            if (folder == target) next  # a file of its own folder
            if (folder != layer && (!(folder in rank) || rank[folder] >= rank[layer])) {
                print where target " from " folder "/, which is not below " layer "/"; ++found
            } else if (!widgets_allowed && (target in side)) {
                print where target ", the widget side of platform/"; ++found
            }
        } else {
            module = target; sub(/\/.*/, "", module)
            if (!widgets_allowed && ((target in qtwidgets) || module == "QtWidgets" || module == "QtPrintSupport")) {
                print where "<" target ">, which brings in QtWidgets below app/"; ++found
            }
        }
    }
    END {
        if (found) { print "check-layers: " found " include(s) cross the layers"; exit 1 }
        print "check-layers: every include keeps to the layers"
    }
' "${sources[@]}"
