# The two commands of the README. Both install what a fresh Debian 12 machine lacks.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(WERROR),1)
CMAKE_FLAGS += -DSYXBOX_WERROR=ON
endif
# JACK's server for the end-to-end tests: jackd1, the server of the libjack-dev that
# librtmidi-dev pulls in (jackd2 conflicts with it). Where jackd2 is installed already it
# serves instead and stays, with its own development files. dpkg-dev: the package's
# dependencies (dpkg-shlibdeps). A build with -DBUILD_TESTING=OFF in CMAKE_FLAGS goes without
# what only the tests need, one with -DSYXBOX_RTMIDI=OFF without RtMidi and JACK.
JACK_PACKAGES := $(shell dpkg-query -W -f='$${Status}' jackd2 2>/dev/null | grep -q "install ok installed" \
  && echo jackd2 libjack-jackd2-dev || echo jackd1)
DEBIAN_PACKAGES := cmake make g++ clang pkg-config libncurses-dev libsqlite3-dev dpkg-dev
ifeq ($(filter -DBUILD_TESTING=OFF,$(CMAKE_FLAGS)),)
DEBIAN_PACKAGES += libgtest-dev libgmock-dev libbenchmark-dev tmux python3-mido
endif
ifeq ($(filter -DSYXBOX_RTMIDI=OFF,$(CMAKE_FLAGS)),)
DEBIAN_PACKAGES += librtmidi-dev $(JACK_PACKAGES)
endif

.PHONY: run test test-fast check soak build deps clean bench install deb format

run: build
	./$(BUILD)/syxbox --midi sim

# Every test, the soak label's included.
test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

# The everyday loop: every test but the soak label's.
test-fast: build
	ctest --test-dir $(BUILD) -j $(JOBS) -LE soak --output-on-failure --timeout 300

# The long runs: the virtual-time soaks and the real-time bank transfers beyond one round
# trip per kind of link.
soak: build
	ctest --test-dir $(BUILD) -j $(JOBS) -L soak --output-on-failure --timeout 300

# The quick loop: the tests in process (label unit), without the end-to-end and soak runs.
check: build
	ctest --test-dir $(BUILD) -j $(JOBS) -L unit --output-on-failure --timeout 300

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Every figure of docs/performance.md beside its floor, from a Release build of its own;
# then the suite's wall time. Benchmarks report and never fail the target.
BENCH_BUILD ?= build-bench
bench: deps build
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target syxbox_bench
	-./$(BENCH_BUILD)/syxbox_bench
	@start=$$(date +%s%N); ctest --test-dir $(BUILD) -j $(JOBS) -LE soak --timeout 300 >/dev/null 2>&1; \
	  echo "make test-fast: $$(( ($$(date +%s%N) - start) / 1000000 )) ms wall with -j $(JOBS) (aim < 30 s)"

deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

clean:
	rm -rf $(BUILD)

# The one layout, .clang-format's, on every source file (Debian's clang-format).
format:
	@command -v clang-format >/dev/null || { SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq clang-format; }
	find src sim tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i

# PREFIX (/usr/local) and DESTDIR as usual: make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# $(BUILD)/syxbox_<version>_<arch>.deb
deb: build
	cd $(BUILD) && cpack -G DEB

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer
# with them), in a build of its own.
SANITIZE_BUILD ?= build-sanitize
.PHONY: test-sanitize fuzz
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DSYXBOX_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt \
	  ctest --test-dir $(SANITIZE_BUILD) -j $(JOBS) --output-on-failure --timeout 300

# Each libFuzzer target for FUZZ_SECONDS from its seeds in fuzz/corpus/<target>, FUZZ_JOBS
# at a time; what it finds new goes to $(FUZZ_BUILD)/corpus, a crash to
# $(FUZZ_BUILD)/crashes and fails the target.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 2
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS := exchange_fuzz packet_judge_fuzz answer_pairing_fuzz reader_fuzz file_load_fuzz dos_names_fuzz \
  input_decoder_fuzz formats_fuzz
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -fsanitize-coverage-ignorelist=$(CURDIR)/fuzz/coverage_ignore.txt -fsanitize-ignorelist=$(CURDIR)/fuzz/sanitize_ignore.txt
.PHONY: fuzz-build  # the fuzz-run-% pattern cannot be phony: make skips implicit rules for those
fuzz: fuzz-build
	@$(MAKE) --no-print-directory -j $(FUZZ_JOBS) $(addprefix fuzz-run-,$(FUZZ_TARGETS))

fuzz-build: deps
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES=libclang-rt-14-dev  # the fuzzer's runtime
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DSYXBOX_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-run-%:
	@mkdir -p $(FUZZ_BUILD)/crashes $(FUZZ_BUILD)/corpus/$*
	@echo "fuzz: $* for $(FUZZ_SECONDS) s"
	@./$(FUZZ_BUILD)/fuzz/$* -max_total_time=$(FUZZ_SECONDS) -timeout=60 -print_final_stats=1 \
	  -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/crashes/$*- $(CURDIR)/$(FUZZ_BUILD)/corpus/$* $(CURDIR)/fuzz/corpus/$* \
	  > $(FUZZ_BUILD)/$*.log 2>&1 || { tail -60 $(FUZZ_BUILD)/$*.log; echo "fuzz: $* FAILED"; exit 1; }
	@echo "fuzz: $* passed, $$(grep -h '^stat::number_of_executed_units' $(FUZZ_BUILD)/$*.log | awk '{print $$2}') runs"
