// The SBR frequency-band tables of a header: master, high- and low-resolution, noise-floor and limiter
// bands, and the patches of the high-frequency generator. Layouts that the state's arrays cannot hold
// are refused.
#include <algorithm>
#include <array>
#include <cmath>

#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_sbr_tables.h"

namespace {

constexpr int kLog2FracBits = 28;

// log2(i) for i = 0 to 64, Q28 (0 for 0).
const std::array<int32_t, 65>& log2Table()
{
    static const std::array<int32_t, 65> table = [] {
        std::array<int32_t, 65> t{};
        for (int i = 1; i <= 64; i++)
            t[i] = static_cast<int32_t>(std::lround(std::log2(static_cast<double>(i)) * (1 << kLog2FracBits)));
        return t;
    }();
    return table;
}

// Both arguments index the 65-entry table, so they must lie in 0 to 64.
int32_t log2Ratio(int num, int den)
{
    return log2Table()[num] - log2Table()[den];
}

// Nearest integer of a Q28 value.
int roundQ28(int64_t x)
{
    return static_cast<int>((x + (1 << (kLog2FracBits - 1))) >> kLog2FracBits);
}

// (num / den)^(1 / n) in Q24 as e^(ln(num / den) / n), by the exponential series to the fifth power;
// 0 for ratios outside 1 to 64.
int64_t ewac_RatioPowInv(int num, int den, int n)
{
    if (num < den || num > 64 * den || den <= 0 || n <= 0)
        return 0;
    constexpr int64_t kOne = 1 << 24;
    constexpr int64_t kLn2Q28 = 186065279;  // ln 2, Q28
    const int64_t lnRatio = (static_cast<int64_t>(log2Ratio(num, den)) * kLn2Q28) >> kLog2FracBits;  // Q28
    const int64_t x = (lnRatio / n) >> 4;  // Q24
    // term holds x^k / k!: each pass multiplies by x, then divides by k and the Q24 scale.
    // Doubling over 12 bands gives x = 0.0578 and a sum near 1.0595.
    int64_t term = kOne;
    int64_t sum = kOne;
    for (int k = 1; k <= 5; k++) {
        term = (term * x) / (k * kOne);
        sum += term;
    }
    return sum;
}

// Band widths from a to b in n bands, ascending; false when a band would be empty.
bool calcBands(int a, int b, int n, uint8_t* widths)
{
    const int64_t q = ewac_RatioPowInv(b, a, n);
    if (q == 0)
        return false;
    int64_t power = int64_t{1} << 24;
    int previous = a;
    for (int i = 0; i < n; i++) {
        // Each border comes from the running power, not from the rounded border before it, so
        // border rounding does not add up. From 20 to 40 in 12 bands the borders run 21, 22, 24,
        // 25, 27 and on to 40.
        power = (power * q + (1 << 23)) >> 24;
        const int next = static_cast<int>((a * power + (1 << 23)) >> 24);
        // From 12 to 24 in 12 bands the first two borders both round to 13, so that layout is
        // refused.
        if (next - previous <= 0)
            return false;
        widths[i] = static_cast<uint8_t>(next - previous);
        previous = next;
    }
    // Rounding can yield widths such as 1, 1, 2, 1, 2, while masterLog relies on the first being
    // the narrowest and the last the widest.
    std::sort(widths, widths + n);
    return true;
}

int masterLinear(const SBRHeader* hdr, int k0, int k2, uint8_t* master)
{
    const int dk = hdr->alterScale ? 2 : 1;
    const int numBands = 2 * ((k2 - k0) / (2 * dk));
    if (numBands <= 0 || numBands > kSBRMaxMasterBands)
        return -1;
    int widths[kSBRMaxMasterBands];
    for (int i = 0; i < numBands; i++)
        widths[i] = dk;
    // From 10 to 25 with dk = 2, six bands cover 12 subbands; the 3 left over widen the last three
    // bands, giving 2, 2, 2, 3, 3, 3.
    int diff = k2 - (k0 + numBands * dk);
    // An excess is taken from the first bands, a shortfall added to the last ones.
    int incr = diff < 0 ? 1 : -1;
    int k = diff < 0 ? 0 : numBands - 1;
    while (diff != 0 && k >= 0 && k < numBands) {
        widths[k] -= incr;
        k += incr;
        diff += incr;
    }
    master[0] = static_cast<uint8_t>(k0);
    for (int i = 0; i < numBands; i++) {
        if (widths[i] <= 0)
            return -1;
        master[i + 1] = static_cast<uint8_t>(master[i] + widths[i]);
    }
    return numBands;
}

int masterLog(const SBRHeader* hdr, int k0, int k2, uint8_t* master)
{
    static constexpr int kBandsPerOctave[3] = {12, 10, 8};
    // freqScale is 1 to 3 here, as 0 goes to masterLinear.
    const int bands = kBandsPerOctave[hdr->freqScale - 1];
    // Splits the range when k2 / k0 exceeds 2.2449. With k0 = 16, k2 = 35 stays one region and 36
    // makes two, the first being the octave 16 to 32.
    const bool twoRegions = k0 * 22449 < k2 * 10000;
    const int k1 = twoRegions ? 2 * k0 : k2;
    const int numBands0 = 2 * roundQ28(static_cast<int64_t>(bands) * log2Ratio(k1, k0) / 2);
    if (numBands0 <= 0 || numBands0 > kSBRMaxMasterBands)
        return -1;
    uint8_t widths[2 * kSBRMaxMasterBands];
    if (!calcBands(k0, k1, numBands0, widths))
        return -1;
    int numBands = numBands0;
    if (twoRegions) {
        // At 12 bands per octave, 32 to 64 gets 12 bands, or 10 with alterScale, as 6 x 10 / 13 =
        // 4.6 rounds to 5 pairs.
        int64_t octaves = static_cast<int64_t>(bands) * log2Ratio(k2, k1) / 2;
        if (hdr->alterScale)
            octaves = octaves * 10 / 13;
        const int numBands1 = 2 * roundQ28(octaves);
        if (numBands1 <= 0 || numBands0 + numBands1 > kSBRMaxMasterBands)
            return -1;
        uint8_t* widths1 = widths + numBands0;
        if (!calcBands(k1, k2, numBands1, widths1))
            return -1;
        // The second region starts no narrower than the first ends.
        if (widths1[0] < widths[numBands0 - 1]) {
            // What the first band gains the last one loses, so the region still ends at k2; the
            // sort then restores the order this may have broken.
            const int change = widths[numBands0 - 1] - widths1[0];
            widths1[0] = widths[numBands0 - 1];
            if (widths1[numBands1 - 1] - change <= 0)
                return -1;
            widths1[numBands1 - 1] = static_cast<uint8_t>(widths1[numBands1 - 1] - change);
            std::sort(widths1, widths1 + numBands1);
        }
        numBands += numBands1;
    }
    master[0] = static_cast<uint8_t>(k0);
    for (int i = 0; i < numBands; i++) {
        if (master[i] + widths[i] > 64)
            return -1;
        master[i + 1] = static_cast<uint8_t>(master[i] + widths[i]);
    }
    return numBands;
}

// Lays patches end to end from kx upward, each taking its source from subbands below k0, until a
// patch border lands on kx + M. The master table, kStart and numQMFBands must already be set.
bool calcPatches(SBRFreqTables* freq, int sampRateIdx)
{
    const int k0 = freq->k0;
    const int kx = freq->kStart;
    const int M = freq->numQMFBands;
    const int goal = ewac_sbrGoalSubband[sampRateIdx];
    int msb = k0;
    int usb = kx;
    int numPatches = 0;
    int k = freq->nMaster;
    if (goal < kx + M) {
        k = 0;
        // The top master border is kx + M, which is above goal here, so the scan stops inside the
        // table.
        for (int i = 0; freq->freqMaster[i] < goal; i++)
            k = i + 1;
    }
    int sb = 0;
    int rounds = 0;
    do {
        int j = k + 1;
        int odd = 0;
        do {
            if (--j < 0)
                return false;
            sb = freq->freqMaster[j];
            // odd keeps the distance from source to target, sb - k0 + odd, even, and the loop's
            // bound keeps the source start at 1 or higher. With k0 = 10, kx = 12 and sb = 18,
            // subbands 12 to 17 come from 4 to 9.
            odd = (sb - 2 + k0) & 1;
        } while (sb > k0 - 1 + msb - odd);
        const int subbands = std::max(sb - usb, 0);
        if (subbands > 0) {
            if (numPatches == kSBRMaxPatches)
                return false;
            freq->patchNumSubbands[numPatches] = static_cast<uint8_t>(subbands);
            freq->patchStartSubband[numPatches] = static_cast<uint8_t>(k0 - odd - subbands);
            usb = sb;
            msb = sb;
            numPatches++;
        } else {
            msb = kx;
        }
        // Once sb is within 2 subbands of the border aimed at, the next search starts from the top
        // of the range.
        if (freq->freqMaster[k] - sb < 3)
            k = freq->nMaster;
        // Some layouts never bring sb to kx + M, so the rounds are capped.
        if (++rounds > 2 * kSBRMaxPatches + 2)
            return false;
    } while (sb != kx + M);
    if (numPatches > 1 && freq->patchNumSubbands[numPatches - 1] < 3)
        numPatches--;
    if (numPatches == 0)
        return false;
    freq->numPatches = static_cast<uint8_t>(numPatches);
    return true;
}

}  // namespace

// Reads the low-resolution bands and the patches, so it can run only after both are in place.
void ewac_CalcLimiterBands(const SBRHeader* hdr, SBRFreqTables* freq)
{
    const int kx = freq->kStart;
    if (hdr->limiterBands == 0) {
        freq->numLimiters = 1;
        freq->freqLimiter[0] = 0;
        freq->freqLimiter[1] = freq->numQMFBands;
        return;
    }
    static constexpr int kBandsX100[3] = {120, 200, 300};
    const int64_t bandsX100 = kBandsX100[hdr->limiterBands - 1];
    int patchBorders[kSBRMaxPatches + 1];
    patchBorders[0] = kx;
    for (int p = 0; p < freq->numPatches; p++)
        patchBorders[p + 1] = patchBorders[p] + freq->patchNumSubbands[p];
    const auto isPatchBorder = [&](int k) {
        return std::find(patchBorders, patchBorders + freq->numPatches + 1, k) != patchBorders + freq->numPatches + 1;
    };
    int table[kSBRMaxLimiterBands + 1];
    int count = 0;
    for (int i = 0; i <= freq->nLow; i++)
        table[count++] = freq->freqLow[i];
    for (int p = 1; p < freq->numPatches; p++)
        table[count++] = patchBorders[p];
    std::sort(table, table + count);
    // Borders closer than 0.49 of a limiter band are merged (log2 differences in Q19).
    const int64_t threshold = int64_t{49} << 19;
    int k = 1;
    while (k < count) {
        const int64_t octaves = log2Ratio(table[k], table[k - 1]) >> 9;
        if (octaves * bandsX100 < threshold) {
            // The upper border goes by default, but a patch border outlives a plain one and two
            // different patch borders both stay. kx counts as a patch border, so the first entry
            // survives.
            int remove = k;
            if (table[k] != table[k - 1] && isPatchBorder(table[k])) {
                if (isPatchBorder(table[k - 1])) {
                    k++;
                    continue;
                }
                remove = k - 1;
            }
            // k stays put, because the next border to compare has moved down to its index.
            std::copy(table + remove + 1, table + count, table + remove);
            count--;
        } else {
            k++;
        }
    }
    // The last border stays the end of the SBR range, whatever the merging removed, and one band remains.
    if (count < 2)
        count = 2;
    table[count - 1] = kx + freq->numQMFBands;
    freq->numLimiters = static_cast<uint8_t>(count - 1);
    for (int i = 0; i < count; i++)
        freq->freqLimiter[i] = static_cast<uint8_t>(table[i] - kx);
}

int ewac_CalcFreqTables(SBRHeader* hdr, SBRFreqTables* freq, int sampRateIdx)
{
    const int k0 = ewac_sbrStartSubband[sampRateIdx][hdr->startFreq];
    int k2 = 0;
    if (hdr->stopFreq == 14)
        k2 = 2 * k0;
    else if (hdr->stopFreq == 15)
        k2 = 3 * k0;
    else
        k2 = ewac_sbrStopSubband[sampRateIdx][hdr->stopFreq];
    k2 = std::min(k2, 64);
    if (k2 <= k0)
        return AACErrSBRBitstream;

    // Work on a copy, so a refused header leaves *freq as it was. Starting from the old contents
    // also carries over fields not recomputed here, such as kStartPrev.
    SBRFreqTables tables = *freq;
    tables.k0 = static_cast<uint8_t>(k0);
    tables.k2 = static_cast<uint8_t>(k2);
    const int nMaster = hdr->freqScale == 0 ? masterLinear(hdr, k0, k2, tables.freqMaster)
                                            : masterLog(hdr, k0, k2, tables.freqMaster);
    // Also catches the -1 of a refused master table, and ensures at least one high-resolution
    // band.
    if (nMaster <= hdr->crossOverBand)
        return AACErrSBRBitstream;
    tables.nMaster = static_cast<uint8_t>(nMaster);

    const int nHigh = nMaster - hdr->crossOverBand;
    tables.nHigh = static_cast<uint8_t>(nHigh);
    std::copy(tables.freqMaster + hdr->crossOverBand, tables.freqMaster + nMaster + 1, tables.freqHigh);
    const int nLow = (nHigh + 1) / 2;
    tables.nLow = static_cast<uint8_t>(nLow);
    tables.freqLow[0] = tables.freqHigh[0];
    // Takes every second high-resolution border and always the last: 4 bands give indexes 0, 2, 4,
    // and 5 bands give 0, 1, 3, 5.
    for (int i = 1; i <= nLow; i++)
        tables.freqLow[i] = tables.freqHigh[2 * i - (nHigh & 1)];
    const int kx = tables.freqHigh[0];
    const int M = tables.freqHigh[nHigh] - kx;
    // The core supplies 32 subbands, so kx may not pass 32; the 32-subband save buffer in
    // processChannel relies on this too.
    if (kx > 32 || M > kSBRMaxBands || kx + M > 64 || M <= 0)
        return AACErrSBRBitstream;
    tables.kStart = static_cast<uint8_t>(kx);
    tables.numQMFBands = static_cast<uint8_t>(M);

    int numNoise = 1;
    if (hdr->noiseBands)
        numNoise = std::max(1, roundQ28(static_cast<int64_t>(hdr->noiseBands) * log2Ratio(k2, kx)));
    if (numNoise > kSBRMaxNoiseBands)
        return AACErrSBRBitstream;
    tables.numNoiseFloorBands = static_cast<uint8_t>(numNoise);
    int index = 0;
    tables.freqNoise[0] = tables.freqLow[0];
    for (int k = 1; k <= numNoise; k++) {
        // Shares the remaining low-resolution bands among the remaining noise bands: 7 over 3
        // gives indexes 2, 4 and 7. The last division is by 1, so the final border is the end of
        // the SBR range.
        index += (nLow - index) / (numNoise + 1 - k);
        tables.freqNoise[k] = tables.freqLow[index];
    }

    if (!calcPatches(&tables, sampRateIdx))
        return AACErrSBRBitstream;
    ewac_CalcLimiterBands(hdr, &tables);
    *freq = tables;
    return AACErrNone;
}
