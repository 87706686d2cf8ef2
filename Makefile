# The two commands: `make test` and `make run`. Both install what is
# missing first (scripts/install-deps), then build.
#   make test    sanitizer build of everything, then every test (ctest)
#   make run     release build of what it runs, then the development server and the client
#   make try-login  a password login against the server `make run` started
#   make bench   release build of the benchmarks, then run them
#   make check-release  the release build of every target (the programs, the
#                tools and the benchmarks), compiled but not run
#   make bench-smoke  every benchmark of the release build once, at its smallest size
#   make format  reformat the sources in place
#   make fuzz    the libFuzzer targets (client and dev server) of the test build, then a bounded run of each
#   make install-desktop  the desktop entry for this user: launcher entry and handler of tuqora:// links
#   make logread FILES=…  print the lines of day log files and of the log buffer file
#   make sync-faults  the long fault and kill suites of the start-up synchronisation (ROUNDS, EXTRA, KILLS, KILL_MESSAGES, SEED)
#   make tour    the client under Xvfb through all its windows, numbered screenshots under $(TEST_DIR)/screenshots/tour*
#   make tour-area  its chapter of the contacts, groups and favourites areas alone

SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_DIR ?= build/test
RELEASE_DIR ?= build/release
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := frame_decoder response_conversion devserver_frames voice_files
CTEST_ARGS ?=
# Worktrees of one checkout share cache hits.
export CCACHE_BASEDIR ?= $(CURDIR)
# ccache's depend mode: it reads the compiler's own list of includes (-MD)
# instead of running the preprocessor before every compilation it does not
# find, which on an empty cache is every one (a batch of the window kit
# 6.7 s instead of 5.9).
export CCACHE_DEPEND ?= 1

SOURCES_CMD := git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' 2>/dev/null

.PHONY: test run try-login bench fuzz logread deps format format-check configure-test \
  configure-release check-release bench-smoke sync-faults install-desktop tour tour-area

deps:
	@scripts/install-deps

format-check:
	@files=$$($(SOURCES_CMD)); \
	if [ -n "$$files" ] && ! clang-format --dry-run --Werror $$files; then \
	  echo "Badly formatted sources: run 'make format'."; exit 1; \
	fi

format:
	@$(SOURCES_CMD) | xargs -r clang-format -i

# The test build: clang with the sanitizers, unoptimised, line tables only
# (all the sanitizers' reports need), in unity batches (docs/architecture.md,
# "CI budget"). Clang compiles it nearly three times as fast as GCC, whose
# sanitizer code at -O0 is slow to generate; GCC still compiles every source
# of the programs with its own warnings, optimised, in `make check-release`.
# TEST_FLAGS="-O0 -g" gives a build for the debugger.
TEST_FLAGS ?= -O0 -g1
TEST_CC ?= clang
TEST_CXX ?= clang++
configure-test:
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(TEST_FLAGS)" -DCMAKE_C_FLAGS_DEBUG="$(TEST_FLAGS)" \
	  -DTQ_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON -DTQ_BUILD_TESTS=ON -DTQ_BUILD_BENCH=OFF >/dev/null

# The optimised builds compile in unity batches too: the optimiser's work on
# the headers' inline code is then done once per batch instead of once per
# source, about half of an optimised build's time.
configure-release:
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQ_BUILD_TESTS=OFF \
	  -DTQ_BUILD_BENCH=ON -DCMAKE_UNITY_BUILD=ON >/dev/null

# One test more than there are cores: the drives and flows wait for windows
# and answers part of their time (on two cores `-j 2` kept them busy 168 %
# of the time), and they are known to pass beside busy cores
# (scripts/e2e-under-load).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))

# AddressSanitizer keeps freed memory aside (256 MiB by default) to catch
# late uses; 32 MiB still holds what a test frees between two turns of its
# event loop, and the tests spend a fifth less processor time (the kept
# memory's page faults and cache misses; a store suite 40 % less).
# intercept_tls_get_addr=0: clang 14's runtime takes a thread's dynamic TLS
# block for one of a pre-2.25 glibc when its address happens to sit at that
# header's offset in a page, then scans a bogus range and LeakSanitizer's
# tracer dies at exit ("Tracer caught signal 11") — for a given process
# layout every time, so running it again does not help.
TEST_ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=1:quarantine_size_mb=32:intercept_tls_get_addr=0
test: deps format-check configure-test
	@start=$$(date +%s); \
	cmake --build $(TEST_DIR) -j $(JOBS) || exit 1; \
	built=$$(date +%s); echo "Build took $$((built - start)) s."; \
	ASAN_OPTIONS=$(TEST_ASAN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(TEST_DIR) --output-on-failure -j $(TEST_JOBS) $(CTEST_ARGS); rc=$$?; \
	echo "Tests took $$(( $$(date +%s) - built )) s."; exit $$rc

# The synchronisation under many more faults and messages than the CI run.
ROUNDS ?= 60
EXTRA ?= 2500
KILLS ?= 40
KILL_MESSAGES ?= 501
# Drawn once per make run (not again at each use) and printed, so that a
# failing run can be replayed with SEED=.
ifeq ($(origin SEED),undefined)
SEED := $(shell date +%s)
endif
sync-faults: deps configure-test
	@cmake --build $(TEST_DIR) -j $(JOBS) --target tq_e2e_tests tuqora-devserver
	@echo "sync-faults: SEED=$(SEED) (replay this run with: make sync-faults SEED=$(SEED))"
	@# Both suites in one process, one after the other.
	@TQ_SYNC_FAULT_ROUNDS=$(ROUNDS) TQ_SYNC_FAULT_EXTRA_MESSAGES=$(EXTRA) TQ_SYNC_FAULT_SEED=$(SEED) \
	  TQ_SYNC_KILLS=$(KILLS) TQ_SYNC_KILL_MESSAGES=$(KILL_MESSAGES) $(TEST_DIR)/tests/tq_e2e_tests \
	  --gtest_filter='SyncTaskTest.Faults*:SyncTaskTest.AClientKilled*' \
	  || { echo "sync-faults: failed with SEED=$(SEED); replay: make sync-faults SEED=$(SEED)"; exit 1; }

# The client's tour: the sanitizer build of the client and the dev server
# under Xvfb, through the chat (driven with xdotool), then through the
# contacts, groups and favourites areas and the other windows (the flow
# fixture), leaving a numbered screenshot per stop (listed at each chapter's
# end) in a folder per chapter under $(TOUR_SHOTS).
TOUR_SHOTS ?= $(TEST_DIR)/screenshots
tour: deps configure-test
	@cmake --build $(TEST_DIR) -j $(JOBS) --target tuqora-devserver tuqora tq_flow_tests
	@ASAN_OPTIONS=$(TEST_ASAN_OPTIONS) tests/e2e/gui-client-tour.sh $(TEST_DIR)/devserver/tuqora-devserver $(TEST_DIR)/src/UI/tuqora \
	  $(TEST_DIR)/tests/tq_flow_tests $(TOUR_SHOTS)

# The tour of the contacts, groups and favourites areas alone: its numbered
# screenshots in $(TEST_DIR)/screenshots/tour-area.
tour-area: deps configure-test
	@cmake --build $(TEST_DIR) -j $(JOBS) --target tuqora-devserver tuqora tq_flow_tests
	@ASAN_OPTIONS=$(TEST_ASAN_OPTIONS) tests/e2e/gui-flow-tour.sh $(TEST_DIR)/tests/tq_flow_tests $(TEST_DIR)/screenshots/tour-area \
	  AreaTourFlowTest

# The optimiser finds what the unoptimised test build cannot (GCC's
# "may be used uninitialised" above all), so with -Werror every build type
# must compile: this compiles every target of the release build, the one
# `make run` and `make bench` use, so that it checks what they build. The
# tests compile in the test build only, with clang's warnings as errors.
check-release: deps configure-release
	@start=$$(date +%s); \
	cmake --build $(RELEASE_DIR) -j $(JOBS) || exit 1; \
	echo "Release build of every target took $$(( $$(date +%s) - start )) s."

# Each benchmark binary once at its smallest size (ctest label bench-smoke of
# the release build), so that a benchmark that no longer runs fails CI. After
# `make check-release` nothing is left to compile.
bench-smoke: deps configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) || exit 1
	@start=$$(date +%s); \
	ctest --test-dir $(RELEASE_DIR) -L bench-smoke --output-on-failure -j $(JOBS); rc=$$?; \
	echo "Benchmark smoke runs took $$(( $$(date +%s) - start )) s."; exit $$rc

DEVSERVER_STATE ?= build/devserver-state
DEVSERVER_PORT_BASE ?= 62716

# `make run` builds the development server and the client (nothing else),
# starts the server with the demo fixtures on fixed loopback ports, waits
# until it is ready, then starts the client pointed at it with profile
# folders of its own under the build folder (scripts/run-demo). Closing the
# client stops the server; Ctrl-C stops both. Without a display the server
# runs alone.
RUN_TARGETS := tuqora-devserver tuqora
DEMO_PROFILE ?= $(RELEASE_DIR)/demo-profile
run: deps configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	@exec scripts/run-demo $(RELEASE_DIR)/devserver/tuqora-devserver $(RELEASE_DIR)/src/UI/tuqora \
	  $(DEVSERVER_STATE) $(DEMO_PROFILE) $(DEVSERVER_PORT_BASE)

# From a second terminal while `make run` runs: the client's steps of a
# password login (MOBILE, PASSWORD and DOMAIN choose another user; STAY=1
# stays logged in, showing what the server pushes, until Ctrl-C).
try-login: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target tuqora-devserver >/dev/null
	@exec $(RELEASE_DIR)/devserver/tuqora-devserver try-login --state-dir $(DEVSERVER_STATE) \
	  $(if $(MOBILE),--mobile $(MOBILE)) $(if $(PASSWORD),--password $(PASSWORD)) \
	  $(if $(DOMAIN),--domain $(DOMAIN)) $(if $(STAY),--stay)

# The desktop entry, for this user only and only when asked: the release
# build's program becomes the launcher entry and the handler of tuqora://
# links (desktop-file-install rewrites Exec to its absolute path).
DESKTOP_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/applications
install-desktop: deps configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target tuqora
	@mkdir -p "$(DESKTOP_DIR)"
	@desktop-file-install --dir="$(DESKTOP_DIR)" \
	  --set-key=Exec --set-value='"$(abspath $(RELEASE_DIR))/src/UI/tuqora" %u' resources/tuqora.desktop
	@update-desktop-database "$(DESKTOP_DIR)" 2>/dev/null || true
	@xdg-mime default tuqora.desktop x-scheme-handler/tuqora
	@echo "install-desktop: $(DESKTOP_DIR)/tuqora.desktop handles tuqora:// links"

# Prints the lines of day log files and of the writer's buffer file (the lines of a run
# that ended before they reached a day file):
#   make logread FILES="~/.cache/Tuqora/TqLogger/Log/*.xlog ~/.cache/Tuqora/TqLogger/Log/cache/log.mmap2"
logread: configure-release
	@cmake --build $(RELEASE_DIR) --target tq-logread >/dev/null
	@$(RELEASE_DIR)/tools/logread/tq-logread $(FILES)

bench: deps configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@for b in $(RELEASE_DIR)/bench/tq_bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Each target runs FUZZ_SECONDS on a corpus kept in $(FUZZ_DIR)/corpus,
# seeded with valid frames written by the codec; crashes land in
# $(FUZZ_DIR)/artifacts. The dev server keeps state from one input to the
# next (its frame log, sessions), so a leak check after each input would run
# after nearly every one and slow it fivefold: for that target the leak
# check runs once, at the end.
# The fuzz targets are the test build's (clang, the sanitizers): they link
# the objects the tests run, whose libraries carry the fuzzer's coverage
# instrumentation, so after `make test` only they are left to compile.
fuzz: deps configure-test
	@cmake --build $(TEST_DIR) -j $(JOBS) --target tq_fuzz_seeds $(addprefix tq_fuzz_,$(FUZZ_TARGETS))
	@$(TEST_DIR)/tests/fuzz/tq_fuzz_seeds $(FUZZ_DIR)/seeds
	@mkdir -p $(FUZZ_DIR)/artifacts
	@$(MAKE) --no-print-directory --output-sync=target -j $(JOBS) \
	  $(addprefix fuzz-run-,$(FUZZ_TARGETS))

# One fuzz target's run; `make fuzz` runs them side by side, one a core
# (each gets its FUZZ_SECONDS of a core, in half the time on two cores).
fuzz-run-%:
	@mkdir -p $(FUZZ_DIR)/corpus/$*
	@echo "fuzz: $* for $(FUZZ_SECONDS) s"
	@leaks=1; [ $* = devserver_frames ] && leaks=0; \
	  ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(TEST_DIR)/tests/fuzz/tq_fuzz_$* -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -detect_leaks=$$leaks \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$*- $(FUZZ_DIR)/corpus/$* $(FUZZ_DIR)/seeds/$*
