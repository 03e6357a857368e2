/*
 * Carries the newest raw frame from the stream's thread to the display thread. The sink copies
 * each frame into a buffer and posts a note; the display thread then swaps that buffer for its own
 * and converts it to 32-bit pixels for painting. A frame that arrives before the last one was
 * fetched replaces it. Conversion reads the camera, so detaching waits for a running conversion
 * and bars later ones.
 */
#include "simulator/win/camera_display.h"

#include <cstring>
#include <new>
#include <string>

#include "simulator/failure.h"
#include "simulator/model/preview_conversion.h"

namespace tolvexsim {

// On the stream's delivery thread: a copy and a note, nothing more.
class CameraDisplay::Sink : public model::FrameSink {
public:
    explicit Sink(CameraDisplay& display) : display_(display) {}
    ~Sink() override { display_.detach(); }
    void on_frame(model::Camera&, const pixels::RawFrame& frame) override { display_.keep_newest(frame); }

private:
    CameraDisplay& display_;
};

CameraDisplay::CameraDisplay(model::Camera& camera) : camera_(camera) {}

CameraDisplay::~CameraDisplay() {
    // A camera that closed has dropped the sink already; otherwise dropping it
    // here waits for a frame being kept. Then the thread closes the window.
    if (const std::shared_ptr<Sink> sink = sink_.lock()) camera_.remove_frame_sink(sink);
    // Repeating this is harmless; it also covers a display whose thread or sink was never made.
    detach();
    made_.store(nullptr, std::memory_order_release);
    thread_.reset();
}

void CameraDisplay::detach() {
    std::lock_guard<std::mutex> lock(conversion_mutex_);
    detached_ = true;
}

DisplayThread& CameraDisplay::thread() {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (!thread_) {
        // If this throws, thread_ stays null and the next call tries again.
        thread_ = std::make_unique<DisplayThread>(
            [this](std::vector<uint8_t>& storage, BgrFrame& frame) { return convert_newest(storage, frame); },
            "Tolvex camera " + std::to_string(camera_.number()));
        // Published before the sink is added, so that the first frame already finds the thread.
        made_.store(thread_.get(), std::memory_order_release);
        const auto sink = std::make_shared<Sink>(*this);
        camera_.add_frame_sink(sink);
        sink_ = sink;
    }
    return *thread_;
}

DisplayThread* CameraDisplay::existing_thread() { return made_.load(std::memory_order_acquire); }

void CameraDisplay::follow_stream_mode(int32_t mode, HWND window) {
    const bool shows = mode == model::kStartDisplay || (mode == model::kStartStreaming && window);
    if (shows) {
        thread().start(window);
    } else if (mode == model::kStartStreaming || mode == model::kStopStreaming) {
        // Ending a display that never began must not create a thread for it.
        if (DisplayThread* display = existing_thread()) display->stop();
    }
}

float CameraDisplay::frame_rate() {
    DisplayThread* display = existing_thread();
    return display ? display->frame_rate() : 0.0f;
}

void CameraDisplay::keep_newest(const pixels::RawFrame& frame) {
    DisplayThread* display = existing_thread();
    // Without a display running, a frame costs no copy.
    if (!display || !display->displaying()) return;
    try {
        std::lock_guard<std::mutex> lock(newest_mutex_);
        // The buffers trade places with the display thread's: no allocation
        // once both have held a frame.
        const auto* samples = static_cast<const uint8_t*>(frame.data);
        newest_samples_.assign(samples, samples + frame.bytes);
        newest_ = frame;
        // The caller's pointer is dropped; convert_newest() puts in the address of the copy.
        newest_.data = nullptr;
        fresh_ = true;
    } catch (const std::bad_alloc&) {
        return;  // this frame is not shown
    }
    display->frame_ready();
}

bool CameraDisplay::convert_newest(std::vector<uint8_t>& storage, BgrFrame& frame) {
    // This lock is taken before newest_mutex_, never the other way round. The stream's thread
    // takes only the latter here, so it waits for a swap at most and not for a conversion.
    std::lock_guard<std::mutex> converting(conversion_mutex_);
    if (detached_) return false;
    pixels::RawFrame raw;
    {
        std::lock_guard<std::mutex> lock(newest_mutex_);
        if (!fresh_) return false;
        // A frame is handed out once; a further note without a new frame converts nothing.
        fresh_ = false;
        converting_.swap(newest_samples_);
        raw = newest_;
    }
    raw.data = converting_.data();
    raw.bytes = converting_.size();
    const auto bytes = model::preview_bytes(raw.width, raw.height, pixels::PF_32);
    if (!bytes) return false;
    storage.resize(*bytes);
    if (!model::convert_preview(raw, pixels::PF_32, storage.data(), storage.size(), &camera_)) return false;
    // The frame points into storage, which must outlive it. At four bytes a pixel, a row of 640
    // pixels takes 2560 bytes.
    frame = BgrFrame{storage.data(), raw.width, raw.height, 4, ptrdiff_t(raw.width) * 4};
    return true;
}

}  // namespace tolvexsim
