// Run-time choice of the instruction set of the hot loops. A function marked simdclones is
// compiled once for the baseline x86-64 (SSE2), once for AVX2 and once for AVX-512, and the
// loader picks the widest version the processor has (GNU function multiversioning), so that one
// binary runs everywhere and uses the wide vectors where they exist. The loops inside are
// element-wise or keep their order of additions, and no version contracts a multiplication and
// an addition into one rounding, so every version computes the same numbers.
//
// The kernels that such a function calls are marked hotinline: they are inlined into each
// version and compiled for its instruction set.
//
// The thread sanitizer cannot run the version choosers, which the loader calls before the
// sanitizer has started; its builds keep the baseline version only.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZANDEL_SIMD_CLONES __attribute__((target_clones("default", "avx2", "avx512f")))
#define ZANDEL_HOT_INLINE __attribute__((always_inline)) inline
#else
#define ZANDEL_SIMD_CLONES
#define ZANDEL_HOT_INLINE inline
#endif
