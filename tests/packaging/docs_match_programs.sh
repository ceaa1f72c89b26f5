#!/usr/bin/env bash
# What gets installed beside the programs agrees with them: each program answers --version
# with the project's version and --help without a display, each manual page reads without a
# warning and describes every option its program's --help names, and the desktop entry and
# AppStream data pass their validators.
# Usage: docs_match_programs.sh VERSION APP_ID PACKAGING_SOURCE PACKAGING_BUILD PROGRAM...
set -u
version=$1 app_id=$2 source=$3 build=$4
shift 4
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for program in "$@"; do
    name=$(basename "$program")
    # No display and a platform that needs one: a window would end the program at once.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --version 2>&1) ||
        fail "$name --version ended with status $?"
    [ "$out" = "$name $version" ] || fail "$name --version printed '$out', not '$name $version'"
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --help 2>&1) ||
        fail "$name --help ended with status $?"
    grep -q -- '--version' <<<"$help" || fail "$name --help does not name --version"

    page=$build/man/$name.1
    [ -f "$page" ] || { fail "no manual page $page"; continue; }
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$name.1: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
    for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
        grep -q -- "$option\\b" <<<"$text" || fail "$name.1 does not describe $option"
    done
done

desktop-file-validate "$source/ulvarn.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$build/$app_id.metainfo.xml" >/dev/null ||
    { appstreamcli validate --no-net "$build/$app_id.metainfo.xml"; fail "AppStream data"; }
[ "$failed" = 0 ] && echo PASS
exit $failed
