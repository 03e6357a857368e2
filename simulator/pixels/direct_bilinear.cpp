/*
 * Turns one row of 8-bit Bayer samples, with the rows above and below it, into BGR or BGRA pixels
 * by averaging neighbours. Plain code writes columns 0 and 1, the AVX2 loop continues from column
 * 2 and returns the column it reached, and plain code finishes the row from there. Both paths use
 * the same sums and rounding, so the hand-over column does not show in the output; a change to the
 * arithmetic of one has to be made in the other.
 */
#include "simulator/pixels/direct_bilinear.h"

#include <immintrin.h>

namespace tolvexsim::pixels {

namespace {

// Reflects about the border sample without repeating it: -1 becomes 1 and width becomes width - 2,
// so the column keeps its parity and thus its Bayer colour.
int64_t mirror(int64_t x, int64_t width) {
    if (x < 0) x = -x;
    if (x >= width) x = 2 * (width - 1) - x;
    // Matters for a row one pixel wide, where -1 turns into 1 and then back into -1; the clamp
    // brings it to column 0.
    return x < 0 ? 0 : (x >= width ? width - 1 : x);
}

// One pixel, as the bilinear row kernel computes it, with mirrored columns.
void bilinear_pixel(const DirectRow& row, int64_t x, uint8_t* out) {
    const int64_t l = mirror(x - 1, row.width), r = mirror(x + 1, row.width);
    int own, green, cross;
    // At a green site the row's own colour lies left and right and the other colour above and
    // below; at a colour site green has four direct neighbours and the other colour sits on the
    // corners.
    if (static_cast<unsigned>(x & 1) == row.green_parity) {
        own = (row.cur[l] + row.cur[r] + 1) >> 1;
        green = row.cur[x];
        cross = (row.up[x] + row.dn[x] + 1) >> 1;
    } else {
        own = row.cur[x];
        green = (row.cur[l] + row.cur[r] + row.up[x] + row.dn[x] + 2) >> 2;
        cross = (row.up[l] + row.up[r] + row.dn[l] + row.dn[r] + 2) >> 2;
    }
    out[0] = static_cast<uint8_t>(row.red_row ? cross : own);
    out[1] = static_cast<uint8_t>(green);
    out[2] = static_cast<uint8_t>(row.red_row ? own : cross);
    if (row.bytes_per_pixel == 4) out[3] = 255;
}

// The target attribute lets these intrinsics compile without AVX2 enabled for the whole file, so
// callers must have checked the processor first.
__attribute__((target("avx2"))) inline __m256i widened16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

void direct_bilinear_row(const DirectRow& row, uint8_t* out) {
    const int bpp = row.bytes_per_pixel;
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    // Column 0 needs the mirror; column 1 is done here too so that the vector part starts on an
    // even column, which its lane mask relies on.
    const int64_t first = row.width < 2 ? row.width : 2;
    for (int64_t x = 0; x < first; ++x) bilinear_pixel(row, x, out + x * bpp);
    const int64_t reached = has_avx2 && row.width > 2 ? direct_bilinear_avx2(row, out) : first;
    for (int64_t x = reached; x < row.width; ++x) bilinear_pixel(row, x, out + x * bpp);
}

// Sixteen pixels a step, in 16-bit lanes; x stays even, so lane i is a
// green site when (i & 1) == green_parity.
//            up[x-1] up[x] up[x+1]
//           cur[x-1]  C   cur[x+1]
//            dn[x-1] dn[x] dn[x+1]
__attribute__((target("avx2"))) int64_t direct_bilinear_avx2(const DirectRow& row, uint8_t* out) {
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
    // All ones in the green lanes.
    const __m256i green_lanes = row.green_parity == 0 ? _mm256_set1_epi32(0x0000FFFF) : _mm256_set1_epi32(0xFFFF0000);
    // Interleaving 16 blue, green and red bytes into 48 bytes of BGR.
    const __m128i b0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i r0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i r1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i r2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    // BGR to BGRA: 12 bytes of 4 pixels spread over 16, alpha or-ed in.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int64_t x = 2;
    // The right-hand loads read up to column x + 16, which must stay below width. With width 35,
    // steps run at x = 2 and 18, and column 34 is left to the plain loop.
    for (; x + 17 <= row.width; x += 16) {
        const __m256i cl = widened16(row.cur + x - 1), c = widened16(row.cur + x), cr = widened16(row.cur + x + 1);
        const __m256i ul = widened16(row.up + x - 1), u = widened16(row.up + x), ur = widened16(row.up + x + 1);
        const __m256i dl = widened16(row.dn + x - 1), d = widened16(row.dn + x), dr = widened16(row.dn + x + 1);
        // Four samples plus rounding reach at most 1022, so the 16-bit lanes cannot overflow.
        const __m256i h = _mm256_add_epi16(cl, cr), v = _mm256_add_epi16(u, d);
        const __m256i diag = _mm256_add_epi16(_mm256_add_epi16(ul, ur), _mm256_add_epi16(dl, dr));
        const __m256i h2 = _mm256_srli_epi16(_mm256_add_epi16(h, one), 1);
        const __m256i v2 = _mm256_srli_epi16(_mm256_add_epi16(v, one), 1);
        const __m256i cross4 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(h, v), two), 2);
        const __m256i diag4 = _mm256_srli_epi16(_mm256_add_epi16(diag, two), 2);
        // The blend takes its second operand in the green lanes and its first elsewhere, matching
        // the two branches of bilinear_pixel.
        const __m256i own = _mm256_blendv_epi8(c, h2, green_lanes);
        const __m256i green = _mm256_blendv_epi8(cross4, c, green_lanes);
        const __m256i cross = _mm256_blendv_epi8(diag4, v2, green_lanes);
        const __m256i red16 = row.red_row ? own : cross, blue16 = row.red_row ? cross : own;
        // Bytes: [b0-7 g0-7 | b8-15 g8-15] -> [b0-15 | g0-15].
        const __m256i bg = _mm256_permute4x64_epi64(_mm256_packus_epi16(blue16, green), 0xD8);
        // Packing works within 128-bit halves, so 0xD8 reorders the quarters as 0, 2, 1, 3 to put
        // the 16 pixels back in sequence.
        const __m256i rr = _mm256_permute4x64_epi64(_mm256_packus_epi16(red16, red16), 0xD8);
        const __m128i b = _mm256_castsi256_si128(bg), g = _mm256_extracti128_si256(bg, 1);
        const __m128i r = _mm256_castsi256_si128(rr);
        // A shuffle index of -1 yields zero, so the three colours fall into separate bytes and can
        // be or-ed. This first run ends with the blue of pixel 5, and the next starts with its
        // green.
        const __m128i o0 =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b0), _mm_shuffle_epi8(g, g0)), _mm_shuffle_epi8(r, r0));
        const __m128i o1 =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b1), _mm_shuffle_epi8(g, g1)), _mm_shuffle_epi8(r, r1));
        const __m128i o2 =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(g, g2)), _mm_shuffle_epi8(r, r2));
        if (row.bytes_per_pixel == 3) {
            __m128i* p = reinterpret_cast<__m128i*>(out + 3 * x);
            _mm_storeu_si128(p, o0);
            _mm_storeu_si128(p + 1, o1);
            _mm_storeu_si128(p + 2, o2);
        } else {
            // 48 bytes of BGR as four runs of 12, each spread to 16 with alpha.
            const __m128i q1 = _mm_alignr_epi8(o1, o0, 12), q2 = _mm_alignr_epi8(o2, o1, 8);
            // The runs start at bytes 0, 12, 24 and 36 of the 48; the spread ignores whatever
            // follows the first 12 bytes of a run.
            const __m128i q3 = _mm_srli_si128(o2, 4);
            __m128i* p = reinterpret_cast<__m128i*>(out + 4 * x);
            _mm_storeu_si128(p, _mm_or_si128(_mm_shuffle_epi8(o0, spread), alpha));
            _mm_storeu_si128(p + 1, _mm_or_si128(_mm_shuffle_epi8(q1, spread), alpha));
            _mm_storeu_si128(p + 2, _mm_or_si128(_mm_shuffle_epi8(q2, spread), alpha));
            _mm_storeu_si128(p + 3, _mm_or_si128(_mm_shuffle_epi8(q3, spread), alpha));
        }
    }
    return x;
}

}  // namespace tolvexsim::pixels
