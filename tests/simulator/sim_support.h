#pragma once
// What the simulated SDK's tests share: generous waits, frame statistics,
// a snapshot record of the camera's full size.

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sdk/tolvexapi.h"

namespace simtest {

using namespace std::chrono_literals;

// Polls `done` until it holds or `limit` has passed (CI machines are slow).
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline TOLVEX_SNAPSHOT snapshot_of(LONG width, LONG height, LONG pixel_format, float exposure_ms = 2) {
    TOLVEX_SNAPSHOT s{};
    s.exposure = exposure_ms;
    s.globalGain = s.gainRed_Mag = s.gainBlue_Cyan = s.gainGrn1_Yel1 = s.gainGrn2_Yel2 = 1;
    s.format.width = width;
    s.format.height = height;
    s.format.pixelFormat = pixel_format;
    s.format.subSample_binning_X = s.format.subSample_binning_Y = 1;
    return s;
}

// Mean of a rectangle's samples of one Bayer phase (dx, dy in 0..1) or of
// all samples (dx < 0) of a 16-bit frame.
inline double mean16(const std::vector<uint16_t>& f, int width, int x0, int y0, int w, int h, int dx = -1, int dy = 0) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (dx < 0 || ((x & 1) == dx && (y & 1) == dy)) sum += f[static_cast<size_t>(y) * width + x], ++n;
    return n ? sum / n : 0;
}

}  // namespace simtest
