# The front door. `make run` and `make test` each do all of their own set-up.
PRESET ?= debug
DEVICE ?= pp
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DQUORLIN_WERROR=ON
endif

.PHONY: all deps configure build test run bench clean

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

clean:
	rm -rf build build-release
