// The host's word waits: the futex the word lies in.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "simulator/sync/word_wait.h"

namespace tolvexsim {

namespace {
long futex(const std::atomic<uint32_t>& word, int operation, uint32_t value, const timespec* timeout) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, &word, operation | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}
}  // namespace

void wait_word(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) noexcept {
    if (timeout.count() < 0) {
        futex(word, FUTEX_WAIT, expected, nullptr);
        return;
    }
    const timespec relative{static_cast<time_t>(timeout.count() / 1000000000),
                            static_cast<long>(timeout.count() % 1000000000)};
    futex(word, FUTEX_WAIT, expected, &relative);
}

void wake_one(const std::atomic<uint32_t>& word) noexcept { futex(word, FUTEX_WAKE, 1, nullptr); }

void wake_all(const std::atomic<uint32_t>& word) noexcept { futex(word, FUTEX_WAKE, INT32_MAX, nullptr); }

}  // namespace tolvexsim
