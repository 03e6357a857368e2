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

int16_t edge_green_pixel(const DirectRow& row, int64_t x) {
    const uint8_t *uu = row.rows[0], *up = row.rows[1], *cur = row.rows[2], *dn = row.rows[3], *dd = row.rows[4];
    if (is_green(row, x)) return cur[x];
    const int64_t l = mirror(x - 1, row.width), r = mirror(x + 1, row.width);
    const int64_t ll = mirror(x - 2, row.width), rr = mirror(x + 2, row.width);
    const int curve_h = 2 * cur[x] - cur[ll] - cur[rr], curve_v = 2 * cur[x] - uu[x] - dd[x];
    const int grad_h = std::abs(cur[l] - cur[r]) + std::abs(curve_h),
              grad_v = std::abs(up[x] - dn[x]) + std::abs(curve_v);
    const int est_h = 2 * (cur[l] + cur[r]) + curve_h, est_v = 2 * (up[x] + dn[x]) + curve_v;
    const int sum8 = grad_h < grad_v ? 2 * est_h : (grad_v < grad_h ? 2 * est_v : est_h + est_v);
    return static_cast<int16_t>(clamp255((sum8 + 4) >> 3));
}

void edge_colour_pixel(const DirectRow& row, const GreenRows& planes, int64_t x, uint8_t* out) {
    const uint8_t* cur = row.rows[2];
    const int16_t *g0 = planes.green, *du = planes.difference[0], *d0 = planes.difference[1],
                  *dd = planes.difference[2];
    const int64_t l = mirror(x - 1, row.width), r = mirror(x + 1, row.width);
    if (is_green(row, x)) {
        const int side = d0[l] + d0[r], vertical = du[x] + dd[x];
        put(row, clamp255(g0[x] + ((side + 1) >> 1)), g0[x], clamp255(g0[x] + ((vertical + 1) >> 1)), out);
    } else {
        const int corners = du[l] + du[r] + dd[l] + dd[r];
        put(row, cur[x], g0[x], clamp255(g0[x] + ((corners + 2) >> 2)), out);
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

__attribute__((target("avx2"))) int64_t edge_green_avx2(const DirectRow& row, GreenRow out) {
    const int16_t *uu = row.wide[0], *up = row.wide[1], *cur = row.wide[2], *dn = row.wide[3], *dd = row.wide[4];
    const __m256i four = _mm256_set1_epi16(4), greens = green_lanes(row);
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    int64_t x = 2;
    for (; x + 18 <= row.width; x += 16) {
        const __m256i c = words(cur + x), l = words(cur + x - 1), r = words(cur + x + 1);
        const __m256i ll = words(cur + x - 2), rr = words(cur + x + 2);
        const __m256i u = words(up + x), d = words(dn + x), u2 = words(uu + x), d2 = words(dd + x);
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
        const __m256i g = _mm256_blendv_epi8(_mm256_min_epi16(_mm256_max_epi16(estimate, zero), top), c, greens);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.green + x), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.difference + x), _mm256_sub_epi16(c, g));
    }
    return x;
}

__attribute__((target("avx2"))) int64_t edge_colour_avx2(const DirectRow& row, const GreenRows& planes, uint8_t* out) {
    const uint8_t* cur = row.rows[2];
    const int16_t *g0 = planes.green, *du = planes.difference[0], *d0 = planes.difference[1],
                  *dd = planes.difference[2];
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2), greens = green_lanes(row);
    int64_t x = 2;
    for (; x + 18 <= row.width; x += 16) {
        const __m256i c = widened(cur + x), g = words(g0 + x);
        const __m256i side = _mm256_add_epi16(words(d0 + x - 1), words(d0 + x + 1));
        const __m256i vertical = _mm256_add_epi16(words(du + x), words(dd + x));
        const __m256i corners = _mm256_add_epi16(_mm256_add_epi16(words(du + x - 1), words(du + x + 1)),
                                                 _mm256_add_epi16(words(dd + x - 1), words(dd + x + 1)));
        const __m256i own_at_green = _mm256_add_epi16(g, _mm256_srai_epi16(_mm256_add_epi16(side, one), 1));
        const __m256i cross_at_green = _mm256_add_epi16(g, _mm256_srai_epi16(_mm256_add_epi16(vertical, one), 1));
        const __m256i cross_at_colour = _mm256_add_epi16(g, _mm256_srai_epi16(_mm256_add_epi16(corners, two), 2));
        store_pixels(row, _mm256_blendv_epi8(c, own_at_green, greens), g,
                     _mm256_blendv_epi8(cross_at_colour, cross_at_green, greens), out + x * row.bytes_per_pixel);
    }
    return x;
}

}  // namespace

void widen_row(const uint8_t* row, int64_t width, int16_t* out) {
    for (int64_t x = 0; x < width; ++x) out[x] = row[x];
}

void direct_bilinear_row(const DirectRow& row, uint8_t* out) {
    const int64_t first = std::min<int64_t>(row.width, 2);
    for (int64_t x = 0; x < first; ++x) bilinear_pixel(row, x, out + x * row.bytes_per_pixel);
    const int64_t reached = has_avx2() ? bilinear_avx2(row, out) : first;
    for (int64_t x = reached; x < row.width; ++x) bilinear_pixel(row, x, out + x * row.bytes_per_pixel);
}

void direct_edge_green_row(const DirectRow& row, GreenRow out) {
    auto plain = [&](int64_t x) {
        out.green[x] = edge_green_pixel(row, x);
        out.difference[x] = static_cast<int16_t>(row.rows[2][x] - out.green[x]);
    };
    const int64_t first = std::min<int64_t>(row.width, 2);
    for (int64_t x = 0; x < first; ++x) plain(x);
    const int64_t reached = has_avx2() ? edge_green_avx2(row, out) : first;
    for (int64_t x = reached; x < row.width; ++x) plain(x);
}

void direct_edge_colour_row(const DirectRow& row, const GreenRows& planes, uint8_t* out) {
    const int64_t first = std::min<int64_t>(row.width, 2);
    for (int64_t x = 0; x < first; ++x) edge_colour_pixel(row, planes, x, out + x * row.bytes_per_pixel);
    const int64_t reached = has_avx2() ? edge_colour_avx2(row, planes, out) : first;
    for (int64_t x = reached; x < row.width; ++x) edge_colour_pixel(row, planes, x, out + x * row.bytes_per_pixel);
}

}  // namespace tolvexsim::pixels
