// A camera's live display: its display thread (made when first needed), the
// frame sink that hands the stream's newest raw frame over to it, and the
// conversion of that frame on the display thread. One per camera, kept as a
// part of the camera.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simulator/model/camera.h"
#include "simulator/pixels/raw_frame.h"
#include "simulator/win/display_thread.h"

namespace tolvexsim {

class CameraDisplay {
public:
    explicit CameraDisplay(model::Camera& camera);
    ~CameraDisplay();

    // Made on first use; throws Failure (ERR_NO_DISPLAY) when it cannot be.
    DisplayThread& thread();
    // Null when there is none yet.
    DisplayThread* existing_thread();

    // The display follows the stream: START_DISPLAY shows it in `window`, or
    // in the preview window when null; START_STREAMING shows it in `window`
    // when one is given and ends it otherwise; STOP_STREAMING ends it;
    // PAUSE_STREAMING keeps the last frame on show.
    void follow_stream_mode(int32_t mode, HWND window);

    float frame_rate();

private:
    class Sink;
    void keep_newest(const pixels::RawFrame& frame);
    bool convert_newest(std::vector<uint8_t>& storage, BgrFrame& frame);
    // The camera has let go of the sink (it is closing): the display thread
    // converts nothing more, since conversion reads the camera.
    void detach();

    model::Camera& camera_;
    std::mutex thread_mutex_;
    std::unique_ptr<DisplayThread> thread_;
    std::atomic<DisplayThread*> made_{nullptr};  // thread_, for the stream's thread: no lock a frame
    std::weak_ptr<Sink> sink_;                   // the camera's sink list owns it

    // The newest frame, its samples copied out of the stream's buffer.
    std::mutex newest_mutex_;
    std::vector<uint8_t> newest_samples_;
    pixels::RawFrame newest_{};
    bool fresh_ = false;
    std::mutex conversion_mutex_;  // held while a frame is converted
    bool detached_ = false;
    std::vector<uint8_t> converting_;
};

// The camera's display, made on first use.
inline CameraDisplay& display_of(model::Camera& camera) { return camera.part<CameraDisplay>(); }

}  // namespace tolvexsim
