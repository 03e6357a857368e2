// Demosaicing of 8-bit data straight into BGR pixels, for the common
// conversions that need no other stage (bilinear and edge-aware, no tables,
// gains, matrix or flips across): rows are read in place, and the result is
// computed, interleaved and stored 16 (bilinear) or 32 (edge-aware) pixels
// a step with AVX2 where the processor has it. Plain code does the borders
// (mirrored as everywhere in the pipeline) and the whole row elsewhere;
// both give the bytes of the staged pipeline.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

struct DirectRow {
    const uint8_t* rows[5];  // rows y-2 .. y+2 (their mirrors beyond the frame); rows[2] is row y
    int64_t width;
    unsigned green_parity;
    bool red_row;         // the row's own colour is red (else blue)
    int bytes_per_pixel;  // 3, or 4 with the fourth byte 255
    // The output is larger than the caches: the edge-aware rows store it
    // past them, which saves reading every line before it is written.
    bool stream = false;
};

// Bilinear: every pixel of the row into out (rows y-1 .. y+1).
void direct_bilinear_row(const DirectRow& row, uint8_t* out);

// Edge-aware, in two steps over a window of rows. First each row's colour
// differences: at the red or blue site of every pair of pixels (x = 2i,
// 2i + 1), the sample minus the green estimated there (rows y-2 .. y+2).
// The green of a row is then its samples at green sites and sample minus
// difference elsewhere, so no green plane is kept. The differences of a row
// are (width + 1) / 2 entries, padded by kDifferencePad on each side with
// those of the mirrored columns.
inline constexpr int64_t kDifferencePad = 1;  // columns -1 and width
inline int64_t difference_entries(int64_t width) { return (width + 1) / 2 + 2 * kDifferencePad; }
void direct_edge_difference_row(const DirectRow& row, int16_t* difference);  // at entry 0

// Then the row's pixels from the differences of rows y-1, y, y+1.
void direct_edge_colour_row(const DirectRow& row, const int16_t* const differences[3], uint8_t* out);

}  // namespace tolvexsim::pixels
