/*
 * Keeps the overall last-error code in one atomic shared by all threads, where the latest store
 * replaces the earlier one.
 */
#include <atomic>

#include "simulator/exports/export_frame.h"

namespace tolvexsim {

namespace {
std::atomic<int32_t> g_overall_error{ERR_NONE};
}

void set_overall_error(int32_t code) noexcept { g_overall_error.store(code, std::memory_order_relaxed); }
int32_t overall_error() noexcept { return g_overall_error.load(std::memory_order_relaxed); }

}  // namespace tolvexsim
