#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with the services the tests need: an X server (Xvfb) for the tests that
# drive the real window, a session bus with the accessibility bus for the screen-reader
# test, and CUPS print servers for the printing tests. Everything started
# here is stopped, and everything made here removed, when the command ends.
#   scripts/with-services.sh [--require] COMMAND [ARGS...]
# Each service is ready only once it does what the tests ask of it: the X server answers a
# client, a print server adds a queue and prints a job on it to PDF. A step that fails is
# tried again a few times; when a service still does not start, its logs are printed and,
# with --require (the test command), the script fails without running COMMAND; without it,
# the tests that need the service skip and say why.
set -euo pipefail

require=0
if [ "${1:-}" = --require ]; then require=1; shift; fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--require] COMMAND [ARGS...]" >&2
    exit 2
fi

pids=()
made=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "${made[@]}"
}
trap cleanup EXIT

logs=$(mktemp -d /tmp/ortix-services.XXXXXX)
made+=("$logs")
started=$SECONDS

# The service cannot start: says so with the logs given, and stops the run under --require.
unavailable() {  # unavailable MESSAGE LOG...
    local message=$1; shift
    echo "with-services: $message" >&2
    local f
    for f in "$@"; do
        [ -s "$f" ] || continue
        echo "---- $f" >&2
        tail -n 50 "$f" >&2
    done
    if [ $require -eq 1 ]; then
        echo "with-services: a service the tests need did not start; no test was run" >&2
        exit 1
    fi
}

# Runs COMMAND until it succeeds, at most TIMES times, a moment apart.
retry() {  # retry TIMES COMMAND...
    local times=$1 i; shift
    for ((i = 1; ; i++)); do
        "$@" && return 0
        [ "$i" -lt "$times" ] || return 1
        sleep 1
    done
}

# Polls COMMAND until it succeeds, for at most SECONDS.
wait_until() {  # wait_until SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# ---- X server ----
# Xvfb picks a free display itself and names it on a file descriptor once it listens.
# -noreset: the server stays up between test programs instead of resetting when the last
# client leaves, which would refuse a program that connects at that moment.
start_xvfb() {
    local named=$logs/xvfb.display
    : >"$named"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$named" >>"$logs/xvfb.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    if wait_until 20 test -s "$named"; then
        display=:$(head -n 1 "$named")
        wait_until 10 xdpyinfo -display "$display" && return 0
    fi
    kill "$pid" 2>/dev/null || true
    return 1
}
if ! command -v Xvfb >/dev/null || ! command -v xdpyinfo >/dev/null; then
    unavailable "Xvfb or xdpyinfo is not installed; the tests that need an X server will skip"
elif retry 3 start_xvfb; then
    export ORTIX_TEST_DISPLAY=$display
else
    unavailable "the X server did not start; the tests that need an X server will skip" \
        "$logs/xvfb.log"
fi

# ---- Session bus and accessibility bus ----
# A D-Bus session bus, and on it the desktop's accessibility bus (at-spi), through which the
# tests read the window as a screen reader does. Both belong to this run alone.
a11y_ready() {
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | grep -q unix:
}
start_buses() {
    local out
    out=$(dbus-launch --sh-syntax 2>>"$logs/dbus.log") || return 1
    eval "$out"
    pids+=("$DBUS_SESSION_BUS_PID")
    export DBUS_SESSION_BUS_ADDRESS
    DISPLAY=${ORTIX_TEST_DISPLAY:-} /usr/libexec/at-spi-bus-launcher --launch-immediately \
        >>"$logs/at-spi.log" 2>&1 &
    pids+=("$!")
    wait_until 20 a11y_ready
}
if ! command -v dbus-launch >/dev/null || [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
    unavailable "dbus-launch or at-spi-bus-launcher is not installed; the accessibility test will fail"
elif retry 3 start_buses; then
    export ORTIX_TEST_ACCESSIBILITY_BUS=1
else
    unavailable "the accessibility bus did not start; the accessibility test will fail" \
        "$logs/dbus.log" "$logs/at-spi.log"
fi

# ---- Print servers ----
# Two private CUPS servers on Unix sockets in a temporary folder, apart from any system one:
# "printer" has a cups-pdf queue as its default destination, "empty" has no queue at all.
# cupsd runs the cups-pdf backend only as root. cups-pdf reads its settings from /etc/cups
# only: this run's instance gets a file of its own there, which sends its output into the
# temporary folder.
cups_pdf_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
start_cupsd() {  # start_cupsd DIR: a cupsd keeping everything under DIR, socket DIR/socket/cups.sock
    local dir=$1
    mkdir -p "$dir/etc/ppd" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/socket"
    chmod 700 "$dir/socket"
    install -d -m 1770 -o root -g lp "$dir/tmp"
    cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel warn
Listen $dir/socket/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
PreserveJobFiles Yes
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF
    cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >>"$dir/log/cupsd.out" 2>&1 &
    local pid=$!
    pids+=("$pid")
    wait_until 20 lpstat -h "$dir/socket/cups.sock" -r && return 0
    kill "$pid" 2>/dev/null || true
    return 1
}
add_pdf_queue() {  # the cups-pdf queue, enabled, accepting and the default destination
    lpadmin -h "$printer_socket" -p ortix-pdf -v "cups-pdf:/$instance" -P "$cups_pdf_ppd" -E \
        2>>"$cups_root/printer/log/lpadmin.out" &&
        lpadmin -h "$printer_socket" -d ortix-pdf 2>>"$cups_root/printer/log/lpadmin.out" &&
        lpstat -h "$printer_socket" -a ortix-pdf 2>>"$cups_root/printer/log/lpadmin.out" |
        grep -q accepting
}
queue_idle() { [ -z "$(lpstat -h "$printer_socket" -o 2>/dev/null)" ]; }
pdf_written() { compgen -G "$cups_root/pdf/*.pdf" >/dev/null; }
print_probe() {  # one page through the whole chain to a PDF, which is removed again
    printf '%%!PS\nshowpage\n' |
        lp -h "$printer_socket" -d ortix-pdf -t ortix-probe 2>>"$cups_root/printer/log/lp.out" \
            >/dev/null || return 1
    wait_until 60 queue_idle && wait_until 10 pdf_written || return 1
    rm -f "$cups_root"/pdf/*.pdf
}
if [ "$(id -u)" -ne 0 ]; then
    unavailable "the print servers need root (cupsd runs cups-pdf only as root); the printing tests will skip"
elif ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null ||
    [ ! -x /usr/lib/cups/backend/cups-pdf ] || [ ! -f "$cups_pdf_ppd" ] || [ ! -d /etc/cups ]; then
    unavailable "CUPS or cups-pdf is not installed; the printing tests will skip"
else
    cups_root=$(mktemp -d /tmp/ortix-cups.XXXXXX)
    made+=("$cups_root")
    chmod 755 "$cups_root"  # filters run as the lp user and must reach the spool folders
    mkdir -p "$cups_root/printer/log" "$cups_root/pdf"
    printer_socket=$cups_root/printer/socket/cups.sock
    instance=ortix-$$-$RANDOM
    cups_pdf_conf=/etc/cups/cups-pdf-$instance.conf
    made+=("$cups_pdf_conf")
    cat >"$cups_pdf_conf" <<CONF
Out $cups_root/pdf
AnonDirName $cups_root/pdf
Spool $cups_root/cups-pdf-spool
Log $cups_root/printer/log
LogType 1
Label 2
CONF
    if retry 3 start_cupsd "$cups_root/printer" && retry 3 start_cupsd "$cups_root/empty" &&
        retry 5 add_pdf_queue && retry 3 print_probe; then
        export ORTIX_TEST_CUPS_SERVER=$printer_socket
        export ORTIX_TEST_CUPS_EMPTY_SERVER=$cups_root/empty/socket/cups.sock
        export ORTIX_TEST_CUPS_SPOOL=$cups_root/printer/spool
        export ORTIX_TEST_PDF_DIR=$cups_root/pdf
    else
        unavailable "the print servers did not start; the printing tests will skip" \
            "$cups_root"/*/log/*
    fi
fi

echo "with-services: services started in $((SECONDS - started)) s" >&2
"$@"
