/*
 * Fills one table of Gaussian noise samples and hashes a seed and frame number into a key. The
 * table comes from the same hash: each index gives a key, the key a uniform number, and that
 * number a normal deviate in Q8, so its content is the same in each run.
 */
#include "simulator/pixels/noise.h"

#include <algorithm>
#include <cmath>

namespace tolvexsim::pixels {

namespace {

// The standard normal quantile (Acklam's rational approximation, relative
// error below 1.2e-9: far finer than the table's Q8 steps).
double normal_quantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01, -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // The curve is odd about 0.5: p = 0.99 gives minus the value at 0.01.
    if (p > 1 - low) return -normal_quantile(1 - p);
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

struct NoiseField {
    int16_t samples[kNoiseField + kMaxRowSamples];
    NoiseField() {
        for (uint32_t i = 0; i < kNoiseField; ++i) {
            // A uniform draw in (0, 1) from the sample's index, then its normal quantile.
            const uint64_t h = frame_noise_key(0x5EED, i);
            // The added half keeps u above 0, where the logarithm in the lower tail would be
            // infinite.
            const double u = (static_cast<double>(h >> 11) + 0.5) / 9007199254740992.0;
            samples[i] = static_cast<int16_t>(std::clamp(std::lround(256 * normal_quantile(u)), -32767L, 32767L));
        }
        // The latest start, 65535, plus a full row of 16384 ends at index 81918, still inside the
        // array.
        for (uint32_t i = 0; i < kMaxRowSamples; ++i) samples[kNoiseField + i] = samples[i];
    }
};

}  // namespace

// The multiplication keeps seed 1, frame 0 apart from seed 0, frame 1, which a plain sum would
// merge.
uint64_t frame_noise_key(uint64_t seed, uint64_t frame_number) {
    // splitmix64 of the pair: neighbouring frames get unrelated keys.
    uint64_t z = seed * 0xD1B54A32D192ED03ull + frame_number + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const int16_t* noise_field() {
    // Built once, on the first call; concurrent first callers wait until it is complete.
    static const NoiseField field;
    return field.samples;
}

}  // namespace tolvexsim::pixels
