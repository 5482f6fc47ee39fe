# The README's commands: thin wrappers over CMake. Each does its own set-up.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run

test: build
	@scripts/with-xvfb ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls $(CURDIR)/$(BUILD)/orbitra_*.deb

clean:
	rm -rf $(BUILD)
