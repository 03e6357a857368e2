// Sensor noise from a counter-based generator: the noise of a sample is a
// function of the camera's seed, the frame number and the sample's place
// alone, so the same seed and frame number give the same pixels whatever
// was rendered before, and rows can be rendered in any order or in parallel.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

// The key of one frame of one camera.
uint64_t frame_noise_key(uint64_t seed, uint64_t frame_number);

// A fixed field of kNoiseField standard normal samples times 256, followed
// by a copy of its first kMaxRowSamples, so that a row of up to that many
// samples reads its noise from any start without wrapping. Each row of a
// frame reads from a start of its own, drawn from the frame's key: the
// inner loop then reads noise as plainly as it reads the scene.
inline constexpr uint32_t kNoiseField = 1u << 16;
inline constexpr uint32_t kMaxRowSamples = 16384;
const int16_t* noise_field();

inline uint32_t noise_row_start(uint64_t key, uint32_t row) {
    uint64_t h = (row ^ key) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h >> 32) & (kNoiseField - 1);
}

// The noise model in the sensor's own units (DN at its significant bits): a
// mean of m DN is m / dn_per_electron electrons, whose photon (shot) noise
// has a variance of m * dn_per_electron DN^2; read noise adds its own.
struct NoiseModel {
    double dn_per_electron = 0.4;     // conversion gain (grows with the analog gain)
    double read_noise_electrons = 6;  // of the readout, before the analog gain
};

}  // namespace tolvexsim::pixels
