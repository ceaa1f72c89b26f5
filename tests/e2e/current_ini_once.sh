#!/usr/bin/env bash
# The real program's start reads current.ini once: the language it is shown in, the settings
# and the port all come from that one read (strace counts the opens until the window shows).
# Without the file it opens none. The next close keeps the port and settings it read.
# Usage: current_ini_once.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/rig.sh"
use_program "$program"
command -v strace >/dev/null || fail "strace is missing (scripts/deps test installs it)"
start_desktop

ini=$work/bin/current.ini
# Starts the program under strace, waits for its window named TITLE, then kills it outright,
# so that nothing after the start (the close's save) opens the file; prints how many times
# the start opened current.ini.
opens_at_start() {  # TITLE
    local title=$1 window pid
    QT_QPA_PLATFORM=xcb strace -f -qq -e trace=openat -o "$work/trace" "$work/bin/ulvarn" \
        >"$work/program.out" 2>&1 &
    pids+=($!)
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
    [ -n "$window" ] || fail "no window '$title'"
    pid=$(xdotool getwindowpid "$window") || fail "no process for the window"
    kill -KILL "$pid"
    stop_programs
    grep -c "\"$ini\"" "$work/trace"
}

printf '[Connect]\r\nComPort=COM7\r\n[formCommon]\r\ncbSpeed=2\r\nrbZOn=0\r\nrbZOff=1\r\n[Language]\r\nName=en\r\n' >"$ini"
count=$(opens_at_start '^Ulvarn Configuration Tool\. Version: v\.')
[ "$count" = 1 ] || fail "the start opened current.ini $count times, not once"

# Read at the start and kept by the close: the port, a settings list and a radio group.
QT_QPA_PLATFORM=xcb "$work/bin/ulvarn" >"$work/program.out" 2>&1 &
pid=$!
pids+=($pid)
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Ulvarn' | head -n 1)
[ -n "$window" ] || fail "no window for the close"
wmctrl -i -c "$window" || fail "close request not sent"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after its window was closed"
tr -d '\r' <"$ini" >"$work/kept.ini"
for line in ComPort=COM7 cbSpeed=2 rbZOff=1 rbZOn=0 Name=en; do
    grep -qx "$line" "$work/kept.ini" || fail "the close did not keep $line: $(cat "$work/kept.ini")"
done

rm -f "$ini"
count=$(opens_at_start '^Программа настройки Ulvarn\. Версия: v\.')
[ "$count" = 0 ] || fail "without current.ini the start opened it $count times"
echo "PASS"
