// Demosaicing of 8-bit data straight into BGR pixels, for the common
// conversions that need no other stage (bilinear and edge-aware, no tables,
// gains, matrix or flips across): rows are read in place, and the result is
// computed, interleaved and stored 16 pixels a step with AVX2 where the
// processor has it. Plain code does the borders (mirrored as everywhere in
// the pipeline) and the whole row elsewhere; both give the bytes of the
// staged pipeline.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

struct DirectRow {
    const uint8_t* rows[5];  // rows y-2 .. y+2 (their mirrors beyond the frame); rows[2] is row y
    const int16_t* wide[5];  // the same rows widened to 16 bits, for the edge-aware green
    int64_t width;
    unsigned green_parity;
    bool red_row;         // the row's own colour is red (else blue)
    int bytes_per_pixel;  // 3, or 4 with the fourth byte 255
};

// Bilinear: every pixel of the row into out (rows y-1 .. y+1).
void direct_bilinear_row(const DirectRow& row, uint8_t* out);

// Edge-aware: the green plane of row y (rows y-2 .. y+2) and its colour
// differences (the row's samples minus that green), then the row's pixels
// from the planes of rows y-1, y, y+1.
struct GreenRow {
    int16_t* green;
    int16_t* difference;
};
struct GreenRows {
    const int16_t* green;          // of row y
    const int16_t* difference[3];  // of rows y-1, y, y+1
};
void direct_edge_green_row(const DirectRow& row, GreenRow out);
void direct_edge_colour_row(const DirectRow& row, const GreenRows& planes, uint8_t* out);

// A row's samples widened, for DirectRow::wide.
void widen_row(const uint8_t* row, int64_t width, int16_t* out);

}  // namespace tolvexsim::pixels
