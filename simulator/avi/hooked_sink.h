// A sink in front of another for tests of slow and full disks: every
// append waits `delay_ms` first, and a file that would grow past
// `volume_bytes` (0: no limit) fails as a full volume does.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "simulator/avi/byte_io.h"

namespace tolvexsim::avi {

class HookedSink final : public ByteSink {
public:
    HookedSink(std::unique_ptr<ByteSink> inner, uint64_t delay_ms, uint64_t volume_bytes)
        : inner_(std::move(inner)), delay_(delay_ms), volume_(volume_bytes) {}
    uint64_t size() const override { return inner_->size(); }
    bool append(const void* data, size_t length) override {
        if (delay_.count()) std::this_thread::sleep_for(delay_);
        full_ = volume_ && length > volume_ - std::min(volume_, inner_->size());
        return !full_ && inner_->append(data, length);
    }
    bool overwrite(uint64_t offset, const void* data, size_t length) override {
        full_ = false;
        return inner_->overwrite(offset, data, length);
    }
    bool flush() override { return inner_->flush(); }
    int32_t failure() const override { return full_ ? ERR_DISK_FULL : inner_->failure(); }

private:
    std::unique_ptr<ByteSink> inner_;
    const std::chrono::milliseconds delay_;
    const uint64_t volume_;
    bool full_ = false;
};

}  // namespace tolvexsim::avi
