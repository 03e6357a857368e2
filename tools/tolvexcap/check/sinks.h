// The check's own callbacks: each counts what the server delivers on the
// SDK's threads and the lengths, and the streaming one keeps a sample of
// each frame for comparing frames. They live on an item's stack and outlive
// their registrations, so their counts of references only answer COM.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "idl/tolvexAPICOM_idl.h"
#include "tools/tolvexcap/check/frames.h"

namespace tolvexcap::check {

// What every sink counts: deliveries and those of a length other than expected.
class Deliveries {
public:
    void expect_length(unsigned long length) { expected_ = length; }
    long count() const { return count_.load(std::memory_order_acquire); }
    long wrong_lengths() const { return wrong_.load(std::memory_order_relaxed); }
    unsigned long last_length() const { return last_.load(std::memory_order_relaxed); }

protected:
    void delivered(unsigned long length) {
        last_.store(length, std::memory_order_relaxed);
        if (expected_ && length != expected_) wrong_.fetch_add(1, std::memory_order_relaxed);
        count_.fetch_add(1, std::memory_order_release);
    }

private:
    unsigned long expected_ = 0;
    std::atomic<long> count_{0}, wrong_{0};
    std::atomic<unsigned long> last_{0};
};

template <class Interface>
class Sink : public Interface, public Deliveries {
public:
    explicit Sink(const IID& iid) : iid_(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == iid_) {
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

private:
    const IID& iid_;
};

class StreamSink final : public Sink<ItolvexCOMStreamingCallback> {
public:
    StreamSink() : Sink(IID_ItolvexCOMStreamingCallback) {}
    // Keeps a sample of each 8-bit frame of this size.
    void sample_frames(long width, long height) {
        width_ = width;
        height_ = height;
    }
    HRESULT STDMETHODCALLTYPE StreamingCallback(LONG, LONG data, ULONG length) override {
        if (width_ && data && length == static_cast<ULONG>(width_ * height_)) {
            FrameSample sample =
                sample_frame(reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(data)), width_, height_);
            const std::lock_guard<std::mutex> lock(mutex_);
            samples_.push_back(std::move(sample));
        }
        delivered(length);
        return S_OK;
    }
    std::vector<FrameSample> samples() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    long width_ = 0, height_ = 0;
    mutable std::mutex mutex_;
    std::vector<FrameSample> samples_;
};

class PreviewSink final : public Sink<ItolvexCOMRGBPreviewCallback> {
public:
    PreviewSink() : Sink(IID_ItolvexCOMRGBPreviewCallback) {}
    HRESULT STDMETHODCALLTYPE RGBPreviewCallback(LONG, LONG, ULONG length, ULONG) override {
        delivered(length);
        return S_OK;
    }
};

class SnapshotSink final : public Sink<ItolvexCOMSnapshotCallback> {
public:
    SnapshotSink() : Sink(IID_ItolvexCOMSnapshotCallback) {}
    HRESULT STDMETHODCALLTYPE SnapshotCallback(LONG, LONG, ULONG length) override {
        delivered(length);
        return S_OK;
    }
};

}  // namespace tolvexcap::check
