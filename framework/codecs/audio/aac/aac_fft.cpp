// DCT-IV of 128 or 1024 points through a complex FFT of half as many points (radix 4, decimation in
// time). Every radix-4 pass scales by 1/4 and the first radix-8 pass of the 512-point FFT by 1/2, so
// that values with four guard bits cannot overflow.
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

constexpr int32_t kFFTSqrtHalf = 0x5A82799A;

struct FFTComplex {
    int32_t re;
    int32_t im;
};

// (re + i im) x exp(-i angle) / 4, with (cos, sin) / 2 in Q31.
inline FFTComplex rotateQuarter(int32_t re, int32_t im, const int32_t* cs)
{
    // ewac_MulHigh keeps the upper 32 bits of the product. The cosine and sine have 30 fraction
    // bits, so two bits are lost and the 1/4 arises: at angle 0 a real part of 4000 becomes 1000.
    return {ewac_MulHigh(re, cs[0]) + ewac_MulHigh(im, cs[1]), ewac_MulHigh(im, cs[0]) - ewac_MulHigh(re, cs[1])};
}

void bitReverse(int32_t* x, const uint16_t* order, int points)
{
    for (int i = 0; i < points; i++) {
        const int j = order[i];
        // Each pair is swapped once, when its lower index comes up; without the test the second
        // visit would undo the swap.
        if (j > i) {
            const int32_t re = x[2 * i];
            const int32_t im = x[2 * i + 1];
            x[2 * i] = x[2 * j];
            x[2 * i + 1] = x[2 * j + 1];
            x[2 * j] = re;
            x[2 * j + 1] = im;
        }
    }
}

// Four already scaled inputs a, b, c, d (b, c, d twiddled by 2j, j, 3j) into the four outputs.
inline void radix4Butterfly(int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, FFTComplex a, FFTComplex b,
                            FFTComplex c, FFTComplex d)
{
    // The inputs come by value, so the outputs may overwrite the places they were read from. c - d
    // enters p1 times -i and p3 times i. An output component can reach four times the largest
    // input component.
    const FFTComplex sumAB = {a.re + b.re, a.im + b.im};
    const FFTComplex diffAB = {a.re - b.re, a.im - b.im};
    const FFTComplex sumCD = {c.re + d.re, c.im + d.im};
    const FFTComplex diffCD = {c.re - d.re, c.im - d.im};
    p0[0] = sumAB.re + sumCD.re;
    p0[1] = sumAB.im + sumCD.im;
    p1[0] = diffAB.re + diffCD.im;
    p1[1] = diffAB.im - diffCD.re;
    p2[0] = sumAB.re - sumCD.re;
    p2[1] = sumAB.im - sumCD.im;
    p3[0] = diffAB.re - diffCD.im;
    p3[1] = diffAB.im + diffCD.re;
}

void firstRadix4Pass(int32_t* x, int points)
{
    for (int g = 0; g < points; g += 4) {
        int32_t* p = x + 2 * g;
        // All twiddles are 1 in this pass and nothing is scaled, so values may grow by two bits,
        // which the guard bits have to cover.
        radix4Butterfly(p, p + 2, p + 4, p + 6, {p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]});
    }
}

inline void radix2InPlace(int32_t* u, int32_t* v)
{
    const int32_t re = u[0];
    const int32_t im = u[1];
    u[0] = re + v[0];
    u[1] = im + v[1];
    v[0] = re - v[0];
    v[1] = im - v[1];
}

// 8-point DFTs of groups in bit-reversed order, halved.
void firstRadix8Pass(int32_t* x, int points)
{
    // Three radix-2 stages per group: neighbours, then distance 2, then distance 4, with the
    // twiddles applied between them. The halving comes last, so the sums inside a group can grow
    // eightfold, three bits, before it.
    for (int g = 0; g < points; g += 8) {
        int32_t* p = x + 2 * g;
        for (int k = 0; k < 8; k += 2)
            radix2InPlace(p + 2 * k, p + 2 * k + 2);
        for (int k = 0; k < 8; k += 4) {
            radix2InPlace(p + 2 * k, p + 2 * k + 4);
            // times -i
            const int32_t re = p[2 * k + 6];
            p[2 * k + 6] = p[2 * k + 7];
            p[2 * k + 7] = -re;
            radix2InPlace(p + 2 * k + 2, p + 2 * k + 6);
        }
        {
            // twiddles 1, (1 - i)/sqrt2, -i, (-1 - i)/sqrt2 on elements 4 to 7
            int32_t* v = p + 8;
            const int32_t re1 = v[2];
            const int32_t im1 = v[3];
            // The constant is in Q31, so ewac_MulHigh gives half the product and the factor 2
            // restores it. (re + i im)(1 - i) is (re + im) + i(im - re), which gives the two sums.
            v[2] = 2 * ewac_MulHigh(re1 + im1, kFFTSqrtHalf);
            v[3] = 2 * ewac_MulHigh(im1 - re1, kFFTSqrtHalf);
            const int32_t re2 = v[4];
            v[4] = v[5];
            v[5] = -re2;
            const int32_t re3 = v[6];
            const int32_t im3 = v[7];
            v[6] = 2 * ewac_MulHigh(im3 - re3, kFFTSqrtHalf);
            v[7] = -2 * ewac_MulHigh(re3 + im3, kFFTSqrtHalf);
        }
        for (int k = 0; k < 4; k++)
            radix2InPlace(p + 2 * k, p + 2 * k + 8);
        for (int k = 0; k < 16; k++)
            p[k] >>= 1;
    }
}

// Combines blocks of span complex values four at a time into blocks of 4 x span.
void radix4Pass(int32_t* x, int points, int span, const AACComputedTables& tables)
{
    // The twiddles of one pass lie together, three pairs for each j in the order 2j, j, 3j. Every
    // group uses the same ones, so the pointer starts again with each group.
    const int32_t(*passTwiddles)[2] = tables.fftTwiddle + ewac_FFTTwiddleOffset(span);
    for (int g = 0; g < points; g += 4 * span) {
        const int32_t(*twiddle)[2] = passTwiddles;
        for (int j = 0; j < span; j++, twiddle += 3) {
            int32_t* p0 = x + 2 * (g + j);
            int32_t* p1 = p0 + 2 * span;
            int32_t* p2 = p1 + 2 * span;
            int32_t* p3 = p2 + 2 * span;
            // The first input needs no rotation but must still be divided by 4, to match the scale
            // that rotateQuarter gives the other three.
            const FFTComplex a = {p0[0] >> 2, p0[1] >> 2};
            const FFTComplex b = rotateQuarter(p1[0], p1[1], twiddle[0]);
            const FFTComplex c = rotateQuarter(p2[0], p2[1], twiddle[1]);
            const FFTComplex d = rotateQuarter(p3[0], p3[1], twiddle[2]);
            radix4Butterfly(p0, p1, p2, p3, a, b, c, d);
        }
    }
}

}  // namespace

void ewac_R4FFT(int tabidx, int32_t* x)
{
    const AACComputedTables& tables = ewac_Tables();
    const int points = tabidx ? 512 : 64;
    bitReverse(x, tabidx ? tables.bitRev512 : tables.bitRev64, points);
    // The first pass fixes the span so that steps of 4 end exactly at the FFT size: 4, 16, 64 for
    // the short transform and 8, 32, 128, 512 for the long one.
    int span = 4;
    if (tabidx) {
        firstRadix8Pass(x, points);
        span = 8;
    } else {
        firstRadix4Pass(x, points);
    }
    for (; span < points; span *= 4)
        radix4Pass(x, points, span, tables);
}

void ewac_DCT4(int tabidx, int32_t* coef, int gb)
{
    const AACComputedTables& tables = ewac_Tables();
    const int n = tabidx ? 1024 : 128;
    const int32_t(*pre)[2] = tabidx ? tables.dctPre1024 : tables.dctPre128;
    const int32_t(*post)[2] = tabidx ? tables.dctPost1024 : tables.dctPost128;
    const int es = ewac_DCT4InputShift(gb);
    const int half = n / 2;
    // The vector kernel covers the long transform only. It receives es and replaces everything
    // below, including the final scaling.
    if (tabidx && ewac_VectorLevel() == AACVectorLevel::kAvx2) {
        ewac_DCT4LongAvx2(coef, es);
        return;
    }

    // Packs n real values into n / 2 complex ones in place, even positions from the front with odd
    // ones from the back. Items i and j are handled together because they share four slots: for n
    // = 1024 and i = 0 these are 0, 1023, 1022 and 1. All four must be read before one is written.
    for (int i = 0; i < n / 4; i++) {
        const int j = half - 1 - i;
        const FFTComplex zi = rotateQuarter(coef[2 * i] >> es, coef[n - 1 - 2 * i] >> es, pre[i]);
        const FFTComplex zj = rotateQuarter(coef[n - 2 - 2 * i] >> es, coef[2 * i + 1] >> es, pre[j]);
        coef[2 * i] = zi.re;
        coef[2 * i + 1] = zi.im;
        coef[n - 2 - 2 * i] = zj.re;
        coef[n - 1 - 2 * i] = zj.im;
    }

    ewac_R4FFT(tabidx, coef);

    // The same pairing on the way out: the real part goes to the even position and the negated
    // imaginary part to the odd position mirrored from the other end. Both products are formed
    // before the slots are overwritten.
    for (int i = 0; i < n / 4; i++) {
        const int j = half - 1 - i;
        const FFTComplex ui = rotateQuarter(coef[2 * i], coef[2 * i + 1], post[i]);
        const FFTComplex uj = rotateQuarter(coef[n - 2 - 2 * i], coef[n - 1 - 2 * i], post[j]);
        coef[2 * i] = ui.re;
        coef[n - 1 - 2 * i] = -ui.im;
        coef[n - 2 - 2 * i] = uj.re;
        coef[2 * i + 1] = -uj.im;
    }

    if (es) {
        // Takes back the input shift and limits the result to 30 bits plus sign. With es = 2 the
        // limit is 2^28: 268435455 becomes 1073741820, while 268435456 is held at 1073741823. When
        // es is 0 this limiting does not take place.
        const int32_t limit = 1 << (30 - es);
        for (int i = 0; i < n; i++) {
            const int32_t v = coef[i];
            if (v >= limit)
                coef[i] = (1 << 30) - 1;
            else if (v < -limit)
                coef[i] = -(1 << 30);
            else
                coef[i] = v * (1 << es);
        }
    }
}
