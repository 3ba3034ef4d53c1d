#!/usr/bin/env bash
# The README's three screenshots, made in a real window under a virtual X server (Mesa's software
# renderer): the title screen, a wave fight in the yard with the bot playing, and the boss fight on
# the tower. Small PNGs (640x360) in docs/screenshots/. Run from anywhere: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is needed (Debian: xvfb xauth)" >&2; exit 1; }
[ -x build/vezu ] || make build
out=docs/screenshots
mkdir -p "$out"

shoot() {
    local name=$1
    shift
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
        xvfb-run -a -s "-screen 0 1280x720x24" \
        build/vezu --store :memory: --quiet --width 1280 --height 720 \
        --screenshot "$out/$name.png" --screenshot-width 640 "$@" >/dev/null
    echo "screenshots: $out/$name.png ($(stat -c %s "$out/$name.png") bytes)"
}

shoot title --seconds 5
# After a death the yard skips its intro; the bot picks a difficulty and fights the first wave.
shoot wave-fight --scene 1 --pref rpl=1 --autoplay --seconds 12
# Once the boss was in play the tower starts at its outro; the boss fight begins at 10 s.
shoot boss-fight --scene 3 --pref rpl=2 --autoplay --seconds 14
