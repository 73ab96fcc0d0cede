// The SBR payload of a fill element: header, frame grid, envelope and noise-floor data, sinusoidal
// flags, with the dequantisation of envelopes and noise floors.
#include <cstring>

#include "framework/codecs/audio/aac/aac_bit_reader.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_sbr_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// Turns the SBR fill payload into dequantised envelopes and noise floors in the SBR work state.
// ewac_DecodeSBRBitstream takes an optional header, rebuilds the frequency tables if the layout
// changed, and then unpacks one channel or a pair. The grid comes first in each channel's data,
// since it sets how many envelopes and noise floors follow and at which resolution. Quantised
// values and grids stay in the state between frames, because time-direction deltas refer to the
// previous frame's last envelope and noise floor. For coupled pairs, the left channel must be
// dequantised before the levels are split.
constexpr int kExtSBRData = 13;
constexpr int kExtSBRDataCRC = 14;
// 2 / (1 + 2^(12 - i)), Q30, for uncoupling.
constexpr int32_t kBalanceGain[25] = {
    524160, 1048064, 2095106, 4186128, 8355968, 16647160, 33038210, 65075262,
    126322568, 238609294, 429496730, 715827883, 1073741824, 1431655765, 1717986918, 1908874354,
    2021161080, 2082408386, 2114445438, 2130836488, 2139127680, 2143297520, 2145388542, 2146435584,
    2146959488,
};

int decodeSymbol(AACBitReader* br, int table)
{
    const AACHuffInfo* info = &ewac_sbrHuffInfo[table];
    // The peek below takes maxBits at once, more than a short code needs, so the reader is topped
    // up first. Only the length returned by the Huffman decoder is then skipped.
    ewac_EnsureBits(br);
    int32_t value = 0;
    ewac_SkipBits(br, ewac_DecodeHuffmanScalar(ewac_sbrHuffSymbols, info, ewac_PeekBits(br, info->maxBits), &value));
    return value;
}

// Returns true when the band layout changed.
bool unpackHeader(AACBitReader* br, SBRHeader* hdr)
{
    // Kept for the comparison at the end, since the fields are overwritten in place.
    const SBRHeader old = *hdr;
    // A count of 0 stands for having no usable header; ewac_DecodeSBRBitstream sets it back to 0
    // when the tables cannot be built.
    hdr->count++;
    hdr->ampRes = static_cast<uint8_t>(ewac_GetBits(br, 1));
    hdr->startFreq = static_cast<uint8_t>(ewac_GetBits(br, 4));
    hdr->stopFreq = static_cast<uint8_t>(ewac_GetBits(br, 4));
    hdr->crossOverBand = static_cast<uint8_t>(ewac_GetBits(br, 3));
    hdr->resBits = static_cast<uint8_t>(ewac_GetBits(br, 2));
    hdr->hdrExtra1 = static_cast<uint8_t>(ewac_GetBits(br, 1));
    hdr->hdrExtra2 = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (hdr->hdrExtra1) {
        hdr->freqScale = static_cast<uint8_t>(ewac_GetBits(br, 2));
        hdr->alterScale = static_cast<uint8_t>(ewac_GetBits(br, 1));
        hdr->noiseBands = static_cast<uint8_t>(ewac_GetBits(br, 2));
    } else {
        // Without the extra fields these defaults apply, not the values of an earlier header.
        hdr->freqScale = 2;
        hdr->alterScale = 1;
        hdr->noiseBands = 2;
    }
    if (hdr->hdrExtra2) {
        hdr->limiterBands = static_cast<uint8_t>(ewac_GetBits(br, 2));
        hdr->limiterGains = static_cast<uint8_t>(ewac_GetBits(br, 2));
        hdr->interpFreq = static_cast<uint8_t>(ewac_GetBits(br, 1));
        hdr->smoothMode = static_cast<uint8_t>(ewac_GetBits(br, 1));
    } else {
        hdr->limiterBands = 2;
        hdr->limiterGains = 2;
        hdr->interpFreq = 1;
        hdr->smoothMode = 1;
    }
    // Only the fields that shape the band layout are compared. Amplitude resolution, limiter and
    // smoothing settings can change without a reset, while the first header always causes one.
    return old.count == 0 || old.startFreq != hdr->startFreq || old.stopFreq != hdr->stopFreq ||
           old.freqScale != hdr->freqScale || old.alterScale != hdr->alterScale ||
           old.crossOverBand != hdr->crossOverBand || old.noiseBands != hdr->noiseBands;
}

int ceilLog2Envelopes(int numEnv)
{
    // bits of the pointer: ceil(log2(numEnv + 1))
    int bits = 0;
    // Three envelopes need 2 bits for the values 0 to 3, and four envelopes need 3 bits.
    while ((1 << bits) < numEnv + 1)
        bits++;
    return bits;
}

// The frame grid; AACErrSBRBitstream for grids the state cannot hold.
int unpackGrid(AACBitReader* br, SBRHeader* hdr, SBRGrid* grid)
{
    // The previous frame's counts and last resolution are saved before the new grid replaces them;
    // decodeEnvelope and decodeNoise need them to find their reference rows. Before any grid has
    // been stored, numEnv is 0 and the resolution falls back to low.
    grid->numEnvPrev = grid->numEnv;
    grid->numNoiseFloorsPrev = grid->numNoiseFloors;
    grid->freqResPrev = grid->numEnv ? grid->freqRes[grid->numEnv - 1] : 0;
    grid->ampResFrame = hdr->ampRes;
    grid->frameClass = static_cast<uint8_t>(ewac_GetBits(br, 2));

    // The new grid is built in locals and stored only once it has passed the checks. A rejected
    // grid therefore leaves the last envelope count, borders and resolutions as they were.
    int numEnv = 0;
    int leading = 0;
    int trailing = kSBRTimeSlots;
    int relLead[4] = {};
    int relTrail[4] = {};
    int numRelLead = 0;
    int numRelTrail = 0;
    uint8_t freqRes[8] = {};
    int pointer = 0;
    switch (grid->frameClass) {
    case kSBRFixFix: {
        // The 2 bits are an exponent, giving 1, 2, 4 or 8 envelopes, so the count is tested before
        // it is used to fill anything.
        numEnv = 1 << ewac_GetBits(br, 2);
        if (numEnv > kSBRMaxEnvelopes)
            return AACErrSBRBitstream;
        // A single fixed envelope uses the fine amplitude steps whatever the header says. The
        // change is made in the grid, so the header's own setting survives for later frames.
        if (numEnv == 1)
            grid->ampResFrame = 0;
        const uint8_t res = static_cast<uint8_t>(ewac_GetBits(br, 1));
        for (int e = 0; e < numEnv; e++)
            freqRes[e] = res;
        break;
    }
    case kSBRFixVar:
        // The end border can lie up to 3 slots beyond the nominal frame end.
        trailing = static_cast<int>(ewac_GetBits(br, 2)) + kSBRTimeSlots;
        numRelTrail = static_cast<int>(ewac_GetBits(br, 2));
        // Border distances are even numbers of slots: the codes 0 to 3 stand for 2, 4, 6 and 8.
        for (int i = 0; i < numRelTrail; i++)
            relTrail[i] = 2 * static_cast<int>(ewac_GetBits(br, 2)) + 2;
        numEnv = numRelTrail + 1;
        pointer = static_cast<int>(ewac_GetBits(br, ceilLog2Envelopes(numEnv)));
        // In this class the resolutions arrive last envelope first, so they are stored backwards.
        for (int e = 0; e < numEnv; e++)
            freqRes[numEnv - 1 - e] = static_cast<uint8_t>(ewac_GetBits(br, 1));
        break;
    case kSBRVarFix:
        // Here the start border moves by 0 to 3 slots, while the end keeps its default of
        // kSBRTimeSlots.
        leading = static_cast<int>(ewac_GetBits(br, 2));
        numRelLead = static_cast<int>(ewac_GetBits(br, 2));
        for (int i = 0; i < numRelLead; i++)
            relLead[i] = 2 * static_cast<int>(ewac_GetBits(br, 2)) + 2;
        numEnv = numRelLead + 1;
        pointer = static_cast<int>(ewac_GetBits(br, ceilLog2Envelopes(numEnv)));
        for (int e = 0; e < numEnv; e++)
            freqRes[e] = static_cast<uint8_t>(ewac_GetBits(br, 1));
        break;
    default:
        leading = static_cast<int>(ewac_GetBits(br, 2));
        trailing = static_cast<int>(ewac_GetBits(br, 2)) + kSBRTimeSlots;
        numRelLead = static_cast<int>(ewac_GetBits(br, 2));
        numRelTrail = static_cast<int>(ewac_GetBits(br, 2));
        for (int i = 0; i < numRelLead; i++)
            relLead[i] = 2 * static_cast<int>(ewac_GetBits(br, 2)) + 2;
        for (int i = 0; i < numRelTrail; i++)
            relTrail[i] = 2 * static_cast<int>(ewac_GetBits(br, 2)) + 2;
        numEnv = numRelLead + numRelTrail + 1;
        // Up to 3 + 3 + 1 = 7 envelopes can be coded, so the count is checked before the border
        // array is filled.
        if (numEnv > kSBRMaxEnvelopes)
            return AACErrSBRBitstream;
        pointer = static_cast<int>(ewac_GetBits(br, ceilLog2Envelopes(numEnv)));
        for (int e = 0; e < numEnv; e++)
            freqRes[e] = static_cast<uint8_t>(ewac_GetBits(br, 1));
        break;
    }
    // The field can hold more than the valid range: with four envelopes it has 3 bits, and the
    // values 6 and 7 are refused.
    if (pointer > numEnv + 1)
        return AACErrSBRBitstream;

    int borders[kSBRMaxEnvelopes + 1];
    // The outer borders are set first. Leading distances then count forward from the start and
    // trailing ones back from the end. As numEnv is the sum of both counts plus 1, the two loops
    // together fill every inner border once. A start of 2 with leading distances 4 and 2 gives 2,
    // 6, 8.
    borders[0] = leading;
    borders[numEnv] = trailing;
    if (grid->frameClass == kSBRFixFix) {
        for (int e = 1; e < numEnv; e++)
            borders[e] = e * kSBRTimeSlots / numEnv;
    } else {
        for (int e = 1; e <= numRelLead; e++)
            borders[e] = borders[e - 1] + relLead[e - 1];
        for (int e = 1; e <= numRelTrail; e++)
            borders[numEnv - e] = borders[numEnv - e + 1] - relTrail[e - 1];
    }
    // Borders must rise strictly. This also catches leading and trailing distances that cross each
    // other, and it keeps every stored border non-negative for the cast to uint8_t.
    for (int e = 0; e < numEnv; e++) {
        if (borders[e + 1] <= borders[e] || borders[e] < 0)
            return AACErrSBRBitstream;
    }

    // With several envelopes the frame has two noise floors, and middle is the envelope border
    // where the second one begins.
    int middle = 0;
    if (numEnv > 1) {
        switch (grid->frameClass) {
        case kSBRFixFix:
            middle = numEnv / 2;
            break;
        case kSBRVarFix:
            // With three envelopes, pointer 0 picks border 1, pointer 1 picks border 2 and pointer
            // 3 picks border 2.
            middle = pointer == 0 ? 1 : pointer == 1 ? numEnv - 1 : pointer - 1;
            break;
        default:
            // The pointer counts back from the end here: with four envelopes, pointer 3 gives
            // border 2.
            middle = pointer <= 1 ? numEnv - 1 : numEnv + 1 - pointer;
            break;
        }
        // A pointer of numEnv + 1 passes the earlier range test but lands on an outer border,
        // which would leave one noise floor empty.
        if (middle <= 0 || middle >= numEnv)
            return AACErrSBRBitstream;
    }

    grid->numEnv = static_cast<uint8_t>(numEnv);
    grid->pointer = static_cast<uint8_t>(pointer);
    for (int e = 0; e <= numEnv; e++)
        grid->envTimeBorder[e] = static_cast<uint8_t>(borders[e]);
    std::memcpy(grid->freqRes, freqRes, kSBRMaxEnvelopes);
    grid->numNoiseFloors = numEnv > 1 ? 2 : 1;
    grid->noiseTimeBorder[0] = grid->envTimeBorder[0];
    if (numEnv > 1) {
        grid->noiseTimeBorder[1] = grid->envTimeBorder[middle];
        grid->noiseTimeBorder[2] = grid->envTimeBorder[numEnv];
    } else {
        grid->noiseTimeBorder[1] = grid->envTimeBorder[1];
    }
    return AACErrNone;
}

void unpackDeltaFlags(AACBitReader* br, const SBRGrid* grid, SBRChannel* chan)
{
    // A flag of 0 means deltas along frequency, 1 deltas from the preceding envelope or noise
    // floor. All envelope flags come before the noise flags.
    for (int e = 0; e < grid->numEnv; e++)
        chan->deltaFlagEnv[e] = static_cast<uint8_t>(ewac_GetBits(br, 1));
    for (int n = 0; n < grid->numNoiseFloors; n++)
        chan->deltaFlagNoise[n] = static_cast<uint8_t>(ewac_GetBits(br, 1));
}

void unpackInverseFilterModes(AACBitReader* br, const SBRFreqTables* freq, SBRChannel* chan)
{
    // Only row 1, the row for the current frame, is written; row 0 is left alone.
    for (int n = 0; n < freq->numNoiseFloorBands; n++)
        chan->invfMode[1][n] = static_cast<uint8_t>(ewac_GetBits(br, 2));
}

int bandsOf(const SBRFreqTables* freq, int res)
{
    return res ? freq->nHigh : freq->nLow;
}

// Decodes the envelopes of a channel; balance for the coupled second channel.
void decodeEnvelope(AACBitReader* br, const SBRGrid* grid, const SBRFreqTables* freq, SBRChannel* chan,
                    bool balance)
{
    const int ampRes = grid->ampResFrame;
    // Balance values are coded in double steps, so the start value and every delta are scaled by
    // 2.
    const int delta = balance ? 2 : 1;
    int tTable = 0;
    int fTable = 0;
    int startBits = 0;
    if (balance) {
        tTable = ampRes ? kSBRHuffTEnvBal30 : kSBRHuffTEnvBal15;
        fTable = ampRes ? kSBRHuffFEnvBal30 : kSBRHuffFEnvBal15;
        startBits = ampRes ? 5 : 6;
    } else {
        tTable = ampRes ? kSBRHuffTEnv30 : kSBRHuffTEnv15;
        fTable = ampRes ? kSBRHuffFEnv30 : kSBRHuffFEnv15;
        startBits = ampRes ? 6 : 7;
    }
    // The previous frame's last envelope, for time-direction coding of the first one.
    int8_t previous[kSBRMaxBands];
    // The copy has to be taken before the loop, which overwrites the same rows. With one envelope
    // in both frames, row 0 is the reference and the destination at once.
    std::memcpy(previous, chan->envDataQuant[grid->numEnvPrev ? grid->numEnvPrev - 1 : 0], kSBRMaxBands);
    int prevRes = grid->freqResPrev;
    for (int e = 0; e < grid->numEnv; e++) {
        const int res = grid->freqRes[e];
        const int bands = bandsOf(freq, res);
        int8_t* env = chan->envDataQuant[e];
        // Frequency direction: an absolute start value, then deltas from band to band. A start of
        // 20 with deltas +1 and -3 gives 20, 21, 18.
        if (chan->deltaFlagEnv[e] == 0) {
            int value = delta * static_cast<int>(ewac_GetBits(br, startBits));
            env[0] = static_cast<int8_t>(value);
            for (int b = 1; b < bands; b++) {
                value += delta * decodeSymbol(br, fTable);
                env[b] = static_cast<int8_t>(value);
            }
        } else {
            for (int b = 0; b < bands; b++) {
                int from = b;
                // When the resolution changed, the band numbers of the two envelopes no longer
                // match, so the reference band is looked up by its start frequency.
                if (res != prevRes) {
                    if (res) {
                        // high from low: the low band holding the high band's start
                        from = 0;
                        // With low bands starting at 10 and 14 and high bands at 10, 12, 14 and
                        // 17, the high band at 12 refers to low band 0 and the one at 17 to low
                        // band 1.
                        while (from + 1 < freq->nLow && freq->freqLow[from + 1] <= freq->freqHigh[b])
                            from++;
                    } else {
                        // low from high: the high band starting where the low band starts
                        from = 0;
                        // With the same borders, the low band starting at 14 refers to high band
                        // 2. If no start matches, the search stops at the last high band.
                        while (from + 1 < freq->nHigh && freq->freqHigh[from] != freq->freqLow[b])
                            from++;
                    }
                }
                env[b] = static_cast<int8_t>(previous[from] + delta * decodeSymbol(br, tTable));
            }
        }
        // The next envelope refers to this one, so its resolution is carried along with its
        // values.
        std::memcpy(previous, env, kSBRMaxBands);
        prevRes = res;
    }
}

void decodeNoise(AACBitReader* br, const SBRGrid* grid, const SBRFreqTables* freq, SBRChannel* chan, bool balance)
{
    // Noise floors work like envelopes but have one set of bands, so a time delta needs no band
    // mapping, and the start value has 5 bits in both modes.
    const int delta = balance ? 2 : 1;
    const int tTable = balance ? kSBRHuffTNoiseBal30 : kSBRHuffTNoise30;
    const int fTable = balance ? kSBRHuffFNoiseBal30 : kSBRHuffFNoise30;
    int8_t previous[kSBRMaxNoiseBands];
    // Taken before the rows are reused for this frame, as in decodeEnvelope.
    std::memcpy(previous, chan->noiseDataQuant[grid->numNoiseFloorsPrev ? grid->numNoiseFloorsPrev - 1 : 0],
                kSBRMaxNoiseBands);
    for (int n = 0; n < grid->numNoiseFloors; n++) {
        int8_t* noise = chan->noiseDataQuant[n];
        if (chan->deltaFlagNoise[n] == 0) {
            int value = delta * static_cast<int>(ewac_GetBits(br, 5));
            noise[0] = static_cast<int8_t>(value);
            for (int b = 1; b < freq->numNoiseFloorBands; b++) {
                value += delta * decodeSymbol(br, fTable);
                noise[b] = static_cast<int8_t>(value);
            }
        } else {
            for (int b = 0; b < freq->numNoiseFloorBands; b++)
                noise[b] = static_cast<int8_t>(previous[b] + delta * decodeSymbol(br, tTable));
        }
        std::memcpy(previous, noise, kSBRMaxNoiseBands);
    }
}

void unpackSinusoids(AACBitReader* br, const SBRFreqTables* freq, SBRChannel* chan)
{
    // Cleared before the flag is read, so a frame without sinusoids does not keep those of an
    // earlier one.
    std::memset(chan->addHarmonic[1], 0, kSBRMaxBands);
    chan->addHarmonicFlag[1] = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (chan->addHarmonicFlag[1]) {
        // The flags are per high-resolution band, whatever resolution the envelopes use.
        for (int b = 0; b < freq->nHigh; b++)
            chan->addHarmonic[1][b] = static_cast<uint8_t>(ewac_GetBits(br, 1));
    }
}

void skipExtendedData(AACBitReader* br, SBRWorkState* psi)
{
    psi->extendedDataCount = 0;
    if (!ewac_GetBits(br, 1))
        return;
    int count = static_cast<int>(ewac_GetBits(br, 4));
    // A count of 15 is an escape: with 20 in the next 8 bits, 35 bytes follow. They are read and
    // dropped to leave the reader just behind them.
    if (count == 15)
        count += static_cast<int>(ewac_GetBits(br, 8));
    psi->extendedDataCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; i++)
        ewac_GetBits(br, 8);
}

}  // namespace

int ewac_GetSampRateIdx(int sampRate)
{
    for (int i = 0; i < kAACNumSampleRates; i++) {
        if (ewac_sampRateTab[i] == sampRate)
            return i;
    }
    // Only exact rates match; the caller turns -1 into an error.
    return -1;
}

void ewac_DecodeSBREnvelope(SBRWorkState* psi, const SBRGrid* grid, const SBRFreqTables* freq,
                            const SBRChannel* chan, int ch)
{
    // The values of an envelope share one exponent, taken from its largest value, so the mantissas
    // keep as many bits as possible. With half steps, two quantiser steps make one power of two.
    const bool halfSteps = grid->ampResFrame == 0;
    for (int e = 0; e < grid->numEnv; e++) {
        const int bands = bandsOf(freq, grid->freqRes[e]);
        int maxValue = 0;
        // The first band sets the maximum unconditionally, so an envelope with only negative
        // values still gets its true maximum.
        for (int b = 0; b < bands; b++)
            maxValue = b == 0 || chan->envDataQuant[e][b] > maxValue ? chan->envDataQuant[e][b] : maxValue;
        int32_t* out = psi->envDataDequant[ch][e];
        for (int b = 0; b < bands; b++) {
            const int value = chan->envDataQuant[e][b];
            int32_t mantissa = 1 << 29;
            // In full steps, a value of 7 under a maximum of 10 becomes 2^29 >> 3 = 2^26.
            int shift = maxValue - value;
            if (halfSteps) {
                // An odd value has half a power of two left over, which the sqrt 2 mantissa
                // supplies. Value 9 under a maximum of 10 is sqrt 2 x 2^29 shifted by 5 - 4 = 1.
                mantissa = (value & 1) ? 0x2D413CCD : 1 << 29;  // sqrt 2 x 2^29
                shift = (maxValue >> 1) - (value >> 1);
            }
            // Shifting a 32-bit value by 32 or more is undefined in C++, so such small bands are
            // set to 0.
            out[b] = shift > 31 ? 0 : mantissa >> shift;
        }
        // The constant 6 multiplies each band by 2^6 = 64 through the exponent, leaving the
        // mantissas untouched.
        psi->envDataDequantScale[ch][e] = (halfSteps ? maxValue >> 1 : maxValue) + 6;
    }
}

void ewac_DecodeSBRNoise(SBRWorkState* psi, const SBRGrid* grid, const SBRFreqTables* freq,
                         const SBRChannel* chan, int ch)
{
    for (int n = 0; n < grid->numNoiseFloors; n++) {
        for (int b = 0; b < freq->numNoiseFloorBands; b++) {
            const int value = chan->noiseDataQuant[n][b];
            // The noise floor is 2^(30 - value): a value of 6 gives 2^24. Zero and below are held
            // just under 2^30, and values above 30 become 0 instead of a negative shift.
            psi->noiseDataDequant[ch][n][b] = value <= 0 ? (1 << 30) - 1 : value <= 30 ? 1 << (30 - value) : 0;
        }
    }
}

void ewac_UncoupleSBREnvelope(SBRWorkState* psi, int ch, const SBRGrid* grid, const SBRFreqTables* freq,
                              const SBRChannel* chanR)
{
    // With half steps the balance is coded twice as finely, so it is halved to fit the table.
    const int shift = grid->ampResFrame ? 0 : 1;
    for (int e = 0; e < grid->numEnv; e++) {
        const int bands = bandsOf(freq, grid->freqRes[e]);
        for (int b = 0; b < bands; b++) {
            int index = chanR->envDataQuant[e][b] >> shift;
            // Balance values come from accumulated deltas and can leave the table's range, hence
            // the clamp. The middle index 12 gives both channels a gain of 1.
            index = index < 0 ? 0 : index > 24 ? 24 : index;
            // The level is read before the left entry is overwritten, because both channels are
            // derived from it.
            const int32_t level = psi->envDataDequant[ch][e][b];
            // The gain is Q30, so the high half of the product shifted left by 2 restores the
            // level's format. Index 13 gives gains of 4/3 and 2/3; the two gains always add up to
            // 2 apart from rounding.
            psi->envDataDequant[ch][e][b] = ewac_MulHigh(level, kBalanceGain[index]) << 2;
            psi->envDataDequant[ch + 1][e][b] = ewac_MulHigh(level, kBalanceGain[24 - index]) << 2;
        }
        // The gains are already in the mantissas, so the right channel takes the left one's
        // exponent unchanged.
        psi->envDataDequantScale[ch + 1][e] = psi->envDataDequantScale[ch][e];
    }
}

void ewac_UncoupleSBRNoise(SBRWorkState* psi, int ch, const SBRGrid* grid, const SBRFreqTables* freq,
                           const SBRChannel* chanR)
{
    for (int n = 0; n < grid->numNoiseFloors; n++) {
        for (int b = 0; b < freq->numNoiseFloorBands; b++) {
            // Unlike envelopes, noise balance does not depend on the amplitude resolution, so the
            // index is used without halving.
            int index = chanR->noiseDataQuant[n][b];
            index = index < 0 ? 0 : index > 24 ? 24 : index;
            const int32_t level = psi->noiseDataDequant[ch][n][b];
            psi->noiseDataDequant[ch][n][b] = ewac_MulHigh(level, kBalanceGain[index]) << 2;
            psi->noiseDataDequant[ch + 1][n][b] = ewac_MulHigh(level, kBalanceGain[24 - index]) << 2;
        }
    }
}

namespace {

int unpackSingleChannel(AACBitReader* br, SBRWorkState* psi, int ch)
{
    SBRHeader* hdr = &psi->header[ch];
    SBRGrid* grid = &psi->grid[ch];
    SBRFreqTables* freq = &psi->freq[ch];
    SBRChannel* chan = &psi->chan[ch];
    psi->dataExtra = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (psi->dataExtra)
        psi->resBitsData = static_cast<uint8_t>(ewac_GetBits(br, 4));
    // The steps below depend on the new grid's counts, so a rejected grid ends the element here.
    if (unpackGrid(br, hdr, grid))
        return AACErrSBRBitstream;
    unpackDeltaFlags(br, grid, chan);
    unpackInverseFilterModes(br, freq, chan);
    decodeEnvelope(br, grid, freq, chan, false);
    decodeNoise(br, grid, freq, chan, false);
    // Dequantisation reads no bits, so the reader still stands at the sinusoid flags afterwards.
    ewac_DecodeSBREnvelope(psi, grid, freq, chan, ch);
    ewac_DecodeSBRNoise(psi, grid, freq, chan, ch);
    unpackSinusoids(br, freq, chan);
    skipExtendedData(br, psi);
    return AACErrNone;
}

int unpackChannelPair(AACBitReader* br, SBRWorkState* psi, int ch)
{
    // Both channels are decoded with the header and frequency tables of the first.
    SBRHeader* hdr = &psi->header[ch];
    SBRFreqTables* freq = &psi->freq[ch];
    SBRGrid* gridL = &psi->grid[ch];
    SBRGrid* gridR = &psi->grid[ch + 1];
    SBRChannel* chanL = &psi->chan[ch];
    SBRChannel* chanR = &psi->chan[ch + 1];
    psi->dataExtra = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (psi->dataExtra) {
        psi->resBitsData = static_cast<uint8_t>(ewac_GetBits(br, 4));
        // Each channel has its own 4-bit field. Both must be consumed, and the second value is the
        // one kept.
        psi->resBitsData = static_cast<uint8_t>(ewac_GetBits(br, 4));
    }
    psi->couplingFlag = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (psi->couplingFlag) {
        if (unpackGrid(br, hdr, gridL))
            return AACErrSBRBitstream;
        // The pair shares one grid, but time deltas need each channel's own history. The right
        // channel's old counts are therefore saved before the copy and put back as its
        // previous-frame fields.
        const SBRGrid previousR = *gridR;
        *gridR = *gridL;
        gridR->numEnvPrev = previousR.numEnv;
        gridR->numNoiseFloorsPrev = previousR.numNoiseFloors;
        gridR->freqResPrev = previousR.numEnv ? previousR.freqRes[previousR.numEnv - 1] : 0;
        unpackDeltaFlags(br, gridL, chanL);
        unpackDeltaFlags(br, gridR, chanR);
        unpackInverseFilterModes(br, freq, chanL);
        // A coupled pair sends one set of inverse filter modes, used for both channels.
        std::memcpy(chanR->invfMode[1], chanL->invfMode[1], kSBRMaxNoiseBands);
        // The stream order differs from the uncoupled case: envelope and noise of the left channel
        // first, then both for the right.
        decodeEnvelope(br, gridL, freq, chanL, false);
        decodeNoise(br, gridL, freq, chanL, false);
        decodeEnvelope(br, gridR, freq, chanR, true);
        decodeNoise(br, gridR, freq, chanR, true);
        ewac_DecodeSBREnvelope(psi, gridL, freq, chanL, ch);
        ewac_DecodeSBRNoise(psi, gridL, freq, chanL, ch);
        // The right channel's quantised data holds balances, not levels, so it is never
        // dequantised itself. Uncoupling needs the left levels computed just above and writes the
        // results for both channels.
        ewac_UncoupleSBREnvelope(psi, ch, gridL, freq, chanR);
        ewac_UncoupleSBRNoise(psi, ch, gridL, freq, chanR);
    } else {
        // The short-circuit evaluation reads the left grid first, and the right one only if the
        // left was accepted.
        if (unpackGrid(br, hdr, gridL) || unpackGrid(br, hdr, gridR))
            return AACErrSBRBitstream;
        unpackDeltaFlags(br, gridL, chanL);
        unpackDeltaFlags(br, gridR, chanR);
        unpackInverseFilterModes(br, freq, chanL);
        unpackInverseFilterModes(br, freq, chanR);
        // Without coupling, both envelopes come before both noise floors, so these calls cannot be
        // regrouped by channel.
        decodeEnvelope(br, gridL, freq, chanL, false);
        decodeEnvelope(br, gridR, freq, chanR, false);
        decodeNoise(br, gridL, freq, chanL, false);
        decodeNoise(br, gridR, freq, chanR, false);
        ewac_DecodeSBREnvelope(psi, gridL, freq, chanL, ch);
        ewac_DecodeSBREnvelope(psi, gridR, freq, chanR, ch + 1);
        ewac_DecodeSBRNoise(psi, gridL, freq, chanL, ch);
        ewac_DecodeSBRNoise(psi, gridR, freq, chanR, ch + 1);
    }
    unpackSinusoids(br, freq, chanL);
    unpackSinusoids(br, freq, chanR);
    skipExtendedData(br, psi);
    return AACErrNone;
}

}  // namespace

int ewac_SBRDataAccepted(int fillExtType)
{
    return fillExtType == kExtSBRData || fillExtType == kExtSBRDataCRC;
}

int ewac_DecodeSBRBitstream(AACDecoderInstance* inst, int chBase)
{
    if (!inst || !inst->psInfoSBR || !inst->psInfoBase)
        return AACErrNullPointer;
    // Other elements and other fill types are not errors; they leave the SBR state untouched.
    if (inst->currBlockID != AACElementFIL || !ewac_SBRDataAccepted(inst->fillExtType))
        return AACErrNone;
    SBRWorkState* psi = inst->psInfoSBR;
    AACBitReader br;
    ewac_SetBitstreamPointer(&br, inst->fillCount, inst->fillBuf);
    // The buffer begins with the extension type again, and it has to agree with the type already
    // parsed.
    if (static_cast<int>(ewac_GetBits(&br, 4)) != inst->fillExtType)
        return AACErrSBRBitstream;
    // This form has 10 more bits ahead of the header flag, which must be consumed for the rest to
    // line up.
    if (inst->fillExtType == kExtSBRDataCRC)
        psi->crcCheckWord = static_cast<int>(ewac_GetBits(&br, 10));

    // A fill element belongs to the element before it, which decides between one channel and a
    // pair.
    const bool pair = inst->prevBlockID == AACElementCPE;
    if (ewac_GetBits(&br, 1)) {
        // The SBR tables are chosen by twice the core rate: 22050 Hz looks up 44100 Hz.
        const int rateIdx = ewac_GetSampRateIdx(2 * inst->sampRate);
        if (rateIdx < 0)
            return AACErrSBRBitstream;
        if (rateIdx >= kSBRNumRates)
            return AACErrSBRSampleRate;
        psi->sampRateIdx = rateIdx;
        SBRChannel* chan = &psi->chan[chBase];
        // Remembered before unpackHeader overwrites it, for the limiter test below.
        const uint8_t limiterBands = psi->header[chBase].limiterBands;
        // The flag is only set here, never cleared, so a reset still pending from an earlier frame
        // also rebuilds the tables.
        if (unpackHeader(&br, &psi->header[chBase]))
            chan->reset = 1;
        // The limiter table follows its own field without a reset of the band layout.
        if (!chan->reset && psi->header[chBase].limiterBands != limiterBands)
            ewac_CalcLimiterBands(&psi->header[chBase], &psi->freq[chBase]);
        if (chan->reset) {
            const int err = ewac_CalcFreqTables(&psi->header[chBase], &psi->freq[chBase], rateIdx);
            if (err) {
                // Nothing is decoded with tables the state cannot hold, until a valid header comes.
                psi->header[chBase].count = 0;
                return err;
            }
        }
        // The second channel gets copies of the header, tables and reset flag, so both channels of
        // a pair stay on one band layout.
        if (pair && chBase + 1 < kAACMaxChannels) {
            psi->chan[chBase + 1].reset = chan->reset;
            psi->header[chBase + 1] = psi->header[chBase];
            psi->freq[chBase + 1] = psi->freq[chBase];
        }
    }
    // Until a header with usable tables has arrived, the payload is ignored without an error.
    if (psi->header[chBase].count == 0)
        return AACErrNone;

    // Preset to an error for payloads that match neither branch: those after another kind of
    // element, or a pair with no room for its second channel.
    int err = AACErrSBRBitstream;
    if (pair && chBase + 1 < kAACMaxChannels)
        err = unpackChannelPair(&br, psi, chBase);
    else if (inst->prevBlockID == AACElementSCE)
        err = unpackSingleChannel(&br, psi, chBase);
    if (err)
        return err;
    ewac_ByteAlignBitstream(&br);
    return AACErrNone;
}
