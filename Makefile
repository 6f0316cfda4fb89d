# Set-up and everyday commands. `make run` plays at the console from run/,
# the folder with the shipped INI file and the opening book.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
JOBS ?= $(shell nproc)
# `make fuzz` runs every fuzz target this many seconds, FUZZ_PARALLEL at a
# time; `make test` ends with a short run of each, as many at once as there
# are cores.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
TEST_FUZZ_SECONDS ?= 25

.PHONY: deps build run test test-release test-asan test-fuzz fuzz fuzz-build bench clean

# The Debian packages a fresh machine lacks (apt-get as root; otherwise the
# missing ones are named and make stops). Each target installs only what it
# needs: the build's few for `build` and `run`, all of them for `test`,
# which `deps` installs.
deps:
	@.ci/install-deps test

build:
	@.ci/install-deps build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The game, not the build's progress: that goes to a log, shown only when
# the build fails. The install step, when it has work, is shown as it runs.
run:
	@.ci/install-deps build
	@mkdir -p $(BUILD_DIR)
	@echo "Building the program, its book and its tests (progress in $(BUILD_DIR)/make-run.log) ..."
	@$(MAKE) --no-print-directory build >$(BUILD_DIR)/make-run.log 2>&1 || \
	  { cat $(BUILD_DIR)/make-run.log; exit 1; }
	@cd run && ../$(BUILD_DIR)/varnholt

test: deps test-release test-asan
	$(MAKE) test-fuzz

test-release: deps
	$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (tests/fuzz) with AddressSanitizer and UBSan; clang only.
fuzz-build:
	@.ci/install-deps fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	tests/fuzz/run_fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

test-fuzz: fuzz-build
	tests/fuzz/run_fuzz.sh $(FUZZ_DIR) $(TEST_FUZZ_SECONDS) $(JOBS)

bench:
	@.ci/install-deps bench
	$(MAKE) --no-print-directory build
	bench/run_bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
