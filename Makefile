# Set-up and everyday commands. `make run` plays at the console from run/,
# the folder with the shipped INI file and the opening book.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
JOBS ?= $(shell nproc)
# `make fuzz` runs every fuzz target this many seconds, FUZZ_PARALLEL at a
# time; `make test` ends with a short run of each, as many at once as there
# are cores.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
TEST_FUZZ_SECONDS ?= 25

# The tuner of the tapered evaluation (tune/): `make tune-data` plays the
# self-play games, one generator per core, into TUNE_DIR; `make tune` fits
# the weights to them and writes TUNE_DIR/teval_weights.cpp, which replaces
# eval/teval_weights.cpp once it has proved itself in games. `make
# tune-games` turns the self-play runner's games (TUNE_PGN) into positions
# for the tuner too, TUNE_DIR/games-1.txt, which `make tune` also reads.
TUNE_DIR ?= cache/tune
TUNE_PGN ?= $(wildcard $(SELFPLAY_DIR)/*.pgn)
TUNE_POSITIONS ?= 1000000
TUNE_NODES ?= 5000
TUNE_SEED ?= 1
TUNE_EPOCHS ?= 2000
TUNE_PRIOR ?= 2e-9
TUNE_NICE ?= 10
# Data files kept out of the fit: the weights that score them best are written.
TUNE_VALIDATE ?=

# The evaluation net's training positions (nnue/): `make nnue-data` plays
# the engine against itself at NNUE_NODES nodes a move, NNUE_JOBS games at
# once, until NNUE_DIR/data-*.bin hold NNUE_POSITIONS quiet positions; run
# again with the same settings, it goes on where it stopped. NNUE_EVAL=nnue
# has the built-in net play and score the games instead of the tapered
# evaluation (the second data set, the fifth net's games: NNUE_DIR=cache/nnue2
# NNUE_SEED=2; the third, the eighth net's: NNUE_DIR=cache/nnue3 NNUE_SEED=3).
NNUE_DIR ?= cache/nnue
NNUE_EVAL ?= tapered
NNUE_POSITIONS ?= 100000000
NNUE_NODES ?= 5000
NNUE_JOBS ?= $(JOBS)
NNUE_SEED ?= 1
NNUE_NICE ?= 10
# Its trainer: `make nnue-train` trains the net (768 -> NNUE_HIDDEN) x 2 -> 1
# on every data-*.bin of NNUE_TRAIN_DIRS (NNUE_DIR unless set) (a file still being written is read up to its
# last whole record), NNUE_THREADS threads, NNUE_EPOCHS epochs; after each
# epoch NNUE_TRAIN_DIR holds the float checkpoint and net-epochN.vnn.
# NNUE_RESUME=1 goes on from the checkpoint there; NNUE_START=<net file or
# checkpoint> starts from that net instead of random weights.
NNUE_TRAIN_DIR ?= cache/nnue-train
NNUE_TRAIN_DIRS ?= $(NNUE_DIR)
NNUE_EPOCHS ?= 12
NNUE_HIDDEN ?= 256
NNUE_THREADS ?= $(JOBS)
NNUE_LR ?= 0.001
NNUE_LR_DROP ?= 0.3
NNUE_DROP_EVERY ?= 5
NNUE_BATCH ?= 16384
NNUE_LAMBDA ?= 0.25
NNUE_VALIDATE_SHARE ?= 0.02
# Data files kept out whole instead of the share (NNUE_VALIDATE=cache/nnue/data-8.bin):
# the share is drawn by position, so its positions share games with the
# training positions, and only whole games show when the net starts to learn
# the games rather than chess.
NNUE_VALIDATE ?=
NNUE_TRAIN_SEED ?= 1
NNUE_TRAIN_NICE ?= 5

# The self-play runner (selfplay/): `make selfplay-openings` makes the
# balanced opening set, judged by the current build; `make selfplay` plays
# NEW (the current build) against BASE (a program, or a folder that holds
# one as varnholt or build/varnholt) from it, GAMES games at TC (seconds
# plus increment), CONCURRENCY at a time, into SELFPLAY_DIR/SELFPLAY_RUN.*;
# SPRT="elo0 elo1" adds the test and stops once it decides, RESUME=1 goes
# on with the last run instead of starting afresh.
SELFPLAY_DIR ?= cache/selfplay
SELFPLAY_OPENINGS ?= $(SELFPLAY_DIR)/openings.epd
SELFPLAY_OPENING_COUNT ?= 1000
SELFPLAY_SEED ?= 1
SELFPLAY_RUN ?= match
NEW ?= $(BUILD_DIR)/varnholt
GAMES ?= 100
TC ?= 10+0.1
CONCURRENCY ?= $(JOBS)
SELFPLAY = $(BUILD_DIR)/selfplay/varnholt_selfplay


# `make install` puts the program in $(PREFIX)/$(BINDIR) and its INI file and
# book in $(PREFIX)/share/varnholt, where the program looks for them (beside
# the folder it runs from); BINDIR is bin or games. DESTDIR stages the files
# for a package.
PREFIX ?= /usr/local
BINDIR ?= bin
INSTALLED_PROGRAM = $(DESTDIR)$(PREFIX)/$(BINDIR)/varnholt
INSTALLED_DATA_DIR = $(DESTDIR)$(PREFIX)/share/varnholt
DATA_FILES = varnholt_5_00.ini varnholt.vbk

.PHONY: all deps build run test test-release test-asan test-tsan test-fuzz fuzz fuzz-build bench clean \
        install install-files uninstall tune-data tune-games tune selfplay-openings selfplay nnue-data \
        nnue-train

# The default goal builds the program. With EXE=<path> (as OpenBench asks)
# it builds only the program, without the tests, and copies it to that path.
ifdef EXE
EXE_BUILD_DIR ?= build-exe
all:
	cmake -S . -B $(EXE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVARNHOLT_BENCH=OFF
	cmake --build $(EXE_BUILD_DIR) -j $(JOBS) --target varnholt
	cp $(EXE_BUILD_DIR)/varnholt $(EXE)
else
all: build
endif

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
# Only what the game needs is built, the program and its book: the unit
# tests, the tuner and the benchmarks wait for `make build` or `make test`.
RUN_TARGETS = varnholt opening_book
run:
	@.ci/install-deps build
	@mkdir -p $(BUILD_DIR)
	@echo "Building the program and its book (progress in $(BUILD_DIR)/make-run.log) ..."
	@{ cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release && \
	   cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS); } >$(BUILD_DIR)/make-run.log 2>&1 || \
	  { cat $(BUILD_DIR)/make-run.log; exit 1; }
	@cd run && $(abspath $(BUILD_DIR))/varnholt

test: deps test-release test-asan
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) test-fuzz

test-release: deps
	$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The thread tests alone, with ThreadSanitizer (the program they drive too);
# a report of a race fails the test that met it.
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target varnholt_thread_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS)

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

# Only what it installs is built, the program and its book, as for `make
# run`: the tests, the tuner and the benchmarks are not installed.
install:
	@.ci/install-deps build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	$(MAKE) --no-print-directory install-files

# The files of an existing build, without building (the install test uses it).
install-files:
	install -d $(DESTDIR)$(PREFIX)/$(BINDIR) $(INSTALLED_DATA_DIR)
	install -m 755 $(BUILD_DIR)/varnholt $(INSTALLED_PROGRAM)
	install -m 644 $(addprefix run/,$(DATA_FILES)) $(INSTALLED_DATA_DIR)

# Exactly the files that install put there, and share/varnholt once it is
# empty. PREFIX/bin and PREFIX/share stay even when empty: they may have been
# there before (Debian ships /usr/local/bin empty), and nothing tells.
uninstall:
	rm -f $(INSTALLED_PROGRAM) $(addprefix $(INSTALLED_DATA_DIR)/,$(DATA_FILES))
	[ ! -d $(INSTALLED_DATA_DIR) ] || rmdir --ignore-fail-on-non-empty $(INSTALLED_DATA_DIR)

tune-data: build
	@mkdir -p $(TUNE_DIR)
	@rm -f $(TUNE_DIR)/data-*.txt
	@share=$$(( ($(TUNE_POSITIONS) + $(JOBS) - 1) / $(JOBS) )); pids=""; \
	for i in $$(seq 1 $(JOBS)); do \
	  nice -n $(TUNE_NICE) $(BUILD_DIR)/tune/varnholt_datagen $$share $(TUNE_DIR)/data-$$i.txt \
	    $$(( $(TUNE_SEED) * 1000 + $$i )) $(TUNE_NODES) run/varnholt.vbk & pids="$$pids $$!"; \
	done; \
	status=0; for p in $$pids; do wait $$p || status=1; done; exit $$status

# The commit of the weights the tuner starts from, for the weights file's
# line that says what made it: the last commit of eval/teval_weights.cpp,
# with "+changes" when the file differs from it, or "unknown" outside git.
TUNE_START_WEIGHTS = $(shell rev=$$(git log -1 --format=%h -- eval/teval_weights.cpp 2>/dev/null); \
  if [ -z "$$rev" ]; then echo unknown; \
  elif git diff --quiet HEAD -- eval/teval_weights.cpp; then echo "$$rev"; else echo "$$rev+changes"; fi)

tune-games: build
	@[ -n "$(TUNE_PGN)" ] || { echo "make tune-games needs games: TUNE_PGN=<PGN files> (none in $(SELFPLAY_DIR))"; exit 2; }
	@mkdir -p $(TUNE_DIR)
	$(BUILD_DIR)/tune/varnholt_pgndata $(TUNE_DIR)/games-1.txt $(TUNE_PGN)

tune: build
	nice -n $(TUNE_NICE) $(BUILD_DIR)/tune/varnholt_tune $(TUNE_DIR)/teval_weights.cpp --epochs $(TUNE_EPOCHS) --prior $(TUNE_PRIOR) \
	  --start-weights $(TUNE_START_WEIGHTS) $(addprefix --validate ,$(TUNE_VALIDATE)) $(sort $(wildcard $(TUNE_DIR)/data-*.txt $(TUNE_DIR)/games-*.txt))

nnue-data: build
	$(BUILD_DIR)/nnue/varnholt_nnue_datagen --out $(NNUE_DIR) --positions $(NNUE_POSITIONS) --jobs $(NNUE_JOBS) \
	  --nodes $(NNUE_NODES) --seed $(NNUE_SEED) --book run/varnholt.vbk --nice $(NNUE_NICE) \
	  --eval $(NNUE_EVAL)

nnue-train: build
	@[ -n "$(wildcard $(addsuffix /data-*.bin,$(NNUE_TRAIN_DIRS)))" ] || { echo "make nnue-train needs $(NNUE_TRAIN_DIRS)/data-*.bin (make nnue-data)"; exit 2; }
	nice -n $(NNUE_TRAIN_NICE) $(BUILD_DIR)/nnue/varnholt_nnue_train --out $(NNUE_TRAIN_DIR) --hidden $(NNUE_HIDDEN) \
	  --epochs $(NNUE_EPOCHS) --threads $(NNUE_THREADS) --lr $(NNUE_LR) --lr-drop $(NNUE_LR_DROP) \
	  --drop-every $(NNUE_DROP_EVERY) --batch $(NNUE_BATCH) --lambda $(NNUE_LAMBDA) --seed $(NNUE_TRAIN_SEED) \
	  --validate-share $(NNUE_VALIDATE_SHARE) $(addprefix --validate ,$(NNUE_VALIDATE)) --growing \
	  $(if $(NNUE_RESUME),--resume $(NNUE_TRAIN_DIR)) $(if $(NNUE_START),--start $(NNUE_START)) \
	  $(filter-out $(NNUE_VALIDATE),$(sort $(wildcard $(addsuffix /data-*.bin,$(NNUE_TRAIN_DIRS)))))

selfplay-openings: build
	@mkdir -p $(SELFPLAY_DIR)
	$(SELFPLAY) openings --engine $(BUILD_DIR)/varnholt --option OwnBook=false \
	  --out $(SELFPLAY_OPENINGS) --count $(SELFPLAY_OPENING_COUNT) --seed $(SELFPLAY_SEED)

# Both programs play without their books, so that every game starts from
# its opening; a folder as BASE stands for the program in it.
selfplay: build
	@[ -n "$(BASE)" ] || { echo "make selfplay needs BASE=<program or folder of the older build>"; exit 2; }
	@[ -f $(SELFPLAY_OPENINGS) ] || $(MAKE) --no-print-directory selfplay-openings
	@base="$(BASE)"; \
	if [ -d "$$base" ]; then \
	  if [ -x "$$base/varnholt" ]; then base="$$base/varnholt"; else base="$$base/build/varnholt"; fi; \
	fi; \
	set -x; \
	$(SELFPLAY) match --engine1 $(NEW) --name1 new --engine2 "$$base" --name2 base \
	  --option1 OwnBook=false --option2 OwnBook=false --tc $(TC) --games $(GAMES) \
	  --concurrency $(CONCURRENCY) --openings $(SELFPLAY_OPENINGS) --out $(SELFPLAY_DIR) --run $(SELFPLAY_RUN) \
	  $(if $(SPRT),--sprt $(SPRT) --sprt-stop) $(if $(RESUME),--resume,--fresh)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) build-exe
