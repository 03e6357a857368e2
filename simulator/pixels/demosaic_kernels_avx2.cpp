// The row kernels built for processors with AVX2; chosen at run time only
// where the processor has it (demosaic_kernels_plain.cpp).
#include <algorithm>

#include "simulator/pixels/demosaic_kernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC optimize("tree-vectorize")
#pragma GCC target("avx2")
#endif

#define TOLVEX_KERNEL_NAMESPACE avx2
#define TOLVEX_KERNEL_TABLE kAvx2Kernels
#include "simulator/pixels/demosaic_kernels.inc"

#if defined(__clang__)
#pragma clang attribute pop
#endif
