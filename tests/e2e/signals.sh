#!/usr/bin/env bash
# The real program under a real X server and window manager, ended from outside as a logout
# (SIGHUP), a shutdown (SIGTERM) or Ctrl+C in its terminal (SIGINT) ends it. Each takes the
# road of the window's close: current.ini is written, the history gets the exit record and
# the connection's log, the module gets "+rb", and the program then ends by that signal, as
# its parent expects. Also with a dialog open, during an upload (the block on the line is
# answered first, and nothing follows it; a second signal leaves at once) and when current.ini
# cannot be written (it ends all the same, saying so on stderr, the exit record keeps the
# state).
# Usage: signals.sh PROGRAM SIMULATOR
set -u
program=$1
simulator=$2
. "$(dirname "$0")/rig.sh"
use_program "$program"
history=$XDG_DATA_HOME/ulvarn/history
start_desktop

start_sim() {  # NAME ARGS...: its transcript is $work/NAME.txt
    local name=$1
    shift
    "$simulator" --no-stdin --name "$name" --transcript "$work/$name.txt" "$@" \
        >"$work/$name.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do grep -q '^PORT ' "$work/$name.out" && break; sleep 0.05; done
    grep -q '^PORT ' "$work/$name.out" || fail "simulator $name did not start"
}

# The program in the background, with SIGINT not ignored, as a terminal's foreground job has
# it (the shell's background jobs ignore it, and the program keeps what it was given); sets
# program_pid.
run_program() {
    env --default-signal=INT QT_QPA_PLATFORM=xcb "$work/bin/ulvarn" >"$work/program.out" 2>&1 &
    program_pid=$!
    pids+=($program_pid)
}

# A fresh start whose current.ini names the port at 19200; sets program_pid and main.
start_program() {  # PORT
    rm -rf "$history"
    printf '[Connect]\r\nComPort=%s\r\n[formCommon]\r\ncbSpeed=3\r\n' "$1" >"$work/bin/current.ini"
    run_program
    main=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program_pid" \
               --name 'Программа настройки' | head -n 1)
    [ -n "$main" ] || fail "main window did not show"
}

# Waits for a window of the program named TITLE; prints its id.
window_named() {  # TITLE
    timeout 30 xdotool search --sync --onlyvisible --pid "$program_pid" --name "$1" | head -n 1
}

# Presses KEY in the window named TITLE until LINE is in the transcript: on a loaded machine a
# key can reach a dialog before it takes keys. (Waiting for the modal dialog to turn active
# would wait for a change openbox never reports.)
press_until() {  # TITLE KEY TRANSCRIPT LINE
    local window
    window=$(window_named "$1")
    [ -n "$window" ] || fail "no window '$1'"
    for i in $(seq 0 599); do
        grep -q $'\t'"$4" "$3" 2>/dev/null && return 0
        if [ $((i % 40)) -eq 0 ] &&
            xdotool search --onlyvisible --pid "$program_pid" --name "$1" >/dev/null; then
            xdotool windowactivate "$window" 2>/dev/null
            xdotool key --window "$window" "$2" 2>/dev/null
        fi
        sleep 0.05
    done
    fail "no '$4' after $2 in '$1'"
}

# Connects as the user does (Ctrl+C, then the dialog's default button) and waits until the
# first settings read has gone out.
connect() {  # TRANSCRIPT
    xdotool windowactivate --sync "$main" key ctrl+c
    press_until '^Подключение$' Return "$1" '+h$'
}

# The program ends within 5 s of the signal, and by that signal.
ends_by() {  # SIGNAL CASE
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$program_pid" 2>/dev/null && fail "$2: the program still runs 5 s after SIG$1"
    wait "$program_pid"
    local status=$?
    [ "$status" -eq $((128 + $(kill -l "$1"))) ] ||
        fail "$2: the program ended with status $status, not as SIG$1 ends it"
}

# What the close keeps: current.ini, the exit record and, after a connection, its log ending
# in "+rb", the module's last line.
kept() {  # CASE [TRANSCRIPT]
    grep -q 'rbDKO2=' "$work/bin/current.ini" || fail "$1: current.ini not written"
    ls "$history" 2>/dev/null | grep -q '_exit_' || fail "$1: no exit record in the history"
    [ $# -lt 2 ] && return 0
    [ "$(tail -n 1 "$2" | cut -f 2)" = "+rb" ] || fail "$1: the module's last line is not +rb"
    log=$(ls "$history"/*_log_* 2>/dev/null | head -n 1)
    [ -n "$log" ] || fail "$1: no log record in the history"
    grep -q '#com<<-: +rb' "$log" || fail "$1: the log record has no +rb"
}

for signal in HUP TERM INT; do
    start_sim "ttySIG$signal"
    start_program "ttySIG$signal"
    connect "$work/ttySIG$signal.txt"
    kill -s "$signal" "$program_pid"
    ends_by "$signal" "connected, SIG$signal"
    kept "connected, SIG$signal" "$work/ttySIG$signal.txt"
done

# Nobody answers the connection dialog any more: it closes as cancelled, nothing is opened.
start_sim ttySIGDLG
start_program ttySIGDLG
xdotool windowactivate --sync "$main" key ctrl+c
[ -n "$(window_named '^Подключение$')" ] || fail "connection dialog did not show"
kill -s TERM "$program_pid"
ends_by TERM "dialog open"
kept "dialog open"
[ -s "$work/ttySIGDLG.txt" ] && fail "dialog open: the module was sent $(cat "$work/ttySIGDLG.txt")"

# During an upload: block 4 is answered 1.5 s after it arrives, and the signal comes while it
# is on the line. Its answer is awaited; nothing but "+rb" follows it.
start_sim ttySIGUP --no-pace --late-line '+W0010: 1500'
start_program ttySIGUP
connect "$work/ttySIGUP.txt"
xdotool windowactivate --sync "$main" key ctrl+p
press_until '^Выбор загружаемой версии$' Return "$work/ttySIGUP.txt" '+W0010:'
kill -s TERM "$program_pid"
ends_by TERM "upload"
kept "upload" "$work/ttySIGUP.txt"
[ "$(tail -n 2 "$work/ttySIGUP.txt" | head -n 1 | cut -f 2 | cut -c 1-7)" = "+W0010:" ] ||
    fail "upload: not stopped after the block on the line: $(tail -n 2 "$work/ttySIGUP.txt")"
answered=$(awk '/#com<<-: \+W/ { answered = 0 } /@com->>: OK/ { answered = 1 }
                /#com<<-: \+rb/ { print answered; exit }' "$log")
[ "$answered" = 1 ] || fail "upload: the block on the line was not answered before +rb"

# A block that gets no answer: the first signal waits for it, the second leaves at once.
start_sim ttySIGUP2 --no-pace --late-line '+W0008: 60000'
start_program ttySIGUP2
connect "$work/ttySIGUP2.txt"
xdotool windowactivate --sync "$main" key ctrl+p
press_until '^Выбор загружаемой версии$' Return "$work/ttySIGUP2.txt" '+W0008:'
kill -s TERM "$program_pid"
sleep 1
kill -0 "$program_pid" 2>/dev/null || fail "silent block: the first signal did not wait for it"
kill -s TERM "$program_pid"
ends_by TERM "silent block"
kept "silent block" "$work/ttySIGUP2.txt"
[ "$(grep -c $'\t+W0008:' "$work/ttySIGUP2.txt")" -eq 1 ] ||
    fail "silent block: it was repeated, the second signal did not leave at once"

# current.ini can be written nowhere: a folder stands at each place it could go. The start's
# box about it is open when the signal comes; the program ends anyway and says so.
rm -rf "$history" "$work/bin/current.ini"
for place in "$work/bin" "$HOME/.config/ulvarn" "$XDG_RUNTIME_DIR/ulvarn"; do
    mkdir -p "$place/current.ini/in"
done
run_program
[ -n "$(window_named 'Программа настройки')" ] || fail "nowhere to write: no main window"
kill -s TERM "$program_pid"
ends_by TERM "nowhere to write"
grep -q 'Не удалось сохранить файл настроек' "$work/program.out" ||
    fail "nowhere to write: the failure was not told"
grep -q 'Программа завершается по сигналу: последние настройки сохранены в истории настроек' \
    "$work/program.out" || fail "nowhere to write: where the state went was not told"
ls "$history" 2>/dev/null | grep -q '_exit_' || fail "nowhere to write: no exit record"
echo "PASS"
