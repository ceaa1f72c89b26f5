# shellcheck shell=bash
# Sourced: an X server of the script's own (Xvfb) with a window manager (openbox) or none,
# ready for clients when xserver_start returns. The server picks a free display itself, so
# runs side by side never meet on one, and admits only clients that hold its cookie.
# Everything is stopped and removed when the script ends (scripts/lib/cleanup.sh).
#     . scripts/lib/xserver.sh
#     xserver_start --wm openbox || exit 1
#     xdotool search --sync --name ...      # DISPLAY and XAUTHORITY are exported
[ -n "${_xserver_sourced:-}" ] && return 0
_xserver_sourced=1
# shellcheck source-path=SCRIPTDIR source=cleanup.sh
. "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
XSERVER_PID=""
XSERVER_WM_PID=""
XSERVER_DIR=""
_xserver_registered=""
_xserver_saved_env=""
_xserver_env_taken=""

# xserver_start [OPTIONS]: starts Xvfb and, unless told otherwise, openbox on it, and waits
# until the server takes clients and the window manager has taken the screen (it names
# itself on the root window). Exports DISPLAY and XAUTHORITY; sets XSERVER_PID,
# XSERVER_WM_PID and XSERVER_DIR (the server's xvfb.log and the manager's wm.log are there).
# On failure says why on stderr, with the log, and returns 1. Options:
#   --wm openbox|none   the window manager (default openbox, with its packaged settings)
#   --screen WxHxD      the screen (default 1024x768x24)
#   --dpi N             the screen's resolution (default the server's)
#   --via COMMAND       starts the server and the manager through COMMAND PROGRAM ARGS...
#                       (a function or a program that runs its arguments as another user, by
#                       exec); when run as root, the server's folder is given to that user
#   --timeout SEC       how long to wait for each of the two, whole seconds (default 10)
xserver_start() {
    _xserver_start_once "$@"
    local status=$?
    [ "$status" = 1 ] || return "$status"
    # Xvfb picks its display while other servers start and end beside it, and now and then
    # (once in some hundred starts on a loaded machine) its clients cannot reach it; another
    # server, on a display of its own, can be reached.
    echo "xserver_start: starting another server" >&2
    _xserver_start_once "$@"
}

_xserver_start_once() {
    local wm=openbox screen=1024x768x24 dpi="" via="" timeout=10
    local fd number part status deadline uid gid args
    while [ $# -gt 0 ]; do
        case "$1" in
            --wm) wm=$2; shift 2 ;;
            --screen) screen=$2; shift 2 ;;
            --dpi) dpi=$2; shift 2 ;;
            --via) via=$2; shift 2 ;;
            --timeout) timeout=$2; shift 2 ;;
            *) echo "xserver_start: unknown option $1" >&2; return 2 ;;
        esac
    done
    case "$wm" in openbox | none) ;; *) echo "xserver_start: --wm openbox or none" >&2; return 2 ;; esac
    if [ "$_xserver_registered" != "$BASHPID" ]; then
        # First use in this shell; a subshell leaves its parent's server alone.
        XSERVER_PID="" XSERVER_WM_PID="" XSERVER_DIR="" _xserver_saved_env="" _xserver_env_taken=""
        cleanup_add xserver_stop
        _xserver_registered=$BASHPID
    fi
    if [ -n "$XSERVER_DIR" ]; then
        echo "xserver_start: an X server runs already (DISPLAY=${DISPLAY:-})" >&2
        return 2
    fi
    XSERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ulvarn-x.XXXXXX") || return 1
    # One cookie for any display and address (family 0xffff, no display number): the number
    # is known only once the server has picked it.
    (
        umask 077
        {
            printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'
            head -c 16 /dev/urandom
        } >"$XSERVER_DIR/Xauthority"
    ) || { echo "xserver_start: no cookie written" >&2; xserver_stop; return 1; }
    mkdir "$XSERVER_DIR/config" "$XSERVER_DIR/cache" || { xserver_stop; return 1; }
    if [ -n "$via" ] && [ "$(id -u)" = 0 ]; then
        if ! uid=$("$via" id -u) || ! gid=$("$via" id -g); then
            echo "xserver_start: $via cannot run programs" >&2
            xserver_stop
            return 1
        fi
        [ "$uid" = 0 ] || chown -R "$uid:$gid" "$XSERVER_DIR" || { xserver_stop; return 1; }
    fi

    # The server writes its display number to descriptor 3 once it takes clients. This
    # shell holds the pipe open both ways, so neither side waits for the other to open it.
    mkfifo "$XSERVER_DIR/displayfd" || { xserver_stop; return 1; }
    exec {fd}<>"$XSERVER_DIR/displayfd"
    # -noreset: the server does not start anew each time its last client leaves, refusing
    # clients meanwhile (the checks below are clients that leave).
    args=(-displayfd 3 -auth "$XSERVER_DIR/Xauthority" -nolisten tcp -noreset -screen 0 "$screen")
    [ -z "$dpi" ] || args+=(-dpi "$dpi")
    (
        exec 3>"$XSERVER_DIR/displayfd" </dev/null >"$XSERVER_DIR/xvfb.log" 2>&1 || exit 127
        exec {fd}>&-
        _xserver_exec "$via" Xvfb "${args[@]}"
    ) &
    XSERVER_PID=$!
    deadline=$(_xserver_after "$timeout")
    number=""
    while :; do
        part=""
        if read -r -t 0.2 -u "$fd" part; then status=0; else status=$?; fi
        number+=$part
        [ "$status" = 0 ] && break
        if ! kill -0 "$XSERVER_PID" 2>/dev/null || [ "$(_xserver_after 0)" -ge "$deadline" ]; then
            number=""
            break
        fi
    done
    exec {fd}>&-
    rm -f "$XSERVER_DIR/displayfd"
    if ! [[ "$number" =~ ^[0-9]+$ ]]; then
        _xserver_failed Xvfb "$XSERVER_PID" "$timeout" "$XSERVER_DIR/xvfb.log"
        xserver_stop
        return 1
    fi
    _xserver_saved_env=$(declare -p DISPLAY XAUTHORITY 2>/dev/null) || true
    _xserver_env_taken=yes
    export DISPLAY=":$number" XAUTHORITY="$XSERVER_DIR/Xauthority"
    # Reached with the cookie, so it is this server: one that ends on that display while this
    # one starts can still hold its abstract socket, and clients would meet it instead.
    deadline=$(_xserver_after "$timeout")
    until xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; do
        if ! kill -0 "$XSERVER_PID" 2>/dev/null || [ "$(_xserver_after 0)" -ge "$deadline" ]; then
            _xserver_failed Xvfb "$XSERVER_PID" "$timeout" "$XSERVER_DIR/xvfb.log"
            xserver_stop
            return 1
        fi
        sleep 0.02
    done
    [ "$wm" = none ] && return 0

    _xserver_start_wm "$via" "$timeout" && return 0
    _xserver_failed openbox "$XSERVER_WM_PID" "$timeout" "$XSERVER_DIR/wm.log"
    tail -n 20 "$XSERVER_DIR/xvfb.log" | sed "s/^/  Xvfb: /" >&2
    xserver_stop
    return 1
}

_xserver_start_wm() {  # VIA TIMEOUT: starts openbox and waits until it has taken the screen
    local via=$1 timeout=$2 deadline
    (
        exec </dev/null >"$XSERVER_DIR/wm.log" 2>&1 || exit 127
        # The packaged configuration, not the user's; its log and cache in the server's folder.
        _xserver_exec "$via" env DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" \
            XDG_CONFIG_HOME="$XSERVER_DIR/config" XDG_CACHE_HOME="$XSERVER_DIR/cache" \
            openbox --sm-disable
    ) &
    XSERVER_WM_PID=$!
    deadline=$(_xserver_after "$timeout")
    # Running once it names its check window on the root window, which it does once it has
    # taken the screen: from then on every window mapped is its to manage.
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$XSERVER_WM_PID" 2>/dev/null || [ "$(_xserver_after 0)" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.02
    done
}

_xserver_failed() {  # NAME PID TIMEOUT LOG: why it did not start, and the end of its log
    if kill -0 "$2" 2>/dev/null; then
        echo "xserver_start: $1 did not start within ${3}s" >&2
    else
        echo "xserver_start: $1 ended before it started" >&2
    fi
    tail -n 20 "$4" | sed "s/^/  $1: /" >&2
}

_xserver_exec() {  # VIA PROGRAM [ARGS...]: ends as PROGRAM, run through VIA when given
    local via=$1
    shift
    if [ -z "$via" ]; then
        exec "$@"
    elif [ "$(type -t "$via")" = function ]; then
        "$via" "$@"
        exit
    else
        exec "$via" "$@"
    fi
}

_xserver_after() {  # SECONDS → the time then, in microseconds
    local now=${EPOCHREALTIME/[.,]/}
    echo $((now + ${1%.*} * 1000000))
}

# xserver_stop: ends the window manager and the server, removes their folder and gives
# DISPLAY and XAUTHORITY back the values they had.
xserver_stop() {
    if [ -n "$XSERVER_WM_PID" ]; then
        kill "$XSERVER_WM_PID" 2>/dev/null || true
        wait "$XSERVER_WM_PID" 2>/dev/null || true
    fi
    if [ -n "$XSERVER_PID" ]; then
        kill "$XSERVER_PID" 2>/dev/null || true
        wait "$XSERVER_PID" 2>/dev/null || true
    fi
    [ -z "$XSERVER_DIR" ] || rm -rf "$XSERVER_DIR"
    if [ -n "$_xserver_env_taken" ]; then
        unset DISPLAY XAUTHORITY
        [ -z "$_xserver_saved_env" ] || eval "${_xserver_saved_env//declare /declare -g }"
    fi
    XSERVER_PID="" XSERVER_WM_PID="" XSERVER_DIR="" _xserver_saved_env="" _xserver_env_taken=""
    return 0
}
