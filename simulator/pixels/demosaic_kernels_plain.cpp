// The row kernels for any x86-64 processor (SSE2), and the choice of the
// build for the processor at hand.
#include <algorithm>

#include "simulator/pixels/demosaic_kernels.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

#define TOLVEX_KERNEL_NAMESPACE plain
#define TOLVEX_KERNEL_TABLE kPlainKernels
#include "simulator/pixels/demosaic_kernels.inc"

namespace tolvexsim::pixels {

namespace avx2 {
extern const KernelTable kAvx2Kernels;
}

const KernelTable& plain_kernels() { return plain::kPlainKernels; }

const KernelTable* avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return has_avx2 ? &avx2::kAvx2Kernels : nullptr;
#else
    return nullptr;
#endif
}

const KernelTable& kernels() {
    static const KernelTable& chosen = avx2_kernels() ? *avx2_kernels() : plain_kernels();
    return chosen;
}

}  // namespace tolvexsim::pixels
