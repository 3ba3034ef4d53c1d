#!/usr/bin/env bash
# The Debian packages the browser build and its tests add to scripts/install-deps.sh's: emscripten
# for the build, chromium and node for the tests, tcl and dpkg-dev for building the libraries from
# Debian's source packages; then playwright-core from npm for the tests (it never downloads a
# browser: the tests drive Debian's chromium).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# npm comes with nodejs where node is a nodesource build; Debian's own has it apart.
extra="emscripten chromium nodejs tcl dpkg-dev fonts-dejavu-core"
command -v npm >/dev/null || extra+=" npm"
VEZU_EXTRA_PACKAGES=$extra bash "$root/scripts/install-deps.sh"
if [ ! -d "$root/web/tests/node_modules/playwright-core" ]; then
    (cd "$root/web/tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --loglevel=error)
fi
