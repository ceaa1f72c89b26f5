#!/usr/bin/env bash
# The real program under a real X server and window manager: connected to a module that never
# answers, the window is closed while the version read repeats. The process must end at once
# (no message about the abandoned exchange, no invisible process left behind), with
# current.ini written and "+rb" sent.
# Usage: close_while_retrying.sh PROGRAM SIMULATOR
set -u
program=$1
simulator=$2
. "$(dirname "$0")/rig.sh"
use_program "$program"

start_simulator "$simulator" --no-stdin --silent --name ttyE2E0 --transcript "$work/lines.txt"
printf '[Connect]\r\nComPort=ttyE2E0\r\n[formCommon]\r\ncbSpeed=3\r\n' >"$work/bin/current.ini"

start_desktop

QT_QPA_PLATFORM=xcb "$work/bin/ulvarn" >"$work/program.out" 2>&1 &
program_pid=$!
pids+=($program_pid)
main=$(xdotool search --sync --onlyvisible --pid "$program_pid" --name 'Программа настройки' | head -n 1)
[ -n "$main" ] || fail "main window did not show"

# Connect as the user would: Ctrl+C opens the dialog on the port current.ini names.
xdotool windowactivate --sync "$main" key ctrl+c
dialog=$(xdotool search --sync --onlyvisible --pid "$program_pid" --name '^Подключение$' | head -n 1)
[ -n "$dialog" ] || fail "connection dialog did not show"
# On a loaded machine a key can reach the dialog before it takes keys: it is pressed again
# while the dialog stays open.
for i in $(seq 0 399); do
    grep -q $'\t+sp$' "$work/lines.txt" 2>/dev/null && break
    if [ $((i % 40)) -eq 0 ] &&
        xdotool search --onlyvisible --pid "$program_pid" --name '^Подключение$' >/dev/null; then
        xdotool windowactivate --sync "$dialog" key Return 2>/dev/null
    fi
    sleep 0.05
done
grep -q $'\t+sp$' "$work/lines.txt" || fail "the program did not start the version read"
sleep 1  # well into the first of the four 5-second attempts

start=$(date +%s%N)
wmctrl -i -c "$main" || fail "close request not sent"
ended=""
for _ in $(seq 100); do
    if ! kill -0 "$program_pid" 2>/dev/null; then ended=yes; break; fi
    sleep 0.05
done
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "process ended ${elapsed} ms after the close request"
[ -n "$ended" ] || fail "the program still runs 5 s after the close request"
[ "$elapsed" -le 3000 ] || fail "the program took ${elapsed} ms to end"
wait "$program_pid"; status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q $'\t+rb$' "$work/lines.txt" || fail "no +rb sent"
grep -q 'rbDKO2=' "$work/bin/current.ini" || fail "current.ini not written at close"
echo "PASS"
