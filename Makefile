# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
DIST_BUILD ?= build-dist
PORT ?= 4000
FUZZ_SECONDS ?= 8
JOBS ?= $(shell nproc)

.PHONY: setup configure build ui run test test-native test-fuzz test-ui test-demo-world \
        test-e2e test-desktop bench fuzz demo-world format dist

setup:
	@scripts/setup

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The UI bundle is built first: the executables embed it.
ui:
	@if [ -f ui/package.json ]; then npm --prefix ui run --silent build; fi

build: setup ui configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run

test: build
	@$(MAKE) --no-print-directory test-demo-world test-ui test-native test-fuzz test-e2e test-desktop

test-native:
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-ui:
	@if [ -f ui/vitest.config.ts ]; then cd ui && npx tsc --noEmit -p . && npx vitest run; fi

test-demo-world:
	@if [ -f tools/demo-world/package.json ]; then npm --prefix tools/demo-world test; fi

test-e2e:
	@if [ -d ui/tests/e2e ]; then npm --prefix ui run e2e; fi

# Every executable script in tests/desktop is one desktop test under Xvfb.
test-desktop:
	@for t in tests/desktop/*; do \
	  if [ -f "$$t" ] && [ -x "$$t" ]; then "$$t" $(BUILD) || exit 1; fi; \
	done

# Short sanitizer fuzzing of every target (FUZZ_SECONDS each); a finding fails the run.
test-fuzz: fuzz
	@if [ -x fuzz/run ]; then fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS); fi

fuzz:
	@if [ -f fuzz/CMakeLists.txt ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVELDRANE_FUZZ_ONLY=ON \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build $(FUZZ_BUILD) -j $(JOBS); fi

bench: build
	@scripts/bench $(BUILD)

# The installable release: an optimised build without the development seams, packed with its
# menu entry, icons and install script into dist/veldrane-<version>-linux-x86_64.tar.gz.
dist: setup ui
	@cmake -S . -B $(DIST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRANE_DEV_BUILD=OFF \
	  -DVELDRANE_UPDATE_TEST_SEAM=OFF >/dev/null
	@cmake --build $(DIST_BUILD) -j $(JOBS) --target veldrane veldrane-serve veldrane-probe
	@scripts/package-release $(DIST_BUILD) dist

# The demo world in the foreground on 127.0.0.1:$(PORT) (Ctrl+C stops it).
demo-world: setup
	@npm --prefix tools/demo-world run --silent build && node tools/demo-world/dist/src/main.js --port $(PORT)

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
