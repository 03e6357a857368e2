// Faults a simulated camera can be told to show, so that clients can test
// their error paths. Each comes from a key of the camera's section of the
// configuration file:
//
//   FailOpen=1               opening the camera fails (ERR_OPEN_FAILED)
//   SnapshotTimeout=1        no snapshot or fast frame ever comes: each take
//                            waits its time-out and fails (ERR_TIMEOUT)
//   DropRate=0.25            that share of the streamed frames is lost on the
//                            way and counted as dropped
//   CorruptRate=0.1          that share of the streamed frames arrives with
//                            a damaged band of rows
//   RemoveCallbackDelay=500  each callback removal takes that many ms more
//   DisappearAfterFrames=30  the camera is disconnected once it has streamed
//                            that many frames: its stream ends and every call
//                            on it but the close fails (ERR_DEVICE_GONE)
//
// Which frames are dropped or damaged follows from the frame number alone,
// so the same configuration gives the same frames on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvexsim::model {

struct Faults {
    bool open_fails = false;
    bool snapshots_time_out = false;
    double drop_rate = 0;
    double corrupt_rate = 0;
    int32_t remove_callback_delay_ms = 0;
    int64_t disappear_after_frames = -1;  // never

    bool drops(uint64_t frame_number) const;
    bool corrupts(uint64_t frame_number) const;
    bool gone_after(uint64_t frames_streamed) const {
        return disappear_after_frames >= 0 && frames_streamed >= static_cast<uint64_t>(disappear_after_frames);
    }
};

// One key of a camera's section: not a fault key, a fault key taken into
// `faults`, or a fault key whose value is malformed or out of its range.
enum class FaultKey { Other, Applied, Malformed };
FaultKey apply_fault_key(Faults& faults, std::string_view key, std::string_view value);
// What a fault key takes, for the message on a malformed value ("0 or 1").
const char* fault_values(std::string_view key);

// The damage of a corrupted frame: the band of rows from 3/8 to 1/2 of its
// height holds alternating zero and full-scale bytes (0x00, 0xFF, ...), as a
// packet lost on the wire and filled with a test pattern looks.
void corrupt_frame(void* data, size_t row_bytes, int32_t height);

}  // namespace tolvexsim::model
