# The front door. `make run` and `make test` each do all of their own set-up.
PRESET ?= debug
DEVICE ?= pp
CMAKE_FLAGS ?=
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_SECONDS ?= 120
ifeq ($(CI),true)
CMAKE_FLAGS += -DQUORLIN_WERROR=ON
endif

.PHONY: all deps configure build test run bench clean fuzz test-tsan

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

run: build
	@scripts/run-demo $(DEVICE)

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@scripts/run-benchmarks

# Each fuzz target under libFuzzer for FUZZ_SECONDS, in a clang tree of its
# own (build-fuzz); a crash stops with the input saved under build-fuzz.
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# The tests that run threads (the display reader, the sync task, the loop)
# under ThreadSanitizer, in build-tsan.
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

clean:
	rm -rf build build-release build-fuzz build-tsan

# The pictures in docs/screenshots/ (each main tab on both devices), drawn
# from the demo data of a fixed day.
.PHONY: screenshots
screenshots: build
	@scripts/screenshots build/bin/quorlin-tool

# The tablet (scripts/tablet/, README "On the tablet"): a static aarch64
# executable in build-aarch64/bin, its checks under emulation, and the
# launcher folder as a tarball. Each installs what it needs.
.PHONY: tablet test-tablet package
NATIVE_BUILD = $(if $(filter debug,$(PRESET)),build,build-$(PRESET))

tablet:
	@scripts/tablet/build

test-tablet: configure
	@scripts/tablet/build --tests
	@cmake --build --preset $(PRESET) --target qtfb-sim tablet_test
	@scripts/tablet/test $(NATIVE_BUILD)

package: tablet
	@scripts/tablet/package

# The package onto the tablet over ssh, keeping its data (scripts/install-tablet,
# README "On the tablet"): HOST (10.11.99.1), PORT, DEST, SSH_OPTS; LINK and
# TIMEZONE write config.json after checking the link with quorlin-tool sync.
# PACKAGE names a package to install instead of building one; TOOL, a
# quorlin-tool instead of building it. Only settings given on the command
# line count: a shell's own HOST is the computer's name, never the tablet's.
.PHONY: install-tablet
install_given = $(filter command line,$(origin $(1)))
install_args = $(foreach v,HOST PORT DEST PACKAGE LINK TIMEZONE SSH_OPTS TOOL,\
  $(if $(call install_given,$(v)),'$(subst ','\'',$(v)=$($(v)))'))

install-tablet:
	@$(if $(call install_given,PACKAGE),,$(MAKE) --no-print-directory package &&) \
	$(if $(and $(call install_given,LINK),$(if $(call install_given,TOOL),,x)),\
	  $(MAKE) --no-print-directory configure && cmake --build --preset $(PRESET) --target quorlin-tool &&) \
	scripts/install-tablet $(if $(call install_given,TOOL),,TOOL=$(NATIVE_BUILD)/bin/quorlin-tool) $(install_args)
