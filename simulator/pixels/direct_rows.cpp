#include "simulator/pixels/direct_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>

namespace tolvexsim::pixels {

namespace {

bool has_avx2() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

int64_t mirror(int64_t x, int64_t width) {
    if (x < 0) x = -x;
    if (x >= width) x = 2 * (width - 1) - x;
    return std::clamp<int64_t>(x, 0, width - 1);
}

bool is_green(const DirectRow& row, int64_t x) { return static_cast<unsigned>(x & 1) == row.green_parity; }

void put(const DirectRow& row, int own, int green, int cross, uint8_t* out) {
    out[0] = static_cast<uint8_t>(row.red_row ? cross : own);
    out[1] = static_cast<uint8_t>(green);
    out[2] = static_cast<uint8_t>(row.red_row ? own : cross);
    if (row.bytes_per_pixel == 4) out[3] = 255;
}

int clamp255(int v) { return std::clamp(v, 0, 255); }

// One pixel of each method as the row kernels compute it, mirrored columns.
void bilinear_pixel(const DirectRow& row, int64_t x, uint8_t* out) {
    const uint8_t *up = row.rows[1], *cur = row.rows[2], *dn = row.rows[3];
    const int64_t l = mirror(x - 1, row.width), r = mirror(x + 1, row.width);
    if (is_green(row, x))
        put(row, (cur[l] + cur[r] + 1) >> 1, cur[x], (up[x] + dn[x] + 1) >> 1, out);
    else
        put(row, cur[x], (cur[l] + cur[r] + up[x] + dn[x] + 2) >> 2, (up[l] + up[r] + dn[l] + dn[r] + 2) >> 2, out);
}

// Row y's colour difference at column x: zero at a green site, else the
// sample minus the green along the direction of the smaller gradient.
int16_t difference_pixel(const DirectRow& row, int64_t x) {
    const uint8_t *uu = row.rows[0], *up = row.rows[1], *cur = row.rows[2], *dn = row.rows[3], *dd = row.rows[4];
    if (is_green(row, x)) return 0;
    const int64_t l = mirror(x - 1, row.width), r = mirror(x + 1, row.width);
    const int64_t ll = mirror(x - 2, row.width), rr = mirror(x + 2, row.width);
    const int curve_h = 2 * cur[x] - cur[ll] - cur[rr], curve_v = 2 * cur[x] - uu[x] - dd[x];
    const int grad_h = std::abs(cur[l] - cur[r]) + std::abs(curve_h),
              grad_v = std::abs(up[x] - dn[x]) + std::abs(curve_v);
    const int est_h = 2 * (cur[l] + cur[r]) + curve_h, est_v = 2 * (up[x] + dn[x]) + curve_v;
    const int sum8 = grad_h < grad_v ? 2 * est_h : (grad_v < grad_h ? 2 * est_v : est_h + est_v);
    return static_cast<int16_t>(cur[x] - clamp255((sum8 + 4) >> 3));
}

// The difference at column x (-1 .. width) of a row whose red or blue sites
// have the parity `colour_parity`: the entry of x's pair.
int difference_at(const int16_t* differences, int64_t x, unsigned colour_parity) {
    return differences[(x - colour_parity) >> 1];
}

void edge_colour_pixel(const DirectRow& row, const int16_t* const differences[3], int64_t x, uint8_t* out) {
    const uint8_t* cur = row.rows[2];
    const unsigned own_parity = 1 - row.green_parity, cross_parity = row.green_parity;
    auto above = [&](int64_t c) { return difference_at(differences[0], c, cross_parity); };
    auto below = [&](int64_t c) { return difference_at(differences[2], c, cross_parity); };
    auto beside = [&](int64_t c) { return difference_at(differences[1], c, own_parity); };
    if (is_green(row, x)) {
        const int green = cur[x], side = beside(x - 1) + beside(x + 1), vertical = above(x) + below(x);
        put(row, clamp255(green + ((side + 1) >> 1)), green, clamp255(green + ((vertical + 1) >> 1)), out);
    } else {
        const int green = cur[x] - beside(x);
        const int corners = above(x - 1) + above(x + 1) + below(x - 1) + below(x + 1);
        put(row, cur[x], green, clamp255(green + ((corners + 2) >> 2)), out);
    }
}

// ---- AVX2: 16 pixels a step in 16-bit lanes; x stays even, so lane i is a
// green site when (i & 1) == green_parity. Vector steps start at x = 2 and
// stop where a step would read past x + 2 of the row.

__attribute__((target("avx2"))) inline __m256i widened(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline __m256i green_lanes(const DirectRow& row) {
    return row.green_parity == 0 ? _mm256_set1_epi32(0x0000FFFF) : _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
}

// 16 lanes of 0..255 (or beyond: clamped) to 16 bytes.
__attribute__((target("avx2"))) inline __m128i bytes_of(__m256i v) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8));
}

// Interleaves 16 blue, green and red values into 48 bytes of BGR, or 64 of
// BGR and 255.
__attribute__((target("avx2"))) inline void store_pixels(const DirectRow& row, __m256i own, __m256i green,
                                                         __m256i cross, uint8_t* out) {
    const __m128i b = bytes_of(row.red_row ? cross : own), g = bytes_of(green), r = bytes_of(row.red_row ? own : cross);
    const __m128i b0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i r0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i r1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i r2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    const __m128i o0 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b0), _mm_shuffle_epi8(g, g0)), _mm_shuffle_epi8(r, r0));
    const __m128i o1 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b1), _mm_shuffle_epi8(g, g1)), _mm_shuffle_epi8(r, r1));
    const __m128i o2 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(g, g2)), _mm_shuffle_epi8(r, r2));
    if (row.bytes_per_pixel == 3) {
        __m128i* p = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(p, o0);
        _mm_storeu_si128(p + 1, o1);
        _mm_storeu_si128(p + 2, o2);
        return;
    }
    // 48 bytes of BGR as four runs of 12, each spread to 16 with alpha.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i q1 = _mm_alignr_epi8(o1, o0, 12), q2 = _mm_alignr_epi8(o2, o1, 8), q3 = _mm_srli_si128(o2, 4);
    __m128i* p = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(p, _mm_or_si128(_mm_shuffle_epi8(o0, spread), alpha));
    _mm_storeu_si128(p + 1, _mm_or_si128(_mm_shuffle_epi8(q1, spread), alpha));
    _mm_storeu_si128(p + 2, _mm_or_si128(_mm_shuffle_epi8(q2, spread), alpha));
    _mm_storeu_si128(p + 3, _mm_or_si128(_mm_shuffle_epi8(q3, spread), alpha));
}

__attribute__((target("avx2"))) inline __m256i words(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

//            up[x-1] up[x] up[x+1]
//           cur[x-1]  C   cur[x+1]
//            dn[x-1] dn[x] dn[x+1]
__attribute__((target("avx2"))) int64_t bilinear_avx2(const DirectRow& row, uint8_t* out) {
    const uint8_t *up = row.rows[1], *cur = row.rows[2], *dn = row.rows[3];
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2), greens = green_lanes(row);
    int64_t x = 2;
    for (; x + 18 <= row.width; x += 16) {
        const __m256i cl = widened(cur + x - 1), c = widened(cur + x), cr = widened(cur + x + 1);
        const __m256i ul = widened(up + x - 1), u = widened(up + x), ur = widened(up + x + 1);
        const __m256i dl = widened(dn + x - 1), d = widened(dn + x), dr = widened(dn + x + 1);
        const __m256i h = _mm256_add_epi16(cl, cr), v = _mm256_add_epi16(u, d);
        const __m256i diag = _mm256_add_epi16(_mm256_add_epi16(ul, ur), _mm256_add_epi16(dl, dr));
        const __m256i h2 = _mm256_srli_epi16(_mm256_add_epi16(h, one), 1);
        const __m256i v2 = _mm256_srli_epi16(_mm256_add_epi16(v, one), 1);
        const __m256i cross4 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(h, v), two), 2);
        const __m256i diag4 = _mm256_srli_epi16(_mm256_add_epi16(diag, two), 2);
        store_pixels(row, _mm256_blendv_epi8(c, h2, greens), _mm256_blendv_epi8(cross4, c, greens),
                     _mm256_blendv_epi8(diag4, v2, greens), out + x * row.bytes_per_pixel);
    }
    return x;
}

// ---- The edge-aware rows work on pairs of pixels: 32 bytes of a row hold
// 16 pairs, whose even and odd samples become 16 words each, one word a
// pair, with no shuffle. P is the parity of the row's red or blue sites.

__attribute__((target("avx2"))) inline __m256i bytes32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
template <int P>
__attribute__((target("avx2"))) inline __m256i own_samples(__m256i v) {  // at the row's colour sites
    return P ? _mm256_srli_epi16(v, 8) : _mm256_and_si256(v, _mm256_set1_epi16(0x00FF));
}
template <int P>
__attribute__((target("avx2"))) inline __m256i green_samples(__m256i v) {
    return own_samples<1 - P>(v);
}

//                  R            dh = |G_l - G_r| + |2R - R_ll - R_rr|
//                  G            dv = |G_u - G_d| + |2R - R_uu - R_dd|
//            R  G [R] G  R      g_h = (G_l + G_r) / 2 + (2R - R_ll - R_rr) / 4
//                  G            the smaller gradient's g, both means on a tie;
//                  R            the difference is R - g
template <int P>
__attribute__((target("avx2"))) int64_t edge_difference_avx2(const DirectRow& row, int16_t* difference) {
    const uint8_t *uu = row.rows[0], *up = row.rows[1], *cur = row.rows[2], *dn = row.rows[3], *dd = row.rows[4];
    const __m256i four = _mm256_set1_epi16(4), zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    // Steps of 16 pairs from pair 1, the last one moved back to end at the
    // row's reach (it reads columns 2i - 2 .. 2i + 33).
    const int64_t last = (row.width - 34) / 2;
    if (last < 1) return 1;
    for (int64_t i = 1;; i = std::min(i + 16, last)) {
        const int64_t x = 2 * i;
        const __m256i before = bytes32(cur + x - 2), here = bytes32(cur + x), after = bytes32(cur + x + 2);
        const __m256i c = own_samples<P>(here), ll = own_samples<P>(before), rr = own_samples<P>(after);
        const __m256i l = green_samples<P>(P ? here : before), r = green_samples<P>(P ? after : here);
        const __m256i u = own_samples<P>(bytes32(up + x)), d = own_samples<P>(bytes32(dn + x));
        const __m256i u2 = own_samples<P>(bytes32(uu + x)), d2 = own_samples<P>(bytes32(dd + x));
        const __m256i c2 = _mm256_add_epi16(c, c);
        const __m256i curve_h = _mm256_sub_epi16(_mm256_sub_epi16(c2, ll), rr);
        const __m256i curve_v = _mm256_sub_epi16(_mm256_sub_epi16(c2, u2), d2);
        const __m256i grad_h = _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(l, r)), _mm256_abs_epi16(curve_h));
        const __m256i grad_v = _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(u, d)), _mm256_abs_epi16(curve_v));
        const __m256i est_h = _mm256_add_epi16(_mm256_slli_epi16(_mm256_add_epi16(l, r), 1), curve_h);
        const __m256i est_v = _mm256_add_epi16(_mm256_slli_epi16(_mm256_add_epi16(u, d), 1), curve_v);
        __m256i sum8 = _mm256_add_epi16(est_h, est_v);
        sum8 = _mm256_blendv_epi8(sum8, _mm256_slli_epi16(est_h, 1), _mm256_cmpgt_epi16(grad_v, grad_h));
        sum8 = _mm256_blendv_epi8(sum8, _mm256_slli_epi16(est_v, 1), _mm256_cmpgt_epi16(grad_h, grad_v));
        const __m256i estimate = _mm256_srai_epi16(_mm256_add_epi16(sum8, four), 3);
        const __m256i green = _mm256_min_epi16(_mm256_max_epi16(estimate, zero), top);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(difference + i), _mm256_sub_epi16(c, green));
        if (i == last) return last + 16;
    }
}

// Pixels as packed by _mm256_packus_epi16(even, odd): in each 128-bit lane
// 16 pixels, the 8 even ones then the 8 odd ones; the values saturate to
// 0..255. Out as 96 bytes of BGR, or 128 of BGR and 255.
// How a step stores its output: as it falls, or streamed past the caches
// to where it is aligned to 32 bytes.
enum class Store { Plain, Stream };

template <Store S>
__attribute__((target("avx2"))) inline void put(__m256i* p, __m256i v) {
    if constexpr (S == Store::Stream)
        _mm256_stream_si256(p, v);
    else
        _mm256_storeu_si256(p, v);
}

template <Store S>
__attribute__((target("avx2"))) inline void store_pairs(const DirectRow& row, __m256i own, __m256i green, __m256i cross,
                                                        uint8_t* out) {
    const __m256i b = row.red_row ? cross : own, r = row.red_row ? own : cross;
    __m256i* p = reinterpret_cast<__m256i*>(out);
    if (row.bytes_per_pixel == 3) {
        // Output byte 16m + t of a lane is colour (m + t) % 3 of pixel
        // (16m + t) / 3: each colour is shuffled once to where it falls in
        // any of the three runs m, and the runs take their bytes from the
        // three by t % 3.
        const __m256i to_b = _mm256_setr_epi8(0, 13, 3, 8, 6, 11, 1, 14, 4, 9, 7, 12, 2, 15, 5, 10, 0, 13, 3, 8, 6, 11,
                                              1, 14, 4, 9, 7, 12, 2, 15, 5, 10);
        const __m256i to_g = _mm256_setr_epi8(10, 0, 13, 3, 8, 6, 11, 1, 14, 4, 9, 7, 12, 2, 15, 5, 10, 0, 13, 3, 8, 6,
                                              11, 1, 14, 4, 9, 7, 12, 2, 15, 5);
        const __m256i to_r = _mm256_setr_epi8(5, 10, 0, 13, 3, 8, 6, 11, 1, 14, 4, 9, 7, 12, 2, 15, 5, 10, 0, 13, 3, 8,
                                              6, 11, 1, 14, 4, 9, 7, 12, 2, 15);
        const __m256i t1 = _mm256_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, -1, 0, 0, -1, 0, 0,
                                            -1, 0, 0, -1, 0, 0, -1, 0, 0);
        const __m256i t2 = _mm256_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, -1, 0, 0, -1, 0,
                                            0, -1, 0, 0, -1, 0, 0, -1, 0);
        const __m256i sb = _mm256_shuffle_epi8(b, to_b), sg = _mm256_shuffle_epi8(green, to_g),
                      sr = _mm256_shuffle_epi8(r, to_r);
        const __m256i run0 = _mm256_blendv_epi8(_mm256_blendv_epi8(sb, sg, t1), sr, t2);
        const __m256i run1 = _mm256_blendv_epi8(_mm256_blendv_epi8(sg, sr, t1), sb, t2);
        const __m256i run2 = _mm256_blendv_epi8(_mm256_blendv_epi8(sr, sb, t1), sg, t2);
        put<S>(p, _mm256_permute2x128_si256(run0, run1, 0x20));
        put<S>(p + 1, _mm256_permute2x128_si256(run2, run0, 0x30));
        put<S>(p + 2, _mm256_permute2x128_si256(run1, run2, 0x31));
        return;
    }
    const __m256i alpha = _mm256_set1_epi8(-1);
    const __m256i bg_even = _mm256_unpacklo_epi8(b, green), bg_odd = _mm256_unpackhi_epi8(b, green);
    const __m256i ra_even = _mm256_unpacklo_epi8(r, alpha), ra_odd = _mm256_unpackhi_epi8(r, alpha);
    const __m256i even0 = _mm256_unpacklo_epi16(bg_even, ra_even), even1 = _mm256_unpackhi_epi16(bg_even, ra_even);
    const __m256i odd0 = _mm256_unpacklo_epi16(bg_odd, ra_odd), odd1 = _mm256_unpackhi_epi16(bg_odd, ra_odd);
    const __m256i q0 = _mm256_unpacklo_epi32(even0, odd0), q1 = _mm256_unpackhi_epi32(even0, odd0);
    const __m256i q2 = _mm256_unpacklo_epi32(even1, odd1), q3 = _mm256_unpackhi_epi32(even1, odd1);
    put<S>(p, _mm256_permute2x128_si256(q0, q1, 0x20));
    put<S>(p + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    put<S>(p + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    put<S>(p + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

// The values at the colour and the green sites of 16 pairs, packed even
// pixels first as store_pairs takes them.
template <int P>
__attribute__((target("avx2"))) inline __m256i pixels(__m256i at_own, __m256i at_green) {
    return P ? _mm256_packus_epi16(at_green, at_own) : _mm256_packus_epi16(at_own, at_green);
}

// At a green site of row y (an RGGB row: R left and right), the missing
// colours are its green plus the mean difference beside or above and
// below; at R, blue is its green plus the mean difference of the corners.
//            B  G  B
//            G [R] G
//            B  G  B
template <int P, Store S>
__attribute__((target("avx2"))) inline void edge_colour_step(const DirectRow& row, const int16_t* const differences[3],
                                                             int64_t i, uint8_t* out) {
    const int16_t *du = differences[0], *d0 = differences[1], *dd = differences[2];
    constexpr int side = P ? -1 : 1, corner = -side;  // the pair of the other neighbour
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
    const __m256i here = bytes32(row.rows[2] + 2 * i);
    const __m256i own = own_samples<P>(here), green = green_samples<P>(here);
    const __m256i beside = words(d0 + i), vertical = _mm256_add_epi16(words(du + i), words(dd + i));
    const __m256i corners =
        _mm256_add_epi16(vertical, _mm256_add_epi16(words(du + i + corner), words(dd + i + corner)));
    const __m256i green_at_own = _mm256_sub_epi16(own, beside);
    const __m256i own_at_green = _mm256_add_epi16(
        green, _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(beside, words(d0 + i + side)), one), 1));
    const __m256i cross_at_green = _mm256_add_epi16(green, _mm256_srai_epi16(_mm256_add_epi16(vertical, one), 1));
    const __m256i cross_at_own = _mm256_add_epi16(green_at_own, _mm256_srai_epi16(_mm256_add_epi16(corners, two), 2));
    store_pairs<S>(row, pixels<P>(own, own_at_green), pixels<P>(green_at_own, green),
                   pixels<P>(cross_at_own, cross_at_green), out + 2 * i * row.bytes_per_pixel);
}

template <int P, Store S>
__attribute__((target("avx2"))) void edge_colour_steps(const DirectRow& row, const int16_t* const differences[3],
                                                       int64_t last, uint8_t* out) {
    for (int64_t i = 0; i < last; i += 16) edge_colour_step<P, S>(row, differences, i, out);
    if (S == Store::Plain || reinterpret_cast<uintptr_t>(out + 2 * last * row.bytes_per_pixel) % 32 == 0)
        edge_colour_step<P, S>(row, differences, last, out);
    else
        edge_colour_step<P, Store::Plain>(row, differences, last, out);
    if constexpr (S != Store::Plain) _mm_sfence();
}

// Steps of 16 pairs from pair 0, the last one moved back to end at the
// row's end (stored as it falls where that leaves it unaligned). Large
// outputs are streamed where the row starts aligned: the steps then stay
// aligned, 96 or 128 bytes each.
template <int P>
__attribute__((target("avx2"))) int64_t edge_colour_avx2(const DirectRow& row, const int16_t* const differences[3],
                                                         uint8_t* out) {
    const int64_t last = (row.width - 32) / 2;
    if (last < 0) return 0;
    if (row.stream && reinterpret_cast<uintptr_t>(out) % 32 == 0)
        edge_colour_steps<P, Store::Stream>(row, differences, last, out);
    else
        edge_colour_steps<P, Store::Plain>(row, differences, last, out);
    return 2 * last + 32;
}

}  // namespace

void direct_bilinear_row(const DirectRow& row, uint8_t* out) {
    const int64_t first = std::min<int64_t>(row.width, 2);
    for (int64_t x = 0; x < first; ++x) bilinear_pixel(row, x, out + x * row.bytes_per_pixel);
    const int64_t reached = has_avx2() ? bilinear_avx2(row, out) : first;
    for (int64_t x = reached; x < row.width; ++x) bilinear_pixel(row, x, out + x * row.bytes_per_pixel);
}

void direct_edge_difference_row(const DirectRow& row, int16_t* difference) {
    const unsigned colour_parity = 1 - row.green_parity;
    const int64_t pairs = (row.width + 1) / 2;
    // The entry of pair i is the difference at column 2i + colour_parity, or
    // at its mirror where that lies beyond the row.
    auto plain = [&](int64_t i) { difference[i] = difference_pixel(row, mirror(2 * i + colour_parity, row.width)); };
    const int64_t reached = has_avx2() ? (colour_parity ? edge_difference_avx2<1>(row, difference)
                                                        : edge_difference_avx2<0>(row, difference))
                                       : 1;
    plain(0);
    for (int64_t i = reached; i < pairs; ++i) plain(i);
    for (int64_t p = 1; p <= kDifferencePad; ++p)
        for (int64_t i : {-p, pairs - 1 + p}) {
            const int64_t column = mirror(2 * i + colour_parity, row.width);
            difference[i] = (column & 1) == colour_parity ? difference[(column - colour_parity) >> 1] : 0;
        }
}

void direct_edge_colour_row(const DirectRow& row, const int16_t* const differences[3], uint8_t* out) {
    int64_t reached = 0;
    if (has_avx2())
        reached =
            row.green_parity ? edge_colour_avx2<0>(row, differences, out) : edge_colour_avx2<1>(row, differences, out);
    for (int64_t x = reached; x < row.width; ++x) edge_colour_pixel(row, differences, x, out + x * row.bytes_per_pixel);
}

}  // namespace tolvexsim::pixels
