/*
 * Passes bytes through one locked queue: transmit() appends and wakes the receivers, and receive()
 * sleeps until a byte is there or its time runs out.
 */
#include "simulator/model/serial_port.h"

#include <algorithm>

namespace tolvexsim::model {

ErrorCode SerialPort::transmit(const void* data, int32_t length) {
    if (length <= 0) return ERR_INVALID_ARGUMENT;
    const auto* bytes = static_cast<const uint8_t*>(data);
    {
        std::lock_guard lock(mutex_);
        // The subtraction cannot wrap, as this check keeps the queue within 4096 bytes: with 4000
        // waiting, 96 fit and 97 are refused.
        if (static_cast<size_t>(length) > kQueueBytes - queue_.size()) return ERR_OUT_OF_RANGE;
        queue_.insert(queue_.end(), bytes, bytes + length);
    }
    arrived_.notify_all();
    return ERR_NONE;
}

size_t SerialPort::receive(void* data, size_t max_length, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return 0;
    // Bytes beyond max_length stay queued for the next call.
    const size_t taken = std::min(max_length, queue_.size());
    std::copy_n(queue_.begin(), taken, static_cast<uint8_t*>(data));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

}  // namespace tolvexsim::model
