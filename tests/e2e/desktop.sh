#!/usr/bin/env bash
# The real program's windows as the desktop sees them under a real X server and window
# manager: their class (WM_CLASS) is the desktop entry's StartupWMClass, also for a copy of the
# program named otherwise, so that the desktop finds the entry (its name, its icon) for them;
# and their titles are their own, the main window's and the About box's, with nothing added.
# Usage: desktop.sh PROGRAM VERSION DESKTOP_ENTRY
set -u
program=$1 version=$2 entry=$3
. "$(dirname "$0")/rig.sh"

wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "$entry names no StartupWMClass"
start_desktop

# The value of an X property of a window: the text between the quotes, or the list.
property() {  # WINDOW NAME
    xprop -id "$1" "$2" | sed -n "s/^$2([A-Z0-9_]*) = //p"
}

# A shown window of the program other than its main window; empty when there is none.
other_window() {  # PID MAIN
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2" | head -n 1
}

# Runs the program copied as NAME, checks its main window and its About box, closes both.
check_copy() {  # NAME
    cp "$program" "$work/bin/$1"
    QT_QPA_PLATFORM=xcb "$work/bin/$1" >"$work/program.out" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local main
    main=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Программа' |
           head -n 1)
    [ -n "$main" ] || fail "no main window for $1"

    local class
    class=$(property "$main" WM_CLASS)
    [ "$class" = "\"$1\", \"$wm_class\"" ] || fail "$1: WM_CLASS $class, not \"$1\", \"$wm_class\""
    local title
    title=$(property "$main" _NET_WM_NAME)
    [ "$title" = "\"Программа настройки Ulvarn. Версия: v.$version\"" ] ||
        fail "$1: main window titled $title"

    xdotool windowactivate --sync "$main" key F1 || fail "F1 not sent"
    local about=""
    for _ in $(seq 200); do
        about=$(other_window "$pid" "$main")
        [ -n "$about" ] && break
        sleep 0.05
    done
    [ -n "$about" ] || fail "$1: F1 showed no About box"
    title=$(property "$about" _NET_WM_NAME)
    [ "$title" = '"О программе"' ] || fail "$1: About box titled $title"
    [ "$(property "$about" WM_CLASS)" = "$class" ] || fail "$1: About box of another class"
    wmctrl -i -c "$about" || fail "close request not sent"
    for _ in $(seq 100); do [ -z "$(other_window "$pid" "$main")" ] && break; sleep 0.05; done

    wmctrl -i -c "$main" || fail "close request not sent"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "$1 still runs after its window was closed"
    wait "$pid" || fail "$1 ended with status $?"
}

check_copy ulvarn
check_copy ulvarn-portable
echo "PASS"
