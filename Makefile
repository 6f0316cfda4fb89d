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

.PHONY: build run test test-release test-asan test-fuzz fuzz fuzz-build bench clean

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cd run && ../$(BUILD_DIR)/varnholt

test: test-release test-asan
	$(MAKE) test-fuzz

test-release: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (tests/fuzz) with AddressSanitizer and UBSan; clang only.
fuzz-build:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	tests/fuzz/run_fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

test-fuzz: fuzz-build
	tests/fuzz/run_fuzz.sh $(FUZZ_DIR) $(TEST_FUZZ_SECONDS) $(JOBS)

bench: build
	bench/run_bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
