#!/usr/bin/env bash
# Builds the WebAssembly sysroot the browser build links against: the same libraries the desktop
# build takes from Debian, compiled with emscripten from Debian's own source packages.
#   PREFIX=build-web/sysroot OPT=-O2 JOBS=6 bash scripts/build-web-deps.sh
# The sources are fetched with an apt state of our own, so the system's apt setup stays as it was.
# A finished sysroot is marked with a stamp naming its libraries; running again with the same stamp
# does nothing, and a library added since is built into the sysroot as it stands.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=${PREFIX:-$root/build-web/sysroot}
OPT=${OPT:--O2}
JOBS=${JOBS:-6}
mkdir -p "$PREFIX"
PREFIX=$(cd "$PREFIX" && pwd)
stamp=$PREFIX/.complete
sources=(bullet recastnavigation sqlite3 fmtlib libsdl2 libstb imgui googletest libogg libvorbis)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${sources[*]}" ]; then
    exit 0
fi
# Debian's emscripten keeps acorn where node 20 does not look by itself.
export NODE_PATH=/usr/share/nodejs
work=$PREFIX/../sysroot-src
mkdir -p "$work"
work=$(cd "$work" && pwd)
start=$(date +%s)

# --- Sources, through a private apt state --------------------------------------------------------
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
mirror=$(grep -hE '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    grep -m1 -oE 'https?://[^ ]+/debian/?$|https?://[^ ]+/debian ' | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
    >"$apt_dir/sources.list"
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1)
need_fetch=0
for s in "${sources[@]}"; do
    ls -d "$work/src/$s"-*/ >/dev/null 2>&1 || need_fetch=1
done
if [ "$need_fetch" = 1 ]; then
    apt-get "${apt_opts[@]}" update -qq
    mkdir -p "$work/src"
    for s in "${sources[@]}"; do
        ls -d "$work/src/$s"-*/ >/dev/null 2>&1 && continue
        (cd "$work/src" && apt-get "${apt_opts[@]}" source -qq --download-only "$s" &&
            dpkg-source -x --no-check "$(ls -t "$s"_*.dsc | head -1)" >/dev/null)
    done
fi
srcdir() { ls -d "$work/src/$1"-*/ | head -1; }

flags="$OPT -fexceptions"
cmake_common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_FIND_ROOT_PATH="$PREFIX"
    -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)

emcmake_build() { # name source-dir cmake-args...
    local name=$1 dir=$2
    shift 2
    local b=$work/build-$name
    emcmake cmake -S "$dir" -B "$b" "${cmake_common[@]}" "$@" >"$work/$name.log" 2>&1
    cmake --build "$b" -j "$JOBS" >>"$work/$name.log" 2>&1
    cmake --install "$b" >>"$work/$name.log" 2>&1
    echo "build-web-deps: $name done"
}

build_bullet() {
    emcmake_build bullet "$(srcdir bullet)" -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
        -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
        -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
        -DUSE_DOUBLE_PRECISION=OFF
}
build_recast() {
    emcmake_build recast "$(srcdir recastnavigation)" -DRECASTNAVIGATION_DEMO=OFF \
        -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF
}
build_fmt() {
    emcmake_build fmt "$(srcdir fmtlib)" -DFMT_DOC=OFF -DFMT_TEST=OFF
}
build_gtest() {
    emcmake_build gtest "$(srcdir googletest)" -Dgtest_disable_pthreads=ON
}
build_ogg() {
    # CMake cannot run its type-size probes on wasm32: its sizes are given.
    local sizes=() t
    for t in INT16:2 UINT16:2 U_INT16:2 INT32:4 UINT32:4 U_INT32:4 INT64:8 SHORT:2 INT:4 LONG:4 LONG_LONG:8; do
        sizes+=("-DHAVE_${t%%:*}_SIZE=TRUE" "-D${t%%:*}_SIZE=${t##*:}")
    done
    emcmake_build ogg "$(srcdir libogg)" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF "${sizes[@]}"
}
build_vorbis() { # needs ogg
    emcmake_build vorbis "$(srcdir libvorbis)" -DOGG_INCLUDE_DIR="$PREFIX/include" \
        -DOGG_LIBRARY="$PREFIX/lib/libogg.a" -DCMAKE_PREFIX_PATH="$PREFIX"
    # A static link needs libvorbis after libvorbisfile and libvorbisenc, which their .pc files
    # leave to the shared library's own dependencies.
    sed -i 's#^\(Libs: .*-lvorbis\(file\|enc\)\) *$#\1 -lvorbis#' \
        "$PREFIX/lib/pkgconfig/vorbisfile.pc" "$PREFIX/lib/pkgconfig/vorbisenc.pc"
}
build_sdl() {
    emcmake_build sdl "$(srcdir libsdl2)" -DSDL_THREADS=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON \
        -DSDL_TEST=OFF
}
build_sqlite() {
    local dir b=$work/build-sqlite
    dir=$(srcdir sqlite3)
    mkdir -p "$b"
    (cd "$b" && [ -f sqlite3.c ] || ("$dir/configure" >"$work/sqlite.log" 2>&1 && make sqlite3.c >>"$work/sqlite.log" 2>&1))
    emcc $OPT -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_ENABLE_COLUMN_METADATA
    emar rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$PREFIX/include/"
    echo "build-web-deps: sqlite done"
}
# The desktop build finds stb and imgui through pkg-config, as Debian ships them.
write_pc() { # name cflags libs
    mkdir -p "$PREFIX/lib/pkgconfig"
    printf 'Name: %s\nDescription: %s for the browser build\nVersion: 0\nCflags: %s\nLibs: %s\n' \
        "$1" "$1" "$2" "$3" >"$PREFIX/lib/pkgconfig/$1.pc"
}
build_stb() {
    local dir b=$work/build-stb
    dir=$(srcdir libstb)
    rm -rf "$b" && cp -r "$dir" "$b"
    # The parts the game uses: the font rasteriser, the image reader, writer and scaler.
    cat >"$b/vezu_stb.c" <<'EOF'
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"
EOF
    emcc $OPT -Wno-error=implicit-function-declaration -c "$b/vezu_stb.c" -o "$b/vezu_stb.o" -I"$b"
    emar rcs "$PREFIX/lib/libstb.a" "$b/vezu_stb.o"
    mkdir -p "$PREFIX/include/stb"
    cp "$b"/*.h "$PREFIX/include/stb/"
    write_pc stb "-I$PREFIX/include/stb -I$PREFIX/include" "-L$PREFIX/lib -lstb"
    echo "build-web-deps: stb done"
}
build_imgui() {
    local dir b=$work/build-imgui objs=()
    dir=$(srcdir imgui)
    mkdir -p "$b" "$PREFIX/include/imgui/backends"
    for f in imgui imgui_draw imgui_tables imgui_widgets imgui_demo misc/cpp/imgui_stdlib \
        backends/imgui_impl_sdl backends/imgui_impl_opengl3; do
        [ -f "$dir/$f.cpp" ] || continue
        em++ $flags -std=c++17 -DIMGUI_IMPL_OPENGL_ES3 -I"$dir" -I"$PREFIX/include/SDL2" -I"$PREFIX/include/stb" \
            -c "$dir/$f.cpp" -o "$b/$(basename "$f").o" &
        objs+=("$b/$(basename "$f").o")
    done
    wait
    emar rcs "$PREFIX/lib/libimgui.a" "${objs[@]}"
    cp "$dir"/*.h "$PREFIX/include/imgui/"
    cp "$dir"/misc/cpp/imgui_stdlib.h "$PREFIX/include/imgui/"
    cp "$dir"/backends/imgui_impl_sdl.h "$dir"/backends/imgui_impl_opengl3*.h "$PREFIX/include/imgui/backends/"
    write_pc imgui "-I$PREFIX/include/imgui -DIMGUI_IMPL_OPENGL_ES3" "-L$PREFIX/lib -limgui -lstb"
    echo "build-web-deps: imgui done"
}
copy_headers() {
    # Header-only libraries: the host's Debian -dev packages carry the same versions.
    mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
    cp -r /usr/include/glm /usr/include/nlohmann /usr/include/CLI "$PREFIX/include/"
    cp -r /usr/share/cmake/glm /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$PREFIX/share/cmake/"
    # The packages' CMake files name /usr/include; point them at the sysroot.
    { grep -rl /usr/include "$PREFIX/share/cmake" || true; } | xargs -r sed -i "s#/usr/include#$PREFIX/include#g"
}

mkdir -p "$PREFIX/lib" "$PREFIX/include"
copy_headers
# A library already in the sysroot is kept: an interrupted build resumes where it stopped.
built() { [ -f "$PREFIX/lib/lib$1.a" ]; }
pids=()
# SDL2 spends most of its time in CMake's checks: start it first and build the rest beside it.
built SDL2 || { build_sdl & pids+=($!); }
built BulletSoftBody || { build_bullet & pids+=($!); }
built DetourCrowd || { build_recast & pids+=($!); }
built fmt || { build_fmt & pids+=($!); }
built gmock || { build_gtest & pids+=($!); }
built sqlite3 || { build_sqlite & pids+=($!); }
built stb || { build_stb & pids+=($!); }
built ogg || { build_ogg & pids+=($!); }
failed=0
for p in "${pids[@]}"; do
    wait "$p" || failed=1
done
if [ "$failed" = 1 ]; then
    echo "build-web-deps: a library failed; see $work/*.log" >&2
    exit 1
fi
built imgui || build_imgui # needs SDL's headers
built vorbisfile || build_vorbis
echo "${sources[*]}" >"$stamp"
echo "build-web-deps: sysroot ready in $(($(date +%s) - start)) s at $PREFIX"
