#!/usr/bin/env bash
# The installed game as a user or a packager meets it.
#   install-test.sh installed BUILD_DIR SOURCE_DIR   install into a scratch prefix and try it
#   install-test.sh package BUILD_DIR SOURCE_DIR     build the Debian package and read it
# Prints "ok: ..." per check; the first failure ends the run with exit 1.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
ok() { echo "ok: $*"; }

app_id=$(sed -n 's/^VEZU_APP_ID:STRING=//p' "$build/CMakeCache.txt")
[[ -n "$app_id" ]] || fail "no VEZU_APP_ID in $build/CMakeCache.txt"

if [[ "$mode" == installed ]]; then
    prefix="$scratch/prefix"
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
        cat "$scratch/install.log" >&2
        fail "cmake --install"
    }
    ok "installed into a scratch prefix"

    # From another folder, with nothing of the build tree to lean on: it finds its content.
    mkdir "$scratch/elsewhere"
    (cd "$scratch/elsewhere" && "$prefix/bin/vezu" --headless --autoplay --store :memory: --quiet) \
        >"$scratch/play.txt" 2>&1 || {
        cat "$scratch/play.txt" >&2
        fail "the installed vezu did not finish level 1"
    }
    grep -q '^autoplay: result: level 1 finished' "$scratch/play.txt" || fail "no level 1 result line"
    ok "the installed binary, run from another folder, played level 1"

    # Without its installed content it says so; it never reads the build tree's instead.
    mv "$prefix/share/vezu/content" "$prefix/share/vezu/moved"
    status=0
    (cd "$scratch/elsewhere" && "$prefix/bin/vezu" --headless --frames 1 --store :memory:) \
        >"$scratch/none.txt" 2>&1 || status=$?
    [[ $status -eq 2 ]] && grep -q 'no content folder' "$scratch/none.txt" ||
        fail "without share/vezu/content: exit $status, $(cat "$scratch/none.txt")"
    ln -s "$prefix/share/vezu/moved" "$prefix/share/vezu/content"
    status=0
    (cd "$scratch/elsewhere" && "$prefix/bin/vezu" --headless --frames 1 --store :memory:) \
        >"$scratch/link.txt" 2>&1 || status=$?
    [[ $status -eq 2 ]] || fail "a linked share/vezu/content was followed (exit $status)"
    rm "$prefix/share/vezu/content"
    mv "$prefix/share/vezu/moved" "$prefix/share/vezu/content"
    ok "without its own content folder (missing, or a link) it refuses in one line"

    "$prefix/bin/vezu" --version | grep -Eq '^vezu [0-9]+\.[0-9]+\.[0-9]+' || fail "--version"
    ok "--version: $("$prefix/bin/vezu" --version)"

    desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
    ok "desktop-file-validate"
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
    grep -q '<control>touch</control>' "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "no touch control"
    grep -q 'content_rating type="oars' "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "no age rating"
    # The screenshots need a web address (-DVEZU_SCREENSHOTS_URL); the same template with one.
    cmake -DIN="$source/packaging/vezu.metainfo.xml.in" -DOUT="$scratch/$app_id.metainfo.xml" -DID="$app_id" \
        -DVERSION=0.0.0 -DDATE=2027-01-01 -DSCREENSHOTS_URL=https://screenshots.example.org/vezu \
        -P "$source/cmake/Metainfo.cmake"
    appstreamcli validate --no-net "$scratch/$app_id.metainfo.xml" || fail "appstreamcli validate with screenshots"
    for shot in $(sed -n 's|.*<image>https://screenshots.example.org/vezu/\(.*\)</image>.*|\1|p' \
        "$scratch/$app_id.metainfo.xml"); do
        [[ -f "$source/docs/screenshots/$shot" ]] || fail "the metainfo names $shot, not in docs/screenshots"
        [[ -f "$prefix/share/vezu/screenshots/$shot" ]] || fail "$shot is not installed"
    done
    ok "appstreamcli validate (as installed, and with screenshot addresses)"

    for size in 64 128 256; do
        icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [[ -f "$icon" ]] || fail "no $size-pixel icon"
        python3 - "$icon" "$size" <<'PY' || fail "the $size-pixel icon"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (int(sys.argv[2]),) * 2, f"{w}x{h}"
# Not one flat colour: the scene was drawn (the heroine against the moon).
raw, pos = b"", 8
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        raw += data[pos + 8:pos + 8 + n]
    pos += 12 + n
pixels = zlib.decompress(raw)
assert len(set(pixels)) > 16, "a flat picture"
PY
    done
    ok "icons at 64, 128 and 256 pixels, drawn"

    man -l -Tutf8 "$prefix/share/man/man6/vezu.6" >"$scratch/man.txt" 2>/dev/null ||
        groff -man -Tutf8 "$prefix/share/man/man6/vezu.6" >"$scratch/man.txt"
    grep -q 'NAME' "$scratch/man.txt" && grep -q 'headless' "$scratch/man.txt" || fail "the man page has no NAME or --headless"
    grep -q 'a 3D action brawler' "$scratch/man.txt" || fail "the man page has no summary"
    ok "the man page renders"
    exit 0
fi

if [[ "$mode" == package ]]; then
    cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" -G DEB >"$scratch/cpack.log" 2>&1 || {
        cat "$scratch/cpack.log" >&2
        fail "cpack"
    }
    deb=$(ls "$scratch"/pkg/vezu_*.deb)
    dpkg-deb --info "$deb" >"$scratch/info.txt"
    depends=$(sed -n 's/^ Depends: //p' "$scratch/info.txt")
    for lib in libsdl2 libbullet librecast libsqlite3 libepoxy libfmt fonts-dejavu-core; do
        [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
    done
    ok "dpkg-deb --info: Depends: $depends"
    dpkg-deb --contents "$deb" >"$scratch/contents.txt"
    for f in ./usr/bin/vezu ./usr/share/vezu/content/scenes/title.json "./usr/share/applications/$app_id.desktop" \
        "./usr/share/metainfo/$app_id.metainfo.xml" ./usr/share/man/man6/vezu.6 ./usr/share/doc/vezu/LICENSE; do
        grep -q " $f\$" "$scratch/contents.txt" || fail "the package lacks $f"
    done
    ok "the package holds the game, its content, the desktop files, the man page and the licence"
    exit 0
fi
fail "usage: $0 installed|package BUILD_DIR SOURCE_DIR"
