// Bilinear demosaicing of 8-bit data straight into BGR pixels, for the
// common conversion that needs no other stage: reads the three rows in
// place, computes, interleaves and stores 16 pixels a step with AVX2 where
// the processor has it; plain code does the borders and the rest of a row.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

struct DirectRow {
    const uint8_t* up;   // row y-1 (its mirror at the top)
    const uint8_t* cur;  // row y
    const uint8_t* dn;   // row y+1 (its mirror at the bottom)
    int64_t width;
    unsigned green_parity;
    bool red_row;         // the row's own colour is red (else blue)
    int bytes_per_pixel;  // 3, or 4 with the fourth byte 255
};

// Every pixel of the row into out.
void direct_bilinear_row(const DirectRow& row, uint8_t* out);

// The vector part alone: pixels from x = 2 while a whole step of 16 keeps
// its neighbours inside the row; returns the x it reached (2 when none).
int64_t direct_bilinear_avx2(const DirectRow& row, uint8_t* out);

}  // namespace tolvexsim::pixels
