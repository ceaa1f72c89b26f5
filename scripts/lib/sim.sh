# shellcheck shell=bash
# Sourced: starts module simulators (ulvarn-sim or a program that announces itself the same
# way) and waits until each has announced its port with the line "PORT <name> <device>".
# Every simulator started is stopped when the script ends (scripts/lib/cleanup.sh).
#     . scripts/lib/sim.sh
#     sim_start -- build/bin/ulvarn-sim --no-stdin || { cat "$SIM_OUT" >&2; exit 1; }
#     echo "$SIM_PORT on $SIM_DEVICE, process $SIM_PID"
[ -n "${_sim_sourced:-}" ] && return 0
_sim_sourced=1
# shellcheck source-path=SCRIPTDIR source=cleanup.sh
. "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
_sim_pids=()
_sim_files=()
_sim_registered=""

# sim_start [OPTIONS] -- PROGRAM [ARGS...]: starts PROGRAM ARGS... in the background and
# waits for its port line. Sets SIM_PID, SIM_PORT, SIM_DEVICE and SIM_OUT (the file its
# standard output goes to). Returns 1 when it ended or timed out without announcing a port
# (it is stopped then); SIM_OUT says what it printed. Options:
#   --runtime DIR   XDG_RUNTIME_DIR for the simulator (made private when missing)
#   --stdin FILE    its standard input (default /dev/null)
#   --out FILE      its standard output (default a file of its own, removed at the end)
#   --err FILE      its standard error (default the script's; the same FILE as --out: both there)
#   --via COMMAND   starts it through COMMAND PROGRAM ARGS... (a function or a program that
#                   runs its arguments as another user, say); COMMAND must end up as the
#                   simulator's process, by exec, so that the simulator is the one stopped
#   --timeout SEC   how long to wait for the port line, whole seconds (default 10)
sim_start() {
    local runtime="" stdin=/dev/null out="" err="" via="" timeout=10
    while [ $# -gt 0 ]; do
        case "$1" in
            --runtime) runtime=$2; shift 2 ;;
            --stdin) stdin=$2; shift 2 ;;
            --out) out=$2; shift 2 ;;
            --err) err=$2; shift 2 ;;
            --via) via=$2; shift 2 ;;
            --timeout) timeout=$2; shift 2 ;;
            --) shift; break ;;
            *) echo "sim_start: unknown option $1" >&2; return 2 ;;
        esac
    done
    [ $# -gt 0 ] || { echo "sim_start: no program given" >&2; return 2; }
    SIM_PID="" SIM_PORT="" SIM_DEVICE=""
    if [ "$_sim_registered" != "$BASHPID" ]; then
        # First use in this shell; a subshell leaves its parent's simulators alone.
        _sim_pids=() _sim_files=()
        cleanup_add _sim_cleanup
        _sim_registered=$BASHPID
    fi
    if [ -z "$out" ]; then
        out=$(mktemp "${TMPDIR:-/tmp}/ulvarn-sim.XXXXXX") || return 1
        _sim_files+=("$out")
    else
        : >"$out" || return 1
    fi
    # shellcheck disable=SC2034  # the caller's
    SIM_OUT=$out
    if [ -n "$runtime" ]; then
        mkdir -p "$runtime" && chmod 700 "$runtime" || return 1
        set -- env XDG_RUNTIME_DIR="$runtime" "$@"
    fi
    (
        exec <"$stdin" >"$out" || exit 127
        if [ "$err" = "$out" ]; then
            exec 2>&1
        elif [ -n "$err" ]; then
            exec 2>"$err" || exit 127
        fi
        if [ -z "$via" ]; then
            exec "$@"
        elif [ "$(type -t "$via")" = function ]; then
            "$via" "$@"
        else
            exec "$via" "$@"
        fi
    ) &
    SIM_PID=$!
    _sim_pids+=("$SIM_PID")
    _sim_wait_port "$out" "$SIM_PID" "$timeout" && return 0
    sim_stop "$SIM_PID"
    return 1
}

# Reads the output for the port line until it comes, the process ends or the time is up.
_sim_wait_port() {  # OUT PID TIMEOUT
    local out=$1 pid=$2 deadline alive line tag name device
    deadline=$(_sim_after "$3")
    while :; do
        alive=no
        kill -0 "$pid" 2>/dev/null && alive=yes
        # Only whole lines: the last one may still be being written.
        while IFS= read -r line; do
            read -r tag name device <<<"$line"
            if [ "$tag" = PORT ] && [ -n "$name" ] && [ -n "$device" ]; then
                # shellcheck disable=SC2034  # the caller's
                SIM_PORT=$name SIM_DEVICE=$device
                return 0
            fi
        done <"$out"
        [ "$alive" = yes ] || return 1
        [ "$(_sim_after 0)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

_sim_after() {  # SECONDS → the time then, in microseconds
    local now=${EPOCHREALTIME/[.,]/}
    echo $((now + ${1%.*} * 1000000))
}

# sim_stop [PID]: stops the simulator PID (default the last one started) and waits for it.
sim_stop() {
    local pid=${1:-${SIM_PID:-}} kept=() p
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for p in "${_sim_pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
    _sim_pids=("${kept[@]}")
    return 0
}

# sim_stop_all: stops every simulator still running.
sim_stop_all() {
    local pid
    for pid in "${_sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${_sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    _sim_pids=()
    return 0
}

_sim_cleanup() {
    sim_stop_all
    [ ${#_sim_files[@]} -eq 0 ] || rm -f "${_sim_files[@]}"
    _sim_files=()
}
