# Every target does its own set-up: dependencies, configure, build.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench asan fuzz format clean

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

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target vezu_bench
	./build-bench/vezu_bench $(BENCH_ARGS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_scene_loader

format:
	find src tests bench -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-asan build-bench build-fuzz
