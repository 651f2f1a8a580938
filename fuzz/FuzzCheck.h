#pragma once
// The invariants the fuzz targets hold the core to. A broken one prints what broke and aborts,
// so libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// For a target's own checking code: the fuzzer learns nothing from tracing its comparisons, and
// an oracle that walks a whole track would cost more than the code it checks.
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))
