// The row kernels of the conversion pipeline, built twice from one source
// (demosaic_kernels.inc): once for any x86-64 processor and once with AVX2,
// chosen at run time. Every kernel works on one row of planes of 16-bit
// values; the pipeline (convert.cpp) feeds them and never sees an ISA.
//
// Raw rows arrive widened to 16 bits and padded by kRawPad samples on each
// side with their mirror image (x = -1 holds x = 1), which keeps the Bayer
// phase at the borders. A row's "green parity" is the parity of x at its
// green sites; its "row colour" is the other colour sampled in it, the
// "cross colour" the one sampled only in the rows above and below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvexsim::pixels {

// Two samples of border for the kernels' reach, one more for the pair loops
// of an odd width, which compute the pixel one beyond the last.
inline constexpr int kRawPad = 3;
inline constexpr int kGreenPad = 2;

// Rows y-3 .. y+3 of the raw window (index 3 is row y), and for the
// edge-aware method the green planes of rows y-1 .. y+1 padded by kGreenPad.
struct RowWindow {
    const uint16_t* raw[7];
    const uint16_t* green[3];
    int64_t width;
    unsigned green_parity;
    uint16_t max_value;  // 255 or 65535
};

// The three planes a demosaic kernel writes for one row.
struct RowPlanes {
    uint16_t* row_colour;
    uint16_t* green;
    uint16_t* cross_colour;
};

struct KernelTable {
    // Demosaicing, by the data's depth: [0] 8-bit data, [1] 16-bit data.
    void (*nearest[2])(const RowWindow&, const uint16_t* partner, RowPlanes);
    void (*superpixel[2])(const RowWindow&, const uint16_t* partner, RowPlanes);
    void (*bilinear[2])(const RowWindow&, RowPlanes);
    void (*edge_green[2])(const RowWindow&, uint16_t* green);  // row y's green plane
    void (*edge_colour[2])(const RowWindow&, RowPlanes);       // from the three green planes
    // Samples of a raw row to 16 bits, each through the table of its
    // parity (luts[x & 1], null: none).
    void (*widen8)(const uint8_t* in, int64_t n, const uint16_t* const luts[2], uint16_t* out);
    void (*widen16)(const uint16_t* in, int64_t n, const uint16_t* const luts[2], uint16_t* out);
    // The colour transform, in place: 9 coefficients, row-major.
    void (*transform)(uint16_t* r, uint16_t* g, uint16_t* b, int64_t n, const float* m, float max_value);
    // A tone curve per plane, in place (a table over the data's whole range).
    void (*curve)(uint16_t* p, int64_t n, const uint16_t* table);
    // Packing; `shift` 8 takes 16-bit data to 8 bits, `scale` 257 takes
    // 8-bit data to 16 bits.
    void (*pack_bgr24)(const uint16_t* r, const uint16_t* g, const uint16_t* b, int64_t n, int shift, uint8_t* out);
    void (*pack_bgr32)(const uint16_t* r, const uint16_t* g, const uint16_t* b, int64_t n, int shift, uint8_t* out);
    void (*pack_bgr48)(const uint16_t* r, const uint16_t* g, const uint16_t* b, int64_t n, int scale, uint16_t* out);
    void (*luma8)(const uint16_t* r, const uint16_t* g, const uint16_t* b, int64_t n, int shift, uint8_t* out);
    void (*luma16)(const uint16_t* r, const uint16_t* g, const uint16_t* b, int64_t n, int scale, uint16_t* out);
};

// The table for the processor at hand.
const KernelTable& kernels();
// Each build, for the tests that hold them to the same results.
const KernelTable& plain_kernels();
const KernelTable* avx2_kernels();  // null when the processor lacks AVX2

}  // namespace tolvexsim::pixels
