#!/usr/bin/env bash
# The README's screenshots, made in a real window under a virtual X server (Mesa's software
# renderer): the title screen, a wave fight in the yard with the bot playing, and the boss fight on
# the tower, small PNGs (640x360) in docs/screenshots/; the title and a wave fight on each phone
# the layouts are made for, its density and safe area given as flags (phone-*.png); and the
# inspector over the yard's fight at full size, so that its text can be read.
# Run from anywhere: scripts/screenshots.sh (scripts/screenshots.sh phones: the phones alone).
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
        build/vezu --store :memory: --options :memory: --quiet --width 1280 --height 720 \
        --screenshot "$out/$name.png" --screenshot-width 640 "$@" >/dev/null
    echo "screenshots: $out/$name.png ($(stat -c %s "$out/$name.png") bytes)"
}

# One phone: WIDTHxHEIGHT, pixels per inch, safe-area insets L,T,R,B, picture width; its title
# and the yard's first wave with the bot playing.
phone() {
    local size=$1 dpi=$2 insets=$3 picture=$4
    local name
    for shot in title fight; do
        name="phone-$size-$shot"
        local args=(--seconds 5)
        [ "$shot" = fight ] && args=(--scene 1 --pref rpl=1 --autoplay --seconds 12)
        env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
            xvfb-run -a -s "-screen 0 ${size}x24" \
            build/vezu --store :memory: --options :memory: --quiet --width "${size%x*}" --height "${size#*x}" --dpi "$dpi" \
            --safe-area "$insets" --screenshot "$out/$name.png" --screenshot-width "$picture" "${args[@]}" >/dev/null
        echo "screenshots: $out/$name.png ($(stat -c %s "$out/$name.png") bytes)"
    done
}

phones() {
    phone 1280x720 294 0,0,0,0 640       # a 5-inch 16:9 phone
    phone 2400x1080 405 120,0,120,50 800 # a 6.5-inch 19.5:9 phone: a notch at each side, the home bar
    phone 1024x768 132 0,40,0,0 512      # a 9.7-inch 4:3 tablet under its status bar
    phone 800x360 219 30,0,30,15 800     # a 4-inch phone: the controls grow to 9 mm
    phone 720x1280 294 0,90,0,50 360     # held upright: the turn notice
    # A boss fight on the tablet: both bars on top, each in its half.
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" \
        build/vezu --store :memory: --options :memory: --quiet --width 1024 --height 768 --dpi 132 --safe-area 0,40,0,0 \
        --scene 3 --pref rpl=2 --autoplay --seconds 14 --screenshot "$out/phone-1024x768-boss.png" \
        --screenshot-width 512 >/dev/null
    echo "screenshots: $out/phone-1024x768-boss.png ($(stat -c %s "$out/phone-1024x768-boss.png") bytes)"
}

if [ "${1:-}" = phones ]; then
    phones
    exit 0
fi

shoot title --seconds 5
# After a death the yard skips its intro; the bot picks a difficulty and fights the first wave.
shoot wave-fight --scene 1 --pref rpl=1 --autoplay --seconds 12
# Once the boss was in play the tower starts at its outro; the boss fight begins at 10 s.
shoot boss-fight --scene 3 --pref rpl=2 --autoplay --seconds 14
# The picture at the phones' and the browser's quality, and the title in Czech.
shoot wave-fight-low --scene 1 --pref rpl=1 --autoplay --seconds 12 --quality low
shoot title-cs --seconds 5 --lang cs
phones

# The inspector (F2) over the yard's first fight: its Draw section's physics volumes and nav mesh
# ticked, then an enemy picked from "Director and enemies", played by xdotool where a 1280x720
# window shows the panel's rows; F12 takes the picture.
command -v xdotool >/dev/null || { echo "screenshots: xdotool is needed for the inspector (Debian: xdotool)" >&2; exit 1; }
shots=$(mktemp -d)
(cd "$shots" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s "-screen 0 1280x720x24" sh "$OLDPWD/tests/app/window-session.sh" \
    mousemove --window WIN 900 600 sleep 5 key F2 sleep 0.5 \
    mousemove --window WIN 57 349 click 1 sleep 0.3 mousemove --window WIN 27 395 click 1 sleep 0.3 \
    mousemove --window WIN 27 418 click 1 sleep 0.3 mousemove --window WIN 112 263 click 1 sleep 0.5 \
    mousemove --window WIN 60 354 click 1 sleep 0.5 mousemove --window WIN 900 650 sleep 0.8 key F12 \
    -- "$OLDPWD/build/vezu" --store :memory: --options :memory: --quiet --scene 1 --pref rpl=1 --autoplay --seconds 10 >/dev/null 2>&1)
mv "$shots/vezu-0001.png" "$out/inspector.png"
rm -rf "$shots"
echo "screenshots: $out/inspector.png ($(stat -c %s "$out/inspector.png") bytes)"

# The pause page over the yard's fight: Escape opens it, F12 takes the picture.
shots=$(mktemp -d)
(cd "$shots" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s "-screen 0 1280x720x24" sh "$OLDPWD/tests/app/window-session.sh" \
    mousemove --window WIN 900 600 sleep 6 key Escape sleep 0.8 key F12 sleep 0.5 key Escape \
    -- "$OLDPWD/build/vezu" --store :memory: --options :memory: --quiet --scene 1 --pref rpl=1 --autoplay \
    --seconds 10 >/dev/null 2>&1)
mv "$shots/vezu-0001.png" "$out/pause-page.png"
rm -rf "$shots"
echo "screenshots: $out/pause-page.png ($(stat -c %s "$out/pause-page.png") bytes)"
