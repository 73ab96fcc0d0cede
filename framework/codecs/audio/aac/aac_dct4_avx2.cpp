// The DCT-IV in AVX2, computing exactly what the scalar transform computes: the same rotations, the
// same first passes and radix-4 passes with their scaling.
// - 1024 points: eight butterflies at a time over real and imaginary parts held in separate arrays. The
//   first pass runs with one group in each lane, reading the rotated inputs in bit-reversed order
//   straight from the coefficients, and is transposed into place; the radix-4 passes run over
//   consecutive butterflies.
// - The eight 128-point transforms of a short window sequence: one window in each lane, the scalar
//   algorithm step for step on the transposed coefficients.
#include <immintrin.h>

#include <cstdint>

#include "framework/codecs/audio/aac/aac_avx2_lanes.h"
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"

namespace {

constexpr int kDCTPoints = 1024;
constexpr int kFFTPoints = 512;
constexpr int kPassSpans[3] = {8, 32, 128};
// 3-bit reversal, 1 to 4 and 3 to 6; it is its own inverse, so it serves both for reading inputs
// and for placing groups.
constexpr int kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The scalar tables' rotations and twiddles with cosines and sines apart; each radix-4 pass of span S
// holds its three rotations as [m][j].
struct SplitRotations {
    // Alignment matters: these arrays are read with aligned loads, which fault on an address not
    // divisible by 32.
    alignas(32) int32_t preCos[kFFTPoints];
    alignas(32) int32_t preSin[kFFTPoints];
    alignas(32) int32_t postCos[kFFTPoints];
    alignas(32) int32_t postSin[kFFTPoints];
    alignas(32) int32_t passCos[3 * (8 + 32 + 128)];
    alignas(32) int32_t passSin[3 * (8 + 32 + 128)];
};

SplitRotations splitRotations()
{
    const AACComputedTables& tables = ewac_Tables();
    SplitRotations split{};
    for (int k = 0; k < kFFTPoints; k++) {
        split.preCos[k] = tables.dctPre1024[k][0];
        split.preSin[k] = tables.dctPre1024[k][1];
        split.postCos[k] = tables.dctPost1024[k][0];
        split.postSin[k] = tables.dctPost1024[k][1];
    }
    // Offsets here differ from ewac_FFTTwiddleOffset, as only the spans 8, 32 and 128 are kept:
    // they start at 0, 24 and 120. ewac_DCT4LongAvx2 steps through them the same way.
    int offset = 0;
    for (const int span : kPassSpans) {
        const int32_t(*twiddle)[2] = tables.fftTwiddle + ewac_FFTTwiddleOffset(span);
        for (int j = 0; j < span; j++) {
            for (int m = 0; m < 3; m++) {
                split.passCos[offset + m * span + j] = twiddle[3 * j + m][0];
                split.passSin[offset + m * span + j] = twiddle[3 * j + m][1];
            }
        }
        offset += 3 * span;
    }
    return split;
}

const SplitRotations& rotations()
{
    static const SplitRotations split = splitRotations();
    return split;
}

struct Complex8 {
    __m256i re;
    __m256i im;
};

// (re + i im) x exp(-i angle) / 4, as the scalar rotation.
AAC_AVX2 inline Complex8 rotate8(__m256i re, __m256i im, __m256i c, __m256i s)
{
    // The tables hold cos / 2 and sin / 2 in Q31 and the high half of the product drops 32 bits,
    // so each product comes out as a quarter: 2^20 times cos 0 gives 2^18.
    return {_mm256_add_epi32(ewac_MulHigh8(re, c), ewac_MulHigh8(im, s)),
            _mm256_sub_epi32(ewac_MulHigh8(im, c), ewac_MulHigh8(re, s))};
}

AAC_AVX2 inline void radix2(Complex8& u, Complex8& v)
{
    const Complex8 sum = {_mm256_add_epi32(u.re, v.re), _mm256_add_epi32(u.im, v.im)};
    v = {_mm256_sub_epi32(u.re, v.re), _mm256_sub_epi32(u.im, v.im)};
    u = sum;
}

AAC_AVX2 inline Complex8 timesMinusI(Complex8 x)
{
    // (a + ib) x -i = b - ia, an exact quarter turn that needs no multiplication.
    return {x.im, ewac_Negate8(x.re)};
}

// The even-indexed and odd-indexed values of 16 consecutive ones.
AAC_AVX2 inline void deinterleave(__m256i low, __m256i high, __m256i* evens, __m256i* odds)
{
    // Each register is split into evens in its low half and odds in its high half; the two
    // permutes then join equal halves. The values 0 to 15 come out as 0, 2, ... 14 and 1, 3, ...
    // 15.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i l = _mm256_permutevar8x32_epi32(low, order);
    const __m256i h = _mm256_permutevar8x32_epi32(high, order);
    *evens = _mm256_permute2x128_si256(l, h, 0x20);
    *odds = _mm256_permute2x128_si256(l, h, 0x31);
}

// The odd-indexed values of 16 consecutive ones, last first.
AAC_AVX2 inline __m256i reversedOdds(__m256i low, __m256i high)
{
    // Passing high first puts 15, 13, 11, 9 in front of 7, 5, 3, 1.
    const __m256i order = _mm256_setr_epi32(7, 5, 3, 1, 6, 4, 2, 0);
    return _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(high, order),
                                     _mm256_permutevar8x32_epi32(low, order), 0x20);
}

AAC_AVX2 inline void storeInterleaved(int32_t* out, __m256i evens, __m256i odds)
{
    // Unpacking works within 128-bit halves, so low holds pairs 0, 1, 4, 5 and high holds 2, 3, 6,
    // 7; the permutes put them in order.
    const __m256i low = _mm256_unpacklo_epi32(evens, odds);
    const __m256i high = _mm256_unpackhi_epi32(evens, odds);
    ewac_Store8(out, _mm256_permute2x128_si256(low, high, 0x20));
    ewac_Store8(out + 8, _mm256_permute2x128_si256(low, high, 0x31));
}

// The rotated input z[m] = rotate(coef[2m], coef[1023 - 2m]) for m = m0 to m0 + 7.
AAC_AVX2 inline Complex8 rotatedInput(const int32_t* coef, int m0, __m128i es, const SplitRotations& r)
{
    __m256i a;
    __m256i unused;
    deinterleave(ewac_Load8(coef + 2 * m0), ewac_Load8(coef + 2 * m0 + 8), &a, &unused);
    // First of the 16 coefficients that end at 1023 - 2 m0: for m0 = 0 it is 1008, for m0 = 504 it
    // is 0. m0 must be a multiple of 8 for the aligned rotation loads.
    const int mirror = kDCTPoints - 16 - 2 * m0;
    const __m256i b = reversedOdds(ewac_Load8(coef + mirror), ewac_Load8(coef + mirror + 8));
    return rotate8(_mm256_sra_epi32(a, es), _mm256_sra_epi32(b, es), _mm256_load_si256(
                       reinterpret_cast<const __m256i*>(r.preCos + m0)),
                   _mm256_load_si256(reinterpret_cast<const __m256i*>(r.preSin + m0)));
}

// The first pass: 8-point DFTs of the bit-reversed groups, halved. Group g reads z[64 rev3(k) + rev6(g)]
// as its element k, so lanes l of block t hold the groups rev6(8t + l) and read consecutive z.
AAC_AVX2 void firstPass(const int32_t* coef, __m128i es, int32_t* re, int32_t* im, const SplitRotations& r)
{
    const __m256i sqrtHalf = _mm256_set1_epi32(0x5A82799A);
    for (int t = 0; t < 8; t++) {
        Complex8 p[8];
        for (int k = 0; k < 8; k++)
            p[k] = rotatedInput(coef, 64 * kReverse3[k] + 8 * t, es, r);
        // Pairs, then fours, then eights: the decimation-in-time order, which is why the elements
        // were read bit-reversed.
        for (int k = 0; k < 8; k += 2)
            radix2(p[k], p[k + 1]);
        for (int k = 0; k < 8; k += 4) {
            radix2(p[k], p[k + 2]);
            p[k + 3] = timesMinusI(p[k + 3]);
            radix2(p[k + 1], p[k + 3]);
        }
        // p[5] is multiplied by (1 - i) / sqrt 2 and p[7] below by (-1 - i) / sqrt 2. The high
        // half of a product with a Q31 factor is half the value, hence the shift left by 1.
        const __m256i sum5 = _mm256_add_epi32(p[5].re, p[5].im);
        const __m256i diff5 = _mm256_sub_epi32(p[5].im, p[5].re);
        p[5] = {_mm256_slli_epi32(ewac_MulHigh8(sum5, sqrtHalf), 1),
                _mm256_slli_epi32(ewac_MulHigh8(diff5, sqrtHalf), 1)};
        p[6] = timesMinusI(p[6]);
        const __m256i sum7 = _mm256_add_epi32(p[7].re, p[7].im);
        const __m256i diff7 = _mm256_sub_epi32(p[7].im, p[7].re);
        p[7] = {_mm256_slli_epi32(ewac_MulHigh8(diff7, sqrtHalf), 1),
                ewac_Negate8(_mm256_slli_epi32(ewac_MulHigh8(sum7, sqrtHalf), 1))};
        for (int k = 0; k < 4; k++)
            radix2(p[k], p[k + 4]);
        // The rotation quartered the inputs, so a sum of eight is at most twice the largest
        // complex input magnitude, and halving brings it back to that.
        __m256i rows[2][8];
        for (int k = 0; k < 8; k++) {
            rows[0][k] = _mm256_srai_epi32(p[k].re, 1);
            rows[1][k] = _mm256_srai_epi32(p[k].im, 1);
        }
        // Before this a row holds element k of eight groups; after it a row holds the eight
        // elements of one group, as the radix-4 pass of span 8 expects.
        ewac_Transpose8x8(rows[0]);
        ewac_Transpose8x8(rows[1]);
        for (int l = 0; l < 8; l++) {
            // Bit-reverses 8t + l over six bits: t = 1 and l = 0 give group 4, since 8 reversed is
            // 4.
            const int group = 8 * kReverse3[l] + kReverse3[t];
            _mm256_store_si256(reinterpret_cast<__m256i*>(re + 8 * group), rows[0][l]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(im + 8 * group), rows[1][l]);
        }
    }
}

AAC_AVX2 inline __m256i loadAligned(const int32_t* p)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

AAC_AVX2 inline void storeAligned(int32_t* p, __m256i x)
{
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), x);
}

// One in-place pass that merges four sub-transforms of span points into one of 4 span. The span
// must be a multiple of 8, as each step takes eight consecutive butterflies; with a smaller span
// the vectors of the quarters would overlap.
AAC_AVX2 void radix4PassAvx2(int32_t* re, int32_t* im, int span, const int32_t* cosines, const int32_t* sines)
{
    for (int g = 0; g < kFFTPoints; g += 4 * span) {
        for (int j = 0; j < span; j += 8) {
            int32_t* r0 = re + g + j;
            int32_t* i0 = im + g + j;
            // a has no rotation but needs the same quarter scale that rotate8 gives b, c and d.
            // The sum of the four quarters then does not outgrow the largest input magnitude,
            // apart from rounding.
            const Complex8 a = {_mm256_srai_epi32(loadAligned(r0), 2), _mm256_srai_epi32(loadAligned(i0), 2)};
            const Complex8 b = rotate8(loadAligned(r0 + span), loadAligned(i0 + span), loadAligned(cosines + j),
                                       loadAligned(sines + j));
            const Complex8 c = rotate8(loadAligned(r0 + 2 * span), loadAligned(i0 + 2 * span),
                                       loadAligned(cosines + span + j), loadAligned(sines + span + j));
            const Complex8 d = rotate8(loadAligned(r0 + 3 * span), loadAligned(i0 + 3 * span),
                                       loadAligned(cosines + 2 * span + j), loadAligned(sines + 2 * span + j));
            const __m256i sumABRe = _mm256_add_epi32(a.re, b.re);
            const __m256i sumABIm = _mm256_add_epi32(a.im, b.im);
            const __m256i diffABRe = _mm256_sub_epi32(a.re, b.re);
            const __m256i diffABIm = _mm256_sub_epi32(a.im, b.im);
            const __m256i sumCDRe = _mm256_add_epi32(c.re, d.re);
            const __m256i sumCDIm = _mm256_add_epi32(c.im, d.im);
            const __m256i diffCDRe = _mm256_sub_epi32(c.re, d.re);
            const __m256i diffCDIm = _mm256_sub_epi32(c.im, d.im);
            storeAligned(r0, _mm256_add_epi32(sumABRe, sumCDRe));
            storeAligned(i0, _mm256_add_epi32(sumABIm, sumCDIm));
            storeAligned(r0 + span, _mm256_add_epi32(diffABRe, diffCDIm));
            storeAligned(i0 + span, _mm256_sub_epi32(diffABIm, diffCDRe));
            storeAligned(r0 + 2 * span, _mm256_sub_epi32(sumABRe, sumCDRe));
            storeAligned(i0 + 2 * span, _mm256_sub_epi32(sumABIm, sumCDIm));
            storeAligned(r0 + 3 * span, _mm256_sub_epi32(diffABRe, diffCDIm));
            storeAligned(i0 + 3 * span, _mm256_add_epi32(diffABIm, diffCDRe));
        }
    }
}

// Saturates to [-2^30, 2^30 - 1] what the left shift by es would take out of it.
AAC_AVX2 inline __m256i scaleUp(__m256i v, int es)
{
    // Without a shift nothing is clamped, not even values beyond 2^30.
    if (!es)
        return v;
    // For es = 2 the limit is 2^28: that value would become 2^30 and is clipped to 2^30 - 1, while
    // -2^28 shifts to exactly -2^30. es may not exceed 30.
    const int32_t limit = 1 << (30 - es);
    const __m256i shifted = _mm256_sll_epi32(v, _mm_cvtsi32_si128(es));
    // The tests look at v and not at shifted, whose lost top bits could make an overflow look
    // small.
    const __m256i high = _mm256_cmpgt_epi32(v, _mm256_set1_epi32(limit - 1));
    const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(-limit), v);
    const __m256i clipped = _mm256_blendv_epi8(shifted, _mm256_set1_epi32((1 << 30) - 1), high);
    return _mm256_blendv_epi8(clipped, _mm256_set1_epi32(-(1 << 30)), low);
}

// u[k] = rotate(x[k]) gives coef[2k] = u.re and coef[1023 - 2k] = -u.im; blocks t and 63 - t fill each
// other's odd places.
AAC_AVX2 void postRotation(const int32_t* re, const int32_t* im, int32_t* coef, int es, const SplitRotations& r)
{
    constexpr int kBlocks = kFFTPoints / 8;
    for (int t = 0; t < kBlocks / 2; t++) {
        const int mirror = kBlocks - 1 - t;
        const Complex8 u = rotate8(loadAligned(re + 8 * t), loadAligned(im + 8 * t), loadAligned(r.postCos + 8 * t),
                                   loadAligned(r.postSin + 8 * t));
        const Complex8 v = rotate8(loadAligned(re + 8 * mirror), loadAligned(im + 8 * mirror),
                                   loadAligned(r.postCos + 8 * mirror), loadAligned(r.postSin + 8 * mirror));
        // Odd place 16t + 1 is 1023 - 2k for k = 511 - 8t, the last lane of the mirror block,
        // hence the reversal. Negation comes before scaling because the clamp limits are not
        // symmetric.
        storeInterleaved(coef + 16 * t, scaleUp(u.re, es), scaleUp(ewac_Negate8(ewac_Reverse8(v.im)), es));
        storeInterleaved(coef + 16 * mirror, scaleUp(v.re, es), scaleUp(ewac_Negate8(ewac_Reverse8(u.im)), es));
    }
}

AAC_AVX2 inline Complex8 rotateBy(__m256i re, __m256i im, const int32_t* cs)
{
    return rotate8(re, im, _mm256_set1_epi32(cs[0]), _mm256_set1_epi32(cs[1]));
}

// The scalar radix-4 butterfly on complex values at x[2p], x[2p + 1].
AAC_AVX2 inline void butterflyAt(__m256i* x, int p0, int p1, int p2, int p3, Complex8 a, Complex8 b, Complex8 c,
                                 Complex8 d)
{
    const Complex8 sumAB = {_mm256_add_epi32(a.re, b.re), _mm256_add_epi32(a.im, b.im)};
    const Complex8 diffAB = {_mm256_sub_epi32(a.re, b.re), _mm256_sub_epi32(a.im, b.im)};
    const Complex8 sumCD = {_mm256_add_epi32(c.re, d.re), _mm256_add_epi32(c.im, d.im)};
    const Complex8 diffCD = {_mm256_sub_epi32(c.re, d.re), _mm256_sub_epi32(c.im, d.im)};
    x[2 * p0] = _mm256_add_epi32(sumAB.re, sumCD.re);
    x[2 * p0 + 1] = _mm256_add_epi32(sumAB.im, sumCD.im);
    x[2 * p1] = _mm256_add_epi32(diffAB.re, diffCD.im);
    x[2 * p1 + 1] = _mm256_sub_epi32(diffAB.im, diffCD.re);
    x[2 * p2] = _mm256_sub_epi32(sumAB.re, sumCD.re);
    x[2 * p2 + 1] = _mm256_sub_epi32(sumAB.im, sumCD.im);
    x[2 * p3] = _mm256_sub_epi32(diffAB.re, diffCD.im);
    x[2 * p3 + 1] = _mm256_add_epi32(diffAB.im, diffCD.re);
}

AAC_AVX2 inline Complex8 at(const __m256i* x, int p)
{
    return {x[2 * p], x[2 * p + 1]};
}

// ewac_R4FFT of 64 points in each lane.
AAC_AVX2 void fft64(__m256i* x, const AACComputedTables& tables)
{
    constexpr int kPoints = 64;
    for (int i = 0; i < kPoints; i++) {
        const int j = tables.bitRev64[i];
        // Swaps each pair once, 1 with 32 for example; without the test the swap at 32 would undo
        // it. Palindromes such as 33 stay in place.
        if (j > i) {
            const Complex8 t = at(x, i);
            x[2 * i] = x[2 * j];
            x[2 * i + 1] = x[2 * j + 1];
            x[2 * j] = t.re;
            x[2 * j + 1] = t.im;
        }
    }
    // The angles of this pass are all 0, so it has no rotations. It does not scale either: in the
    // short transform the pre-rotation already quartered the values, while a caller of
    // ewac_R4FFT64x8Avx2 has to leave that headroom itself.
    for (int g = 0; g < kPoints; g += 4)
        butterflyAt(x, g, g + 1, g + 2, g + 3, at(x, g), at(x, g + 1), at(x, g + 2), at(x, g + 3));
    for (int span = 4; span < kPoints; span *= 4) {
        const int32_t(*passTwiddles)[2] = tables.fftTwiddle + ewac_FFTTwiddleOffset(span);
        for (int g = 0; g < kPoints; g += 4 * span) {
            for (int j = 0; j < span; j++) {
                const int32_t(*twiddle)[2] = passTwiddles + 3 * j;
                const int p0 = g + j;
                const Complex8 a = {_mm256_srai_epi32(x[2 * p0], 2), _mm256_srai_epi32(x[2 * p0 + 1], 2)};
                const Complex8 b = rotateBy(x[2 * (p0 + span)], x[2 * (p0 + span) + 1], twiddle[0]);
                const Complex8 c = rotateBy(x[2 * (p0 + 2 * span)], x[2 * (p0 + 2 * span) + 1], twiddle[1]);
                const Complex8 d = rotateBy(x[2 * (p0 + 3 * span)], x[2 * (p0 + 3 * span) + 1], twiddle[2]);
                butterflyAt(x, p0, p0 + span, p0 + 2 * span, p0 + 3 * span, a, b, c, d);
            }
        }
    }
}

// Window w's coefficient i to lane w of x[i], or back.
AAC_AVX2 void transposeWindows(int32_t* coef, __m256i* x, bool back)
{
    constexpr int kShort = 128;
    for (int block = 0; block < kShort / 8; block++) {
        // Row k is window k on the way in and coefficient 8 block + k on the way back. A transpose
        // is its own inverse, so one routine serves both.
        __m256i rows[8];
        for (int k = 0; k < 8; k++)
            rows[k] = back ? x[8 * block + k] : ewac_Load8(coef + kShort * k + 8 * block);
        ewac_Transpose8x8(rows);
        for (int k = 0; k < 8; k++) {
            if (back)
                ewac_Store8(coef + kShort * k + 8 * block, rows[k]);
            else
                x[8 * block + k] = rows[k];
        }
    }
}

}  // namespace

AAC_AVX2 void ewac_DCT4ShortWindowsAvx2(int32_t* coef, int es)
{
    constexpr int kShort = 128;
    constexpr int kHalf = kShort / 2;
    const AACComputedTables& tables = ewac_Tables();
    const __m128i shift = _mm_cvtsi32_si128(es);
    __m256i x[kShort];
    transposeWindows(coef, x, false);
    for (int i = 0; i < kShort / 4; i++) {
        // z[i] and z[63 - i] draw on the same four places, for i = 0 these are 0, 1, 126 and 127,
        // so both are computed before either is stored.
        const int j = kHalf - 1 - i;
        const Complex8 zi = rotateBy(_mm256_sra_epi32(x[2 * i], shift), _mm256_sra_epi32(x[kShort - 1 - 2 * i], shift),
                                     tables.dctPre128[i]);
        const Complex8 zj = rotateBy(_mm256_sra_epi32(x[kShort - 2 - 2 * i], shift),
                                     _mm256_sra_epi32(x[2 * i + 1], shift), tables.dctPre128[j]);
        x[2 * i] = zi.re;
        x[2 * i + 1] = zi.im;
        x[kShort - 2 - 2 * i] = zj.re;
        x[kShort - 1 - 2 * i] = zj.im;
    }
    fft64(x, tables);
    // Four places again hold two inputs and receive two outputs: u[i] fills 2i and 127 - 2i, u[63
    // - i] fills 126 - 2i and 2i + 1.
    for (int i = 0; i < kShort / 4; i++) {
        const int j = kHalf - 1 - i;
        const Complex8 ui = rotateBy(x[2 * i], x[2 * i + 1], tables.dctPost128[i]);
        const Complex8 uj = rotateBy(x[kShort - 2 - 2 * i], x[kShort - 1 - 2 * i], tables.dctPost128[j]);
        x[2 * i] = ui.re;
        x[kShort - 1 - 2 * i] = ewac_Negate8(ui.im);
        x[kShort - 2 - 2 * i] = uj.re;
        x[2 * i + 1] = ewac_Negate8(uj.im);
    }
    // The shift down by es taken before the pre-rotation is undone only here, with saturation,
    // after the signs are final.
    for (__m256i& v : x)
        v = scaleUp(v, es);
    transposeWindows(coef, x, true);
}

// Runs the 1024-point transform in place on coef, with re and im as its workspace. es is how far
// the input is shifted down for headroom at the start and up again at the end, so both steps must
// receive the same value.
AAC_AVX2 void ewac_DCT4LongAvx2(int32_t* coef, int es)
{
    const SplitRotations& r = rotations();
    alignas(32) int32_t re[kFFTPoints];
    alignas(32) int32_t im[kFFTPoints];
    firstPass(coef, _mm_cvtsi32_si128(es), re, im, r);
    int offset = 0;
    // The order is fixed: the 8-point groups from the first pass grow to 32, 128 and then 512
    // points.
    for (const int span : kPassSpans) {
        radix4PassAvx2(re, im, span, r.passCos + offset, r.passSin + offset);
        offset += 3 * span;
    }
    postRotation(re, im, coef, es, r);
}

// x holds 64 complex values for eight lanes, 1024 integers: eight real parts, then eight imaginary
// parts, and so on. It must be 32-byte aligned, since the vectors are accessed through the cast
// pointer.
AAC_AVX2 void ewac_R4FFT64x8Avx2(int32_t* x)
{
    fft64(reinterpret_cast<__m256i*>(x), ewac_Tables());
}
