# shellcheck shell=bash
# Sourced by the end-to-end scripts: a private work folder and runtime, a copy of the program
# (current.ini is kept beside the executable, so a copy of its own keeps other runs out), and
# a real X server with a window manager. Everything started is ended when the script ends:
# the processes in pids, the simulators started with sim_start and the X server.
#     . "$(dirname "$0")/rig.sh"; use_program "$1"; start_desktop
rig_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)"
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib/sim.sh
. "$rig_lib/sim.sh"
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib/xserver.sh
. "$rig_lib/xserver.sh"
work=$(mktemp -d)
pids=()
# Ends the processes the script started itself and put in pids (the program among them).
stop_programs() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    pids=()
}
# Then removes the work folder, last of all.
cleanup() {
    stop_programs
    rm -rf "$work"
}
cleanup_add cleanup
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

# start_simulator PROGRAM [OPTIONS...]: the module simulator PROGRAM with OPTIONS, its output
# in $work/sim.out; returns once it has announced its port (SIM_PORT, SIM_DEVICE, SIM_PID).
start_simulator() {
    sim_start --out "$work/sim.out" --err "$work/sim.out" -- "$@" ||
        fail "simulator did not start: $(cat "$work/sim.out")"
}

# Xvfb on a display of its own (the server picks a free one, so runs side by side never share
# one), then openbox on it, running once this returns; DISPLAY is set for what follows.
start_desktop() {
    xserver_start --wm openbox || fail "no X server with a window manager"
    # The programs end before their X server does.
    cleanup_add stop_programs
}
