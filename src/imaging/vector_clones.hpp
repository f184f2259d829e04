// Function clones for wider vector units, chosen when the program loads.
#pragma once

// The search's inner loops are plain loops the compiler vectorises. Built for the baseline
// x86-64 (SSE2) they use 4 floats a step; where the compiler and the loader support function
// multi-versioning (GCC, ELF ifuncs: Linux), an AVX2 clone (8 a step) is built beside the
// baseline one and picked on processors that have AVX2. Elsewhere (MinGW, MSVC) the baseline only.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define DESKWAND_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DESKWAND_VECTOR_CLONES
#endif
