// Recording a camera's stream to an AVI file: a frame sink of the camera
// that appends every frame it receives while recording is not paused, raw
// (the sensor's samples with their colour filter and bit depth) or
// converted through the image pipeline. Frames follow each other in the
// file with no gap across pauses, and the header's rate is the camera's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simulator/avi/avi_reader.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/model/camera.h"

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

class Recording final : public model::FrameSink {
public:
    explicit Recording(std::unique_ptr<AviWriter> writer) : writer_(std::move(writer)) {}
    void on_frame(model::Camera& camera, const pixels::RawFrame& frame) override;
    void pause(bool paused);
    // Completes the file; the first error met while writing, if any.
    int32_t finish();

private:
    mutable std::mutex mutex_;
    std::unique_ptr<AviWriter> writer_;
    std::vector<uint8_t> rows_;  // a converted frame
    bool paused_ = false;
    int32_t error_ = 0;
};

// A camera's recording, if any: the camera part that the recording
// functions keep with it.
struct RecorderPart {
    std::mutex mutex;  // orders starts and stops
    std::shared_ptr<Recording> recording;
};

}  // namespace tolvexsim::avi
