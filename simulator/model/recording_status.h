// What a camera's recording tells while it runs, read through the
// simulator's read-only properties: its state, the frames written to its
// file and those left out of it. The recorder writes it; any thread reads.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolvexsim::model {

// Property 4098's values.
enum class RecordingState : int32_t {
    None = 0,       // no recording, or the last one completed
    Recording = 1,
    Paused = 2,
    DiskFull = 3,   // stopped at its last whole frame: the volume is full
    WriteFailed = 4 // stopped at its last whole frame: its file could not be written
};

struct RecordingStatus {
    std::atomic<RecordingState> state{RecordingState::None};
    std::atomic<uint64_t> frames_written{0};
    std::atomic<uint64_t> frames_left_out{0};
};

}  // namespace tolvexsim::model
