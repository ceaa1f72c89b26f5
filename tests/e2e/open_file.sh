#!/usr/bin/env bash
# The real program given a settings file on its command line, as the desktop entry's Exec
# line ("%f") gives it: the window shows what the file holds (the close keeps it in
# current.ini) and the file heads the recent files; a file that is not there is told in a box
# over the window, which still opens; two files are refused before any window.
# Usage: open_file.sh PROGRAM DESKTOP_ENTRY
set -u
program=$1 entry=$2
. "$(dirname "$0")/rig.sh"
use_program "$program"

ini=$work/bin/current.ini
recent=$HOME/.local/state/ulvarn/recent-files

QT_QPA_PLATFORM=offscreen "$work/bin/ulvarn" a.ini b.ini >"$work/program.out" 2>&1
status=$?
[ "$status" = 2 ] || fail "two files: status $status, not 2"
grep -q 'только один файл настроек, а названы: a.ini, b.ini' "$work/program.out" ||
    fail "two files: said $(cat "$work/program.out")"

start_desktop

# Starts the program with ARGS and waits for its main window: sets pid and window.
start_window() {  # ARGS...
    QT_QPA_PLATFORM=xcb "$work/bin/ulvarn" "$@" >"$work/program.out" 2>&1 &
    pid=$!
    pids+=("$pid")
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Программа' |
             head -n 1)
    [ -n "$window" ] || fail "no main window for $*"
}
# Closes the window as the user does and waits for the program to end well.
close_window() {  # PID WINDOW
    wmctrl -i -c "$2" || fail "close request not sent"
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$1" 2>/dev/null && fail "the program still runs after its window was closed"
    wait "$1" || fail "the program ended with status $?"
}
# A shown window of the program other than its main window, waited for; empty when none came.
other_window() {  # PID MAIN
    local found=""
    for _ in $(seq 100); do
        found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2" | head -n 1)
        [ -n "$found" ] && break
        sleep 0.05
    done
    echo "$found"
}

# The entry's command for a file, the program as copied here.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "${exec_line% %f}" = ulvarn ] || fail "$entry: Exec=$exec_line, not 'ulvarn %f'"

mkdir -p "$work/files"
printf '[Connect]\r\nComPort=COM7\r\n[formCommon]\r\ncbSpeed=2\r\nrbZOn=0\r\nrbZOff=1\r\n' \
    >"$work/files/job.ini"
start_window "$work/files/job.ini"
[ -z "$(other_window "$pid" "$window")" ] || fail "a box came up for a good file"
close_window "$pid" "$window"
tr -d '\r' <"$ini" >"$work/kept.ini"
for line in ComPort=COM7 cbSpeed=2 rbZOff=1 rbZOn=0; do
    grep -qx "$line" "$work/kept.ini" || fail "the file's $line was not loaded: $(cat "$work/kept.ini")"
done
[ "$(head -n 1 "$recent" 2>/dev/null)" = "$work/files/job.ini" ] ||
    fail "not first among the recent files: $(cat "$recent" 2>&1)"

start_window "$work/files/gone.ini"
box=$(other_window "$pid" "$window")
[ -n "$box" ] || fail "no box told of the missing file"
wmctrl -i -c "$box" || fail "close request not sent"
close_window "$pid" "$window"
grep -qx 'ComPort=COM7' <(tr -d '\r' <"$ini") || fail "the missing file changed the settings"
echo "PASS"
