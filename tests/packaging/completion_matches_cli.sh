#!/usr/bin/env bash
# The bash completion of ulvarn-cli offers what the program takes: every command its help
# lists, for each command exactly the options its parser accepts (but the tests' own
# --timing), and every value of --speed, each of which the parser accepts.
# Usage: completion_matches_cli.sh COMPLETION ULVARN_CLI
set -u
completion=$1 cli=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# The program's own texts in its own language, whatever the machine's locale.
export LANG=C
unset LC_ALL LC_MESSAGES

complete_words() {  # LINE → the words bash completes the line's last word with
    # shellcheck disable=SC2016  # expanded by the inner bash
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$2 COMP_POINT=${#2}
        _ulvarn_cli ulvarn-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1" | sort -u
}

help=$("$cli" --help) || fail "--help ended with status $?"
# The command names begin the lines of the help's list of commands.
commands=$(sed -n '/^Команды:/,/^$/p' <<<"$help" | grep -oE '^  [a-z]+' | tr -d ' ' | sort -u)
[ -n "$commands" ] || fail "no commands found in the help"
offered=$(complete_words "ulvarn-cli " | grep -v '^-')
[ "$offered" = "$commands" ] ||
    fail "commands offered: $(echo $offered); the help's: $(echo $commands)"
for command in $commands; do
    "$cli" "$command" 2>&1 | grep -q '^Неизвестная команда' && fail "$command is no command"
done

# Those the help names, and --help itself.
options=$( (grep -oE -- '--[a-z][a-z-]*' <<<"$help"; echo --help) | grep -vx -- '--timing' | sort -u)
for command in $commands; do
    accepted=()
    for option in $options; do
        # Refused as unknown, or taken: missing a value, a port or a file, or run.
        if ! timeout 10 "$cli" "$command" "$option" 2>&1 </dev/null |
            grep -q "^Неизвестный параметр команды $command: $option\$"; then
            accepted+=("$option")
        fi
    done
    expected=$(printf '%s\n' "${accepted[@]}" | grep -vx -- '--version' | sort -u)
    got=$(complete_words "ulvarn-cli $command --")
    [ "$got" = "$expected" ] ||
        fail "$command: offered $(echo $got); accepted $(echo $expected)"
done

speeds=$(complete_words "ulvarn-cli info --speed ")
[ "$(echo $speeds)" = "1200 19200 2400 9600 auto" ] || fail "--speed offers $(echo $speeds)"
for speed in $speeds; do
    # Refused for the missing firmware language, after the speed was checked.
    out=$("$cli" flash --port ttyNONE --speed "$speed" 2>&1)
    grep -q '^Не указан язык прошивки' <<<"$out" || fail "--speed $speed: $out"
done

[ "$failed" = 0 ] && echo PASS
exit $failed
