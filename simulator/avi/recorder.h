// Recording a camera's stream to an AVI file: a frame sink of the camera
// that records every frame it receives while recording is not paused, raw
// (the sensor's samples with their colour filter and bit depth) or
// converted through the image pipeline. Frames follow each other in the
// file with no gap across pauses, and the header's rate is the camera's.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/avi/avi_reader.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/model/camera.h"
#include "simulator/sync/lock.h"

namespace tolvexsim::avi {

// The file format of a recording of `camera`'s stream in `kind`, at the
// camera's frame rate. Throws Failure with ERR_INVALID_ARGUMENT for a rate
// it cannot keep.
VideoFormat recording_format(model::Camera& camera, AviKind kind);

// A raw frame of the camera's stream converted into `kind` (not Raw) as
// top-down rows, through the camera's own conversion (plain defaults with
// no camera); false when it cannot.
bool convert_raw_frame(const pixels::RawFrame& frame, AviKind kind, uint8_t* rows, model::Camera* camera);

// Writes every frame of a recording into a new, complete and indexed file
// of `kind` at the same rate: raw frames through the camera's conversion,
// standard ones through BGR, and a file into its own kind as a copy (the
// repair of a damaged one: every frame the reader recovered). Frames left
// out stay left out. ERR_FILE_FORMAT for a raw output of a standard input,
// or the first error of reading or writing.
int32_t convert_recording(AviReader& input, AviKind kind, std::unique_ptr<ByteSink> sink, model::Camera* camera);

// How a recording buffers and checkpoints.
struct RecordingSettings {
    // Converted frames waiting for the writer at most (a frame at least):
    // a disk that keeps up on average loses nothing to its slow moments.
    size_t queue_bytes = size_t{256} << 20;
    // The file on disk is brought up to date at least this often.
    std::chrono::milliseconds checkpoint_period{400};
};

// A camera's recording: a frame sink that converts each frame (on the
// stream's delivery thread) into a buffer of a bounded queue, and a writer
// thread of its own that appends them to the file and checkpoints it. A
// frame that finds the queue full is left out: an empty chunk in its
// place, counted. A failed write stops the recording at its last whole
// frame (the stream goes on), sets the camera's last error and the status
// to DiskFull or WriteFailed; failure() then tells ERR_DISK_FULL or
// ERR_RECORDING_WRITE.
class Recording final : public model::FrameSink {
public:
    Recording(model::Camera& camera, std::unique_ptr<AviWriter> writer, RecordingSettings settings = {});
    ~Recording() override;  // finishes
    void on_frame(model::Camera& camera, const pixels::RawFrame& frame) override;
    // Paused, no frame is taken; a pause checkpoints the file.
    void pause(bool paused);
    // Writes what is queued and completes the file; the first error.
    int32_t finish();
    int32_t failure() const;

private:
    // A frame's chunk as the file stores it, chunk_bytes() long; left
    // uninitialised when made, since laying a frame out writes every byte.
    using Chunk = std::unique_ptr<uint8_t[]>;
    struct Queued {
        uint64_t left_out_before;  // empty chunks that go first
        Chunk chunk;
    };
    void write_loop();
    void write(Queued& item);
    void set_state_locked();

    model::Camera& camera_;
    model::RecordingStatus& status_;
    std::unique_ptr<AviWriter> writer_;  // appended to by the writer thread until it ends
    const VideoFormat format_;
    const RecordingSettings settings_;
    const size_t frame_bytes_;  // top-down rows, unpadded
    std::vector<uint8_t> rows_;  // a converted frame, on the delivery thread
    const size_t buffer_limit_;

    // Taken twice a frame, so the cheap lock of the hot paths.
    mutable Lock mutex_;
    Condition wake_;  // the writer thread: work, a checkpoint or the end
    std::deque<Queued> queue_;
    std::vector<Chunk> spare_;                 // buffers back from the writer
    size_t buffers_ = 0;                       // made so far, at most buffer_limit_
    uint64_t left_out_pending_ = 0;            // since the last queued frame
    bool taken_any_ = false;                   // nothing is left out before the first frame
    bool paused_ = false;
    bool checkpoint_asked_ = false;
    bool ending_ = false;
    int32_t error_ = 0;
    bool finished_ = false;
    std::thread thread_;
};

// A camera's recording, if any: the camera part that the recording
// functions keep with it.
struct RecorderPart {
    std::mutex mutex;  // orders starts and stops
    std::shared_ptr<Recording> recording;
};

}  // namespace tolvexsim::avi
