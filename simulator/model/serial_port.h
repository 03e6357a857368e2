// A camera's serial port with its transmit line looped back to its receive
// line: what is transmitted waits in the receive queue (4096 bytes) until it
// is received. A transmission that does not fit in what is left of the queue
// is refused whole, so that no byte is lost unseen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::model {

class SerialPort {
public:
    static constexpr size_t kQueueBytes = 4096;

    [[nodiscard]] ErrorCode transmit(const void* data, int32_t length);

    // Waits up to `timeout` for the first byte, then takes what has arrived,
    // at most max_length bytes. Returns how many it took: 0 after a time-out.
    size_t receive(void* data, size_t max_length, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<uint8_t> queue_;
};

}  // namespace tolvexsim::model
