#!/usr/bin/env bash
# Runs a command with the services the tests need: an X server (Xvfb) for the tests that
# drive the real window, and CUPS print servers for the printing tests. Everything started
# here is stopped, and everything made here removed, when the command ends.
set -euo pipefail

pids=()
made=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "${made[@]}"
}
trap cleanup EXIT

if command -v Xvfb >/dev/null; then
    display=:99
    while [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ]; do
        display=":$(( ${display#:} + 1 ))"
    done
    # -noreset: the server stays up between test programs instead of resetting when the last
    # client leaves, which would refuse a program that connects at that moment.
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export ORTIX_TEST_DISPLAY=$display
fi

# Two private CUPS servers on Unix sockets in a temporary folder, apart from any system one:
# "printer" has a cups-pdf queue as its default destination, "empty" has no queue at all.
# cupsd runs the cups-pdf backend only as root, so for other users no print server starts
# and the printing tests skip. cups-pdf reads its settings from /etc/cups only: this run's
# instance gets a file of its own there, which sends its output into the temporary folder.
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
    cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        lpstat -h "$dir/socket/cups.sock" -r >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
if [ "$(id -u)" -eq 0 ] && command -v cupsd >/dev/null && command -v lpadmin >/dev/null &&
    [ -x /usr/lib/cups/backend/cups-pdf ] && [ -f "$cups_pdf_ppd" ] && [ -d /etc/cups ]; then
    cups_root=$(mktemp -d /tmp/ortix-cups.XXXXXX)
    made+=("$cups_root")
    chmod 755 "$cups_root"  # filters run as the lp user and must reach the spool folders
    printer_socket=$cups_root/printer/socket/cups.sock
    instance=ortix-$$-$RANDOM
    cups_pdf_conf=/etc/cups/cups-pdf-$instance.conf
    made+=("$cups_pdf_conf")
    mkdir -p "$cups_root/pdf"
    cat >"$cups_pdf_conf" <<CONF
Out $cups_root/pdf
AnonDirName $cups_root/pdf
Spool $cups_root/cups-pdf-spool
Log $cups_root/printer/log
LogType 1
Label 2
CONF
    if start_cupsd "$cups_root/printer" && start_cupsd "$cups_root/empty" &&
        lpadmin -h "$printer_socket" -p ortix-pdf -v "cups-pdf:/$instance" -P "$cups_pdf_ppd" \
            -E 2>"$cups_root/printer/log/lpadmin.out" &&
        lpadmin -h "$printer_socket" -d ortix-pdf 2>>"$cups_root/printer/log/lpadmin.out"; then
        export ORTIX_TEST_CUPS_SERVER=$printer_socket
        export ORTIX_TEST_CUPS_EMPTY_SERVER=$cups_root/empty/socket/cups.sock
        export ORTIX_TEST_CUPS_SPOOL=$cups_root/printer/spool
        export ORTIX_TEST_PDF_DIR=$cups_root/pdf
    else
        echo "with-services: the CUPS servers did not start; the printing tests will skip" >&2
        cat "$cups_root"/*/log/* >&2 || true
    fi
fi

"$@"
