#!/bin/sh
# Runs vezu under the X display this shell has (xvfb-run gives one) and, once its window is up,
# plays the xdotool commands given before "--" at it; WIN in them stands for the window's id, PID
# for the game's process (SDL takes a SIGTERM as the window being closed: "exec kill PID").
#   window-session.sh [XDOTOOL ARGS...] -- VEZU [FLAGS...]
set -u
xdo=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    xdo="$xdo $1"
    shift
done
[ $# -gt 0 ] && shift
"$@" &
pid=$!
if [ -n "$xdo" ]; then
    win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vezu$' 2>/dev/null | head -n 1)
    if [ -n "$win" ]; then
        # shellcheck disable=SC2046
        xdotool $(echo "$xdo" | sed "s/WIN/$win/g; s/PID/$pid/g") >/dev/null 2>&1 || true
    else
        echo "window-session: no Vezu window appeared" >&2
    fi
fi
wait "$pid"
