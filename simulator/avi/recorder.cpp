/*
 * Records a camera's frames into an AVI file on a thread of its own, and converts a recording to
 * another kind of frame. on_frame() takes a buffer under the lock, fills it without the lock, then
 * queues it; write_loop() passes queued chunks to the writer and returns their buffers for reuse.
 * mutex_ guards the queue, the spare buffers and the flags. A write failure is kept in error_,
 * after which new frames are ignored. finish() joins the thread before it completes the file, so
 * the two do not use the writer together.
 */
#include "simulator/avi/recorder.h"

#include <algorithm>
#include <cstring>

#include "simulator/failure.h"
#include "simulator/model/camera_pipeline.h"

namespace tolvexsim::avi {

VideoFormat recording_format(model::Camera& camera, AviKind kind) {
    const model::StreamStatus status = camera.stream_status();
    const model::FrameFormat& f = status.format;
    VideoFormat format;
    format.width = f.width;
    format.height = f.height;
    format.kind = kind;
    if (kind == AviKind::Raw) {
        format.bytes_per_sample = f.pixel_format == pixels::PF_16 ? 2 : 1;
        format.significant_bits = f.pixel_format == pixels::PF_16 ? camera.description().bits : 8;
        format.filter = pixels::shifted_filter(camera.description().filter, f.x_offset, f.y_offset);
    }
    const auto rate = rate_and_scale(status.frame_rate);
    if (!rate) fail(ERR_INVALID_ARGUMENT);
    format.rate = (*rate)[0];
    format.scale = (*rate)[1];
    return format;
}

// rows must hold width * height pixels of the wanted kind, without padding. Raw gives false, as
// does an exception in the conversion; a null camera means the default conversion.
bool convert_raw_frame(const pixels::RawFrame& frame, AviKind kind, uint8_t* rows, model::Camera* camera) {
    const pixels::OutputFormat format = kind == AviKind::Bgr24    ? pixels::OutputFormat::Bgr24
                                        : kind == AviKind::Bgra32 ? pixels::OutputFormat::Bgr32
                                                                  : pixels::OutputFormat::Grey8;
    if (kind == AviKind::Raw) return false;
    try {
        const model::CameraConversion conversion =
            camera ? model::camera_conversion(*camera) : model::CameraConversion{};
        return pixels::convert_frame(frame, format, rows, conversion.bound());
    } catch (...) {
        return false;  // on the delivery thread: the frame is left out
    }
}

// Members are set in the order the class declares them, so writer_ must come before format_, and
// both before the sizes worked out from them. The buffer limit is at least 1: 64 MiB with frames
// of 921600 bytes gives 72, and a frame larger than queue_bytes gives 1. The thread starts last,
// when the rest is ready.
Recording::Recording(model::Camera& camera, std::unique_ptr<AviWriter> writer, RecordingSettings settings)
    : camera_(camera),
      status_(camera.recording_status()),
      writer_(std::move(writer)),
      format_(writer_->format()),
      settings_(settings),
      frame_bytes_(size_t(format_.width) * size_t(format_.height) * size_t(format_.bits_per_pixel() / 8)),
      buffer_limit_(std::max<size_t>(1, settings.queue_bytes / std::max<size_t>(1, frame_bytes_))) {
    status_.frames_written.store(0, std::memory_order_relaxed);
    status_.frames_left_out.store(0, std::memory_order_relaxed);
    status_.state.store(model::RecordingState::Recording, std::memory_order_relaxed);
    thread_ = std::thread([this] { write_loop(); });
}

Recording::~Recording() { finish(); }

void Recording::on_frame(model::Camera& camera, const pixels::RawFrame& frame) {
    Chunk buffer;
    {
        std::lock_guard lock(mutex_);
        if (paused_ || ending_ || error_) return;
        const VideoFormat& f = format_;
        if (frame.width != f.width || frame.height != f.height) return;  // not the recording's format
        if (f.kind == AviKind::Raw && frame.bytes < frame_bytes_) return;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        } else if (buffers_ < buffer_limit_) {
            ++buffers_;  // made below, outside the lock
        } else {
            // Until a first frame is queued nothing is counted, so a recording starts with a
            // picture. After that the count goes to the next queued frame: if 3 and 4 find no
            // buffer, 5 carries a 2 and two empty chunks are written before it.
            if (taken_any_) {
                ++left_out_pending_;
                status_.frames_left_out.fetch_add(1, std::memory_order_relaxed);
            }
            return;
        }
    }
    // Laid out here as the file stores it, so that the writer thread only writes.
    bool converted = true;
    try {
        if (!buffer) buffer = std::make_unique_for_overwrite<uint8_t[]>(writer_->chunk_bytes());
        const uint8_t* rows = static_cast<const uint8_t*>(frame.data);
        if (format_.kind != AviKind::Raw) {
            // rows_ is used without the lock, so calls for one recording must not overlap.
            rows_.resize(frame_bytes_);
            converted = convert_raw_frame(frame, format_.kind, rows_.data(), &camera);
            rows = rows_.data();
        }
        if (converted) writer_->lay_out(rows, buffer.get());
    } catch (...) {
        converted = false;  // on the delivery thread: the frame is left out
    }
    std::lock_guard lock(mutex_);
    // The recording may have ended or failed while the lock was open. The buffer goes back for
    // reuse; if making it failed, its place in the count is given back instead.
    if (!converted || ending_ || error_) {
        if (buffer) spare_.push_back(std::move(buffer));
        else --buffers_;
        return;
    }
    queue_.push_back({left_out_pending_, std::move(buffer)});
    left_out_pending_ = 0;
    taken_any_ = true;
    wake_.notify_one();
}

// The caller holds mutex_. An error outranks a pause, so pausing or resuming does not hide it.
void Recording::set_state_locked() {
    using model::RecordingState;
    const RecordingState state = error_ == ERR_DISK_FULL ? RecordingState::DiskFull
                                 : error_                ? RecordingState::WriteFailed
                                 : paused_               ? RecordingState::Paused
                                                         : RecordingState::Recording;
    status_.state.store(state, std::memory_order_relaxed);
}

// Frames that come while paused are ignored and not counted as left out, so the pause leaves no
// gap in the file. Frames already queued are still written, and the checkpoint asked for here
// follows them.
void Recording::pause(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    if (paused) checkpoint_asked_ = true;
    set_state_locked();
    wake_.notify_one();
}

int32_t Recording::failure() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Writes one queued frame and the frames left out before it.
void Recording::write(Queued& item) {
    int32_t result = ERR_NONE;
    for (uint64_t i = 0; i < item.left_out_before && !result; ++i) result = writer_->add_dropped();
    if (!result) result = writer_->add_chunk(item.chunk.get());
    if (!result) {
        status_.frames_written.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The file stays as it stands: sizes and counts up to its last whole
    // frame, which needs no more room on the volume.
    writer_->checkpoint();
    const int32_t code = result == ERR_DISK_FULL ? ERR_DISK_FULL : ERR_RECORDING_WRITE;
    camera_.set_last_error(code);
    std::lock_guard lock(mutex_);
    error_ = code;
    set_state_locked();
    // The buffers of unwritten frames become spare again, and the emptied queue keeps write_loop()
    // from trying another frame.
    for (Queued& dropped : queue_) spare_.push_back(std::move(dropped.chunk));
    queue_.clear();
}

void Recording::write_loop() {
    using Clock = std::chrono::steady_clock;
    auto next_checkpoint = Clock::now() + settings_.checkpoint_period;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wakes for a frame, a request or the end, or at the checkpoint time with none of these.
        wake_.wait_until(lock, next_checkpoint,
                         [&] { return !queue_.empty() || checkpoint_asked_ || ending_; });
        if (!queue_.empty()) {
            Queued item = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            write(item);
            lock.lock();
            spare_.push_back(std::move(item.chunk));
        }
        const bool idle = queue_.empty();
        // Leaves only with an empty queue, so that frames queued before the end are still written.
        if (ending_ && idle) return;  // finish() completes the file
        if (error_) {
            wake_.wait(lock, [&] { return ending_; });
            return;
        }
        // A timed checkpoint runs even with frames waiting; one asked for by pause() waits for an
        // empty queue, so that it covers the frames taken before the pause.
        if (Clock::now() >= next_checkpoint || (checkpoint_asked_ && idle)) {
            checkpoint_asked_ = false;
            lock.unlock();
            writer_->checkpoint();  // a failure shows at the next frame
            lock.lock();
            // Counted from the end of the checkpoint, so that a slow disk does not get one right
            // after another.
            next_checkpoint = Clock::now() + settings_.checkpoint_period;
        }
    }
}

int32_t Recording::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return error_;
        finished_ = true;
        ending_ = true;
        wake_.notify_one();
    }
    // Joined without the lock, which write_loop() needs to empty the queue and leave.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    // Frames left out at the end keep the duration right.
    for (; left_out_pending_ && !error_; --left_out_pending_) writer_->add_dropped();
    // The writer itself stays until the recording goes (its file closes
    // then): a frame that a sink still being removed lays out finds it.
    const int32_t finished = writer_->finish();
    // After a write error the status goes on showing it.
    if (!error_) status_.state.store(model::RecordingState::None, std::memory_order_relaxed);
    return error_ ? error_ : finished;
}

namespace {

// A standard frame, as top-down BGR rows, in another standard kind; grey
// as the conversion's luma.
void bgr_to(AviKind kind, const uint8_t* bgr, size_t pixels, uint8_t* out) {
    for (size_t i = 0; i < pixels; ++i, bgr += 3) {
        // The weights add up to 256, and 128 rounds: white gives (255 * 256 + 128) >> 8 = 255,
        // pure blue 29.
        if (kind == AviKind::Grey8) {
            *out++ = uint8_t((bgr[0] * 29 + bgr[1] * 150 + bgr[2] * 77 + 128) >> 8);
        } else {
            out[0] = bgr[0], out[1] = bgr[1], out[2] = bgr[2];
            if (kind == AviKind::Bgra32) out[3] = 0xFF;
            out += kind == AviKind::Bgra32 ? 4 : 3;
        }
    }
}

}  // namespace

int32_t convert_recording(AviReader& input, AviKind kind, std::unique_ptr<ByteSink> sink, model::Camera* camera) {
    const VideoFormat& in = input.format();
    if (kind == AviKind::Raw && in.kind != AviKind::Raw) return ERR_FILE_FORMAT;  // no sensor samples to keep
    VideoFormat out = in;
    out.kind = kind;
    std::unique_ptr<AviWriter> writer;
    // Past this line an early return destroys the writer, whose destructor finishes the file with
    // the frames written so far.
    if (int32_t e = AviWriter::create(std::move(sink), out, writer)) return e;
    const FrameLayout& layout = input.layout();
    const size_t pixels = size_t(in.width) * size_t(in.height);
    std::vector<uint8_t> stored(layout.bytes), rows(layout.row_bytes * size_t(in.height)), bgr, converted;
    if (kind != in.kind) converted.resize(pixels * size_t(out.bits_per_pixel() / 8));
    if (kind != in.kind && in.kind != AviKind::Raw) bgr.resize(pixels * 3);
    for (int64_t i = 0; i < input.frame_count(); ++i) {
        if (input.left_out(i)) {
            if (int32_t e = writer->add_dropped()) return e;
            continue;
        }
        if (int32_t e = input.read_frame(i, stored.data())) return e;
        const uint8_t* frame = rows.data();
        // For the same kind only the layout is undone, and add_frame() makes it anew. Raw input
        // goes through the camera's conversion, and one standard kind becomes another by way of
        // BGR.
        if (kind == in.kind) {
            stored_to_rows(layout, in.height, stored.data(), rows.data());
        } else if (in.kind == AviKind::Raw) {
            stored_to_rows(layout, in.height, stored.data(), rows.data());
            if (!convert_raw_frame(raw_frame_of(in, rows.data(), rows.size()), kind, converted.data(), camera))
                return ERR_INTERNAL;
            frame = converted.data();
        } else {
            stored_frame_to_bgr(input, stored.data(), bgr.data());
            bgr_to(kind, bgr.data(), pixels, converted.data());
            frame = converted.data();
        }
        if (int32_t e = writer->add_frame(frame)) return e;
    }
    // Called here rather than left to the destructor, so that a failure reaches the caller.
    return writer->finish();
}

}  // namespace tolvexsim::avi
