# Sourced by the end-to-end scripts: a private work folder and runtime, a copy of the program
# (current.ini is kept beside the executable, so a copy of its own keeps other runs out), and
# a real X server with a window manager. Everything started is ended when the script ends.
#     . "$(dirname "$0")/rig.sh"; use_program "$1"; start_desktop
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# What the program printed goes with the reason, when it printed anything.
fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/program.out" ] && sed 's/^/  program: /' "$work/program.out" >&2
    exit 1
}

export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_DATA_HOME=$work/data
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$work/bin"
chmod 700 "$XDG_RUNTIME_DIR"

use_program() {  # PATH: copied to $work/bin/ulvarn
    cp "$1" "$work/bin/ulvarn"
}

# Xvfb on a display of its own (the server picks a free one, so runs side by side never share
# one), then openbox on it; DISPLAY is set for what follows.
start_desktop() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "no X server"
    export DISPLAY=:$(head -n 1 "$work/display")
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
    xdpyinfo >/dev/null 2>&1 || fail "no X server"
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.5
}
