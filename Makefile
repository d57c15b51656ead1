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

# The pictures in docs/screenshots/ (each main tab on every device), drawn
# from the demo data of a fixed day.
.PHONY: screenshots
screenshots: build
	@scripts/screenshots build/bin/quorlin-tool

# The tablet (scripts/tablet/, README "On the tablet"): a static executable
# in build-$(ARCH)/bin, its checks under emulation, and the launcher folder as
# a tarball. Each installs what it needs. ARCH=aarch64 (the default) is the
# Paper Pro and Move, ARCH=armv7 the reMarkable 1 and 2.
.PHONY: tablet test-tablet package
NATIVE_BUILD = $(if $(filter debug,$(PRESET)),build,build-$(PRESET))
ARCH ?= aarch64

tablet:
	@scripts/tablet/build $(ARCH)

test-tablet: configure
	@scripts/tablet/build --tests $(ARCH)
	@cmake --build --preset $(PRESET) --target qtfb-sim tablet_test
	@scripts/tablet/test $(NATIVE_BUILD) $(ARCH)

package: tablet
	@scripts/tablet/package $(ARCH)

# The package onto the tablet over ssh, keeping its data (scripts/install-tablet,
# README "On the tablet"): HOST (10.11.99.1), PORT, DEST, SSH_OPTS; LINK and
# TIMEZONE write config.json after checking the link with quorlin-tool sync.
# PACKAGE names a package to install instead of building one; TOOL, a
# quorlin-tool instead of building it. Only settings given on the command
# line count: a shell's own HOST is the computer's name, never the tablet's.
# Every setting given goes to the script, which refuses a name it does not
# know, taken as written: $(value) keeps make from expanding a "$(" in a link.
# Nothing is installed on this computer: the package needs the tablet build's
# own tool-chain (make tablet), the link check the native build (make build).
.PHONY: install-tablet backup-tablet
tablet_make_settings = PRESET CMAKE_FLAGS CI DEVICE FUZZ_SECONDS ARCH
tablet_given = $(filter command line,$(origin $(1)))
tablet_vars = $(sort $(foreach v,$(.VARIABLES),$(if $(call tablet_given,$(v)),$(v))))
tablet_args = $(foreach v,$(filter-out $(tablet_make_settings),$(tablet_vars)),'$(subst ','\'',$(v)=$(value $(v)))')
# make puts every command-line variable into its recipes' environment, and
# expands it to do so: a link's "$(shell ...)" would run. The scripts take
# their settings as arguments only.
ifneq ($(filter install-tablet backup-tablet,$(MAKECMDGOALS)),)
$(foreach v,$(tablet_vars),$(eval unexport $(v)))
endif
install_tool = $(if $(call tablet_given,TOOL),,TOOL=$(NATIVE_BUILD)/bin/quorlin-tool)
# The package is the one for the tablet's architecture (it asks the tablet:
# aarch64 or armv7l), built by the script. With LINK or TIMEZONE the package
# built before is installed as it is (built only when there is none), and the
# tablet keeps every file that did not change: a new zone costs no build and
# no copy of the program.
install_build = --build $(if $(or $(call tablet_given,LINK),$(call tablet_given,TIMEZONE)),missing,fresh)
install_build_tool = { [ -f $(NATIVE_BUILD)/CMakeCache.txt ] || cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null; } && \
  cmake --build --preset $(PRESET) --target quorlin-tool || \
  { echo "install-tablet: the link is checked with quorlin-tool, which does not build here:" \
    "make build installs what it needs, or TOOL= names one" >&2; exit 1; }

install-tablet:
	@scripts/install-tablet --check $(install_tool) $(tablet_args)
	@$(if $(and $(call tablet_given,LINK),$(if $(call tablet_given,TOOL),,x)),$(install_build_tool),true)
	@scripts/install-tablet $(install_build) $(install_tool) $(tablet_args)

# The app's folder off the tablet into a dated folder here (or OUT=), every
# file checked against the tablet's (scripts/tablet/backup): HOST, PORT, DEST,
# SSH_OPTS as for install-tablet.
backup-tablet:
	@scripts/tablet/backup $(tablet_args)
