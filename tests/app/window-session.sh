#!/bin/sh
# Runs vezu under the X display this shell has (xvfb-run gives one) and, once its window is up,
# plays the xdotool commands given before "--" at it; WIN in them stands for the window's id, ROOT
# for the screen's (without a window manager "windowfocus ROOT" takes the focus from the game), PID
# for the game's process (SDL takes a SIGTERM as the window being closed: "exec kill PID").
# "waitfile FILE" among them holds the commands after it until FILE exists (a test writes it
# when the game has said what the test waits for), or the game has ended, or two minutes passed.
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

play() {
    [ -n "$1" ] || return 0
    # shellcheck disable=SC2046
    xdotool $(echo "$1" | sed "s/WIN/$win/g; s/ROOT/$root/g; s/PID/$pid/g") >/dev/null 2>&1 || true
}

if [ -n "$xdo" ]; then
    win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vezu$' 2>/dev/null | head -n 1)
    root=$(xdotool search --maxdepth 0 '' 2>/dev/null | head -n 1)
    if [ -n "$win" ]; then
        chunk=""
        waiting=0
        for word in $xdo; do
            if [ "$waiting" = 1 ]; then
                n=0
                while [ ! -e "$word" ] && [ "$n" -lt 1200 ] && kill -0 "$pid" 2>/dev/null; do
                    sleep 0.1
                    n=$((n + 1))
                done
                waiting=0
            elif [ "$word" = "waitfile" ]; then
                play "$chunk"
                chunk=""
                waiting=1
            else
                chunk="$chunk $word"
            fi
        done
        play "$chunk"
    else
        echo "window-session: no Vezu window appeared" >&2
    fi
fi
wait "$pid"
