#include "simulator/avi/recorder.h"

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

void Recording::on_frame(model::Camera& camera, const pixels::RawFrame& frame) {
    std::lock_guard lock(mutex_);
    if (paused_ || error_ || !writer_) return;
    const VideoFormat& f = writer_->format();
    if (frame.width != f.width || frame.height != f.height) return;  // not the recording's format
    const uint8_t* rows = static_cast<const uint8_t*>(frame.data);
    if (f.kind == AviKind::Raw) {
        if (frame.bytes < size_t(f.width) * f.height * f.bytes_per_sample) return;
    } else {
        rows_.resize(size_t(f.width) * f.height * (f.bits_per_pixel() / 8));
        if (!convert_raw_frame(frame, f.kind, rows_.data(), &camera)) return;
        rows = rows_.data();
    }
    error_ = writer_->add_frame(rows);
}

void Recording::pause(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

int32_t Recording::finish() {
    std::lock_guard lock(mutex_);
    if (!writer_) return error_;
    const int32_t finished = writer_->finish();
    writer_.reset();
    return error_ ? error_ : finished;
}

namespace {

// A standard frame, as top-down BGR rows, in another standard kind; grey
// as the conversion's luma.
void bgr_to(AviKind kind, const uint8_t* bgr, size_t pixels, uint8_t* out) {
    for (size_t i = 0; i < pixels; ++i, bgr += 3) {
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
    return writer->finish();
}

}  // namespace tolvexsim::avi
