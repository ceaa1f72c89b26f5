# shellcheck shell=bash
# Sourced: what a script undoes when it ends, in one place. Each step is added with
# cleanup_add and the steps run newest first when the shell exits (also on SIGINT or
# SIGTERM, after which bash runs its EXIT trap), so what was started last stops first.
# An EXIT trap the script had set before is kept and runs after the steps; one set later
# replaces the registry's until the next cleanup_add, which chains it in turn. Steps added
# in a subshell belong to that subshell alone.
#     . scripts/lib/cleanup.sh
#     work=$(mktemp -d); cleanup_add rm -rf "$work"
[ -n "${_cleanup_sourced:-}" ] && return 0
_cleanup_sourced=1
_cleanup_owner=""
_cleanup_steps=()
_cleanup_chained=()

# cleanup_add COMMAND [ARGS...]: runs COMMAND ARGS... when the shell exits. COMMAND may be a
# function; its failure does not stop the steps after it.
cleanup_add() {
    _cleanup_take_trap
    _cleanup_steps+=("$(printf '%q ' "$@")")
}

_cleanup_take_trap() {
    local current words
    if [ "$_cleanup_owner" != "$BASHPID" ]; then
        # A subshell sees its parent's steps and trap text but must not run them.
        _cleanup_owner=$BASHPID
        _cleanup_steps=()
        _cleanup_chained=()
        [ "$BASHPID" = "$$" ] || trap - EXIT
    fi
    current=$(trap -p EXIT)
    [ "$current" = "trap -- '_cleanup_run' EXIT" ] && return 0
    if [ -n "$current" ]; then
        eval "words=($current)"
        _cleanup_chained+=("${words[2]}")
    fi
    trap _cleanup_run EXIT
}

_cleanup_run() {
    local status=$? i
    [ "$BASHPID" = "$_cleanup_owner" ] || return 0
    set +eu
    for ((i = ${#_cleanup_steps[@]} - 1; i >= 0; i--)); do
        eval "${_cleanup_steps[i]}"
    done
    _cleanup_steps=()
    # The traps it replaced, the latest first, each seeing the shell's exit status in $?.
    for ((i = ${#_cleanup_chained[@]} - 1; i >= 0; i--)); do
        (exit "$status")
        eval "${_cleanup_chained[i]}"
    done
    _cleanup_chained=()
    return "$status"
}
