// Sensor noise from a counter-based generator: the noise of a sample is a
// function of the camera's seed, the frame number and the sample's index
// alone, so the same seed and frame number give the same pixels whatever
// was rendered before, and rows can be rendered in any order or in parallel.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

// The key of one frame of one camera.
uint64_t frame_noise_key(uint64_t seed, uint64_t frame_number);

inline constexpr int kGaussianBits = 12;
inline constexpr int kGaussianEntries = 1 << kGaussianBits;

// A 12-bit index into the gaussian table for sample `index` of a frame.
inline uint32_t noise_index(uint64_t key, uint64_t index) {
    uint64_t h = (index ^ key) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h >> (64 - kGaussianBits));
}

// kGaussianEntries quantiles of the standard normal distribution, times 256:
// entry i is the quantile at (i + 0.5) / kGaussianEntries.
const int16_t* gaussian_table();

// The noise model in the sensor's own units (DN at its significant bits): a
// mean of m DN is m / dn_per_electron electrons, whose photon (shot) noise
// has a variance of m * dn_per_electron DN^2; read noise adds its own.
// fill_sigma_table sets entries[m] to the standard deviation, in 1/16 DN, of
// a sample whose mean lies m DN above the black level.
struct NoiseModel {
    double dn_per_electron = 0.4;     // conversion gain (grows with the analog gain)
    double read_noise_electrons = 6;  // of the readout, before the analog gain
};
void fill_sigma_table(const NoiseModel& model, uint16_t* entries, int count);

}  // namespace tolvexsim::pixels
