/*
 * Computes the decoder's constant tables in double precision and rounds the real-valued ones to
 * fixed point with saturation. The first call of ewac_Tables builds the whole set in a
 * function-local static, and later calls read the same finished tables. ewac_FFTTwiddleOffset
 * fixes the layout of the twiddles for the filling here and for the transforms that read them, so
 * its offsets and the array size must change together.
 */
#include "framework/codecs/audio/aac/aac_computed_tables.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>

namespace {

int32_t toFixed(double value, int fractionBits)
{
    // 1.0 with 31 fraction bits would be 2^31, one more than int32_t holds, and becomes 2^31 - 1.
    const double scaled = std::round(std::ldexp(value, fractionBits));
    if (scaled >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

double besselI0ForWindow(double x)
{
    double sum = 1.0;
    double term = 1.0;
    // Power series: term k is the previous one times (x / 2k)^2. The largest argument used here is
    // 6 pi, for which the terms die out well before k = 60.
    for (int k = 1; k < 60; k++) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

void fillSineWindow(int32_t* window, int half)
{
    for (int n = 0; n < half; n++)
        window[n] = toFixed(std::sin(std::numbers::pi * (n + 0.5) / (2.0 * half)), 31);
}

void fillKBDWindow(int32_t* window, int half, double alpha)
{
    double kernel[1025];
    double total = 0.0;
    for (int p = 0; p <= half; p++) {
        const double r = (p - half / 2.0) / (half / 2.0);
        kernel[p] = besselI0ForWindow(std::numbers::pi * alpha * std::sqrt(1.0 - r * r));
        total += kernel[p];
    }
    double running = 0.0;
    // The total includes kernel point half, which no running sum reaches, so the ratio stays below
    // 1. As the kernel is symmetric, the squares of window[n] and window[half - 1 - n] add up to
    // 1.
    for (int n = 0; n < half; n++) {
        running += kernel[n];
        window[n] = toFixed(std::sqrt(running / total), 31);
    }
}

void fillHalfRotation(int32_t (*table)[2], int count, double step, double phase)
{
    for (int i = 0; i < count; i++) {
        const double angle = step * i + phase;
        table[i][0] = toFixed(std::cos(angle) / 2.0, 31);
        table[i][1] = toFixed(std::sin(angle) / 2.0, 31);
    }
}

void fillBitReversal(uint16_t* order, int bits)
{
    for (int i = 0; i < (1 << bits); i++) {
        int reversed = 0;
        for (int b = 0; b < bits; b++)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        order[i] = static_cast<uint16_t>(reversed);
    }
}

AACComputedTables computeTables()
{
    AACComputedTables t{};
    const double pi = std::numbers::pi;
    fillSineWindow(t.windowLong[0], 1024);
    fillSineWindow(t.windowShort[0], 128);
    fillKBDWindow(t.windowLong[1], 1024, 4.0);
    fillKBDWindow(t.windowShort[1], 128, 6.0);
    fillHalfRotation(t.dctPre128, 64, pi / 128.0, pi / 512.0);
    fillHalfRotation(t.dctPost128, 64, pi / 128.0, 0.0);
    fillHalfRotation(t.dctPre1024, 512, pi / 1024.0, pi / 4096.0);
    fillHalfRotation(t.dctPost1024, 512, pi / 1024.0, 0.0);
    for (int span : {4, 16, 8, 32, 128}) {
        int32_t(*pass)[2] = t.fftTwiddle + ewac_FFTTwiddleOffset(span);
        for (int j = 0; j < span; j++) {
            for (int m = 0; m < 3; m++) {
                // The doubled angle comes first because bit-reversed input swaps the two middle
                // quarters of each butterfly.
                const double angle = 2.0 * pi * (m == 0 ? 2 * j : m == 1 ? j : 3 * j) / (4.0 * span);
                pass[3 * j + m][0] = toFixed(std::cos(angle) / 2.0, 31);
                pass[3 * j + m][1] = toFixed(std::sin(angle) / 2.0, 31);
            }
        }
    }
    fillBitReversal(t.bitRev64, 6);
    fillBitReversal(t.bitRev512, 9);
    for (int r = 0; r < 4; r++) {
        const double gain = std::pow(2.0, r / 4.0);
        // 3^(4/3) x 2^(3/4) is about 7.3 and fits below the 8 that Q28 can reach; 4 would give
        // 10.7, so it moves to Q25.
        for (int q = 0; q < 16; q++)
            t.pow43x14[r][q] = toFixed(std::pow(q, 4.0 / 3.0) * gain, q < 4 ? 28 : 25);
        t.pow14[r] = toFixed(gain, 30);
    }
    // 63^(4/3) is about 251; divided by 32 it is about 7.8 and fits Q28.
    for (int q = 16; q < 64; q++)
        t.pow43[q - 16] = toFixed(std::pow(q, 4.0 / 3.0) / 32.0, 28);
    for (int res = 3; res <= 4; res++) {
        const double positive = ((1 << (res - 1)) - 0.5) / (pi / 2.0);
        const double negative = ((1 << (res - 1)) + 0.5) / (pi / 2.0);
        for (int i = 0; i < 16; i++) {
            // Index 15 is -1: at resolution 4 that gives sin(1 / 5.41), about 0.184.
            const int c = i < 8 ? i : i - 16;
            t.tnsCoef[res - 3][i] = toFixed(-std::sin(c / (c >= 0 ? positive : negative)), 31);
        }
    }
    return t;
}

}  // namespace

int ewac_FFTTwiddleOffset(int span)
{
    switch (span) {
    case 4:
        return 0;
    case 16:
        return 3 * 4;
    case 8:
        return 3 * (4 + 16);
    case 32:
        return 3 * (4 + 16 + 8);
    default:
        return 3 * (4 + 16 + 8 + 32);
    }
}

const AACComputedTables& ewac_Tables()
{
    static const AACComputedTables tables = computeTables();
    return tables;
}
