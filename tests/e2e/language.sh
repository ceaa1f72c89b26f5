#!/usr/bin/env bash
# The real program's language under a real X server and window manager: it starts in the
# language current.ini remembers, --lang overrides that for one run without changing what is
# remembered (and is remembered when nothing is), a program never given a language writes no
# language section, and --help and a bad --lang answer in the language asked for without a
# window.
# Usage: language.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/rig.sh"
use_program "$program"

help=$(env -u DISPLAY "$work/bin/ulvarn" --help --lang en) || fail "--help --lang en ended with $?"
[ "$(head -n 1 <<<"$help")" = "Usage: ulvarn [options] [FILE.ini]" ] || fail "English help: $help"
help=$(env -u DISPLAY "$work/bin/ulvarn" --help) || fail "--help ended with $?"
[ "$(head -n 1 <<<"$help")" = "Использование: ulvarn [параметры] [ФАЙЛ.ini]" ] || fail "Russian help: $help"
env -u DISPLAY "$work/bin/ulvarn" --lang de >/dev/null 2>"$work/bad.txt"
status=$?
[ "$status" = 2 ] || fail "--lang de ended with $status, not 2"
grep -q 'Недопустимый язык: de' "$work/bad.txt" || fail "--lang de said: $(cat "$work/bad.txt")"

start_desktop

# Starts the program with ARGS, waits for its window named TITLE, closes it as the user
# does and waits for the program to end.
run_window() {  # TITLE ARGS...
    local title=$1
    shift
    QT_QPA_PLATFORM=xcb "$work/bin/ulvarn" "$@" >"$work/program.out" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name "$title" |
             head -n 1)
    [ -n "$window" ] || { cat "$work/program.out" >&2; fail "no window '$title' for $*"; }
    wmctrl -i -c "$window" || fail "close request not sent"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "the program still runs after its window was closed"
    wait "$pid" || fail "the program ended with status $?"
}
remembered() { sed -n 's/^Name=\([a-z]*\).*/\1/p' "$work/bin/current.ini"; }

# Nothing chosen: Russian, and current.ini holds the settings alone.
run_window '^Программа настройки Ulvarn\. Версия: v\.'
[ -f "$work/bin/current.ini" ] || fail "no current.ini written"
grep -qi '^\[Language\]' "$work/bin/current.ini" && fail "a language section though none was chosen"

# English remembered, as the menu's choice leaves it.
printf '\r\n[Language]\r\nName=en\r\n' >>"$work/bin/current.ini"
run_window '^Ulvarn Configuration Tool\. Version: v\.'
[ "$(remembered)" = en ] || fail "the close forgot English: '$(remembered)'"

# The command line holds for one run.
run_window '^Программа настройки Ulvarn\. Версия: v\.' --lang ru
[ "$(remembered)" = en ] || fail "--lang ru changed what is remembered: '$(remembered)'"
run_window '^Ulvarn Configuration Tool\. Version: v\.' --lang=en

# With nothing remembered, the command line's language is.
rm "$work/bin/current.ini"
run_window '^Ulvarn Configuration Tool\. Version: v\.' --lang en
[ "$(remembered)" = en ] || fail "--lang en with nothing remembered left '$(remembered)'"
run_window '^Ulvarn Configuration Tool\. Version: v\.'
echo "PASS"
