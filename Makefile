# Every target does its own set-up: dependencies, configure, build.
JOBS ?= $(shell nproc)
# The balance report needs Debian's python3 with python3-matplotlib, whatever python3 is first on PATH.
PYTHON ?= /usr/bin/python3

# Where make install puts the game (bin/, share/vezu/content, share/applications, ...).
PREFIX ?= /usr/local

.PHONY: all deps configure build run test install package balance bench asan fuzz format clean web web-deps web-test web-serve

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

run: build
	./build/vezu $(if $(DISPLAY)$(WAYLAND_DISPLAY)$(SDL_VIDEODRIVER),,--headless --autoplay) $(ARGS)

test: build
	ctest --preset default -j $(JOBS)
	@if [ -f build-web/vezu.wasm ]; then $(MAKE) --no-print-directory web-test; fi

# The browser build: WebAssembly + WebGL2 in build-web/ (index.html, vezu.js, .wasm, .data). The
# libraries are built once from Debian's source packages into build-web/sysroot and reused.
WEB_JOBS ?= 6
web-deps:
	bash scripts/install-web-deps.sh
	PREFIX=build-web/sysroot JOBS=$(WEB_JOBS) bash scripts/build-web-deps.sh

web: web-deps
	NODE_PATH=/usr/share/nodejs cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/web-toolchain.cmake \
	    -DVEZU_WEB_SYSROOT=build-web/sysroot -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j $(JOBS)

# The engine's tests under node, then the page in headless Chromium with a phone's touch screen.
web-test: web
	ctest --test-dir build-web -j $(JOBS) --output-on-failure
	$(MAKE) --no-print-directory build
	VEZU_NATIVE=build/vezu node web/tests/run.mjs

WEB_PORT ?= 8765
web-serve: web
	python3 web/serve.py --dir build-web --port $(WEB_PORT)

# DESTDIR=... stages the install for a packager.
install: build
	cmake --install build --prefix $(PREFIX)

# A Debian package in build/ (vezu_<version>_<arch>.deb), its dependencies found by dpkg-shlibdeps.
package: build
	cd build && cpack -G DEB

# The bot over seeds, difficulties and the three profiles; build/balance/report.html. BASELINE=FILE
# (an earlier run's runs.jsonl or summary.json) adds the change of every figure.
BASELINE ?=
balance: build
	$(PYTHON) scripts/balance.py --bin build/vezu --out build/balance --jobs 6 $(if $(BASELINE),--baseline "$(BASELINE)")

# Ends with the table of goals (bench/goals.json) against this run's figures.
bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target vezu_bench
	./build-bench/vezu_bench --benchmark_out=build-bench/bench.json --benchmark_out_format=json $(BENCH_ARGS)
	$(PYTHON) scripts/bench-table.py build-bench/bench.json bench/goals.json

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Builds every fuzz target (README: Fuzzing, for running one).
FUZZ_TARGETS = fuzz_scene_loader fuzz_script_reader fuzz_sound_file fuzz_cue_list fuzz_input_json fuzz_string_table \
	fuzz_nav_cache

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

format:
	find src tests bench -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-asan build-bench build-fuzz build-web
