// The one entry point every fuzz target defines, in libFuzzer's form, so the
// same target builds two ways: with clang's libFuzzer for long runs (make
// fuzz), and with replay_main.cpp into the ordinary sanitizer build, where
// make test replays its seeds and saved crashes and tries a fixed series of
// mutations of them.
//
// A target returns 0 for every input; a fault it finds is a crash, a
// sanitizer report or a failed FUZZ_CHECK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A property that must hold for every input. Aborts, so both drivers keep
// the input that broke it.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)
