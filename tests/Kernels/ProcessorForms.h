#pragma once
// Which of the kernels' processor-specific forms this machine can run, and
// the skip that says why a test of the others does not run.

#include <gtest/gtest.h>

namespace kerneltest {

inline bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

inline bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

}  // namespace kerneltest

#define SKIP_WITHOUT_AVX2()                                                        \
    if (!kerneltest::HasAvx2()) {                                                  \
        GTEST_SKIP() << "this processor has no AVX2: the _AVX2 forms are not run"; \
    }

#define SKIP_WITHOUT_AVX512()                                                                      \
    if (!kerneltest::HasAvx512()) {                                                                \
        GTEST_SKIP() << "this processor has no AVX-512 (F and BW): the _AVX512 forms are not run"; \
    }
