# The README's commands: thin wrappers over CMake. Each does its own set-up.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD := build-fuzz
JOBS ?= $(shell nproc)

.PHONY: all deps deps-run deps-desktops program build fuzz-build run test test-desktops \
	test-sanitize bench package clean

all: build

# What the program takes to build and run (deps-run), and that with what the tests take (deps).
deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

# GNOME's and KDE's compositors, for test-desktops alone.
deps-desktops: deps
	@scripts/install-deps desktops

# The program alone.
program: deps-run
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target orbitra -- --no-print-directory

# The program, the tests and the benchmarks.
build: deps
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) -- --no-print-directory

# The fuzzing build: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBITRA_TESTS=OFF -DORBITRA_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target events_fuzzer -- --no-print-directory

run: program
	@scripts/run

test: build fuzz-build
	@scripts/with-xvfb ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -LE desktops

# The tests on GNOME's and KDE's compositors (mutter, KWin), each nested on a virtual X server of
# its own: their packages pull some 750 MB of downloads onto a fresh machine, so they are a
# target of their own.
# DESKTOPS_EXCLUDE: a regular expression of tests to leave out.
test-desktops: deps-desktops build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L desktops \
		$(if $(DESKTOPS_EXCLUDE),-E '$(DESKTOPS_EXCLUDE)')

# Every test but the packaging ones, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# nor those of what a crash ends in (status 139, the crash guard at the display's loss) or of a
# library preloaded into the program: in that build the sanitizer owns the fatal signals and
# must come first among the libraries. The sanitizer's __tls_get_addr interception stays off
# (intercept_tls_get_addr=0): the runtimes of GCC 12 and clang 14 take a block of dynamic TLS
# that malloc placed 16 bytes into a page for one with glibc 2.19's header, read the allocator's
# own header before it as the block's bounds, and LeakSanitizer's tracer then dies scanning them
# at exit ("Tracer caught signal 11", "glibc >=2.19 suspected" at verbosity=2), in some 1 of 15
# runs of a GL test. glibc 2.25 and later have no such header. A failed test runs once more; a
# real fault fails twice. Every test that passed only on its second run is named.
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBITRA_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS) -- --no-print-directory
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		scripts/with-xvfb scripts/ctest-once-more --test-dir $(ASAN_BUILD) --output-on-failure \
		-j$(JOBS) -LE desktops \
		-E '^package\.|^Servers/DisplayAlive\.|^WorkaroundOff\.display_loss_crash_guard$$|^Platforms/Environment\.'

bench: build
	@bench/run $(BUILD)

package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls $(CURDIR)/$(BUILD)/orbitra_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
