#pragma once
// Compiler attributes that the language has no standard spelling for, spelled once here so the
// code carries no compiler's own syntax.

// The function takes a printf-style format as argument formatIndex and its values from
// argument firstValueIndex on (counting from 1), so the compiler can check calls against it.
#if defined(__GNUC__) || defined(__clang__)
#define MORVANE_PRINTF_FORMAT(formatIndex, firstValueIndex) __attribute__((format(printf, formatIndex, firstValueIndex)))
#else
#define MORVANE_PRINTF_FORMAT(formatIndex, firstValueIndex)
#endif
