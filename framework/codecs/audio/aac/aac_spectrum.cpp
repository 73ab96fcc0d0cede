// Huffman decoding of a channel's quantised spectrum: long windows band after band, eight short windows
// group after group, each window's 128 coefficients in a block of their own.
#include <bit>
#include <cstring>

#include "framework/codecs/audio/aac/aac_bit_reader.h"
#include "framework/codecs/audio/aac/aac_huffman_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// Codebooks are numbered from 1 in the stream but from 0 in the Huffman tables, so this one is
// table 10.
constexpr int kEscapeCodebook = 11;
constexpr int kEscapeValue = 16;
// Eight ones give a 12-bit remainder, so the largest value is 4096 + 4095 = 8191.
constexpr int kEscapeMaxOnes = 8;  // escape values below 2^13

// Gives each non-zero value the sign its bit says, the first value taking the first bit; the codeword's
// bits are still in the cache.
template <int Count>
void applySpectralSigns(AACBitReader* br, int signBits, int32_t* values)
{
    // Besides saving work, this keeps the shift below from being by 32 bits, which is undefined.
    if (!signBits)
        return;
    uint32_t signs = ewac_PeekBits(br, signBits) << (32 - signBits);
    ewac_SkipBits(br, signBits);
    for (int i = 0; i < Count; i++) {
        const int32_t nonZero = values[i] != 0;
        // A zero has no sign bit in the stream, so it neither takes the bit at the top nor, below,
        // moves on to the next one.
        const int32_t negative = static_cast<int32_t>(signs >> 31) & nonZero;
        // Negates without a branch: for 3 with the bit set, 3 ^ -1 = -4, and -4 + 1 = -3. With the
        // bit clear the value is unchanged.
        values[i] = (values[i] ^ -negative) + negative;
        signs <<= nonZero;
    }
}

// Reads a run of ones, a zero that ends it, then 4 + ones bits below an implied leading 1. Five
// ones and the nine bits 0x123 give 512 + 291 = 803. The result is a magnitude; the caller adds
// the sign.
int decodeEscape(AACBitReader* br, int32_t* value)
{
    ewac_EnsureBits(br);
    const int ones = std::countl_one(ewac_PeekBits(br, 32));
    // Checked before the count is used, so n stays at 12 or less.
    if (ones > kEscapeMaxOnes)
        return AACErrSyntaxElement;
    ewac_SkipBits(br, ones + 1);
    const int n = 4 + ones;
    *value = (1 << n) + static_cast<int32_t>(ewac_PeekBits(br, n));
    ewac_SkipBits(br, n);
    return AACErrNone;
}

// The width must be a multiple of 4 for codebooks 1 to 4 and of 2 for the others, since whole
// groups are written. On an error the band is left partly written.
int decodeSpectralBand(AACBitReader* br, int codebook, int32_t* coef, int width)
{
    // These bands have no codewords, so no bits are read, but the buffer still holds earlier data
    // and must be cleared.
    if (codebook == 0 || codebook > kEscapeCodebook) {
        std::memset(coef, 0, sizeof(int32_t) * static_cast<size_t>(width));
        return AACErrNone;
    }
    const int book = codebook - 1;
    const int32_t* lookup = ewac_HuffLookupEntries(book);
    if (codebook <= 4) {
        for (int i = 0; i < width; i += 4) {
            // The symbol packs the number of sign bits from bit 12 up and four 3-bit two's
            // complement values below it, the first one highest. Flipping the top bit and
            // subtracting it extends the sign: 7 ^ 4 = 3, and 3 - 4 = -1.
            const int32_t symbol = ewac_DecodeHuffmanSymbol(br, book, lookup);
            for (int k = 0; k < 4; k++)
                coef[i + k] = (((symbol >> (9 - 3 * k)) & 7) ^ 4) - 4;
            applySpectralSigns<4>(br, (symbol >> 12) & 7, coef + i);
        }
        return AACErrNone;
    }
    if (codebook < kEscapeCodebook) {
        for (int i = 0; i < width; i += 2) {
            const int32_t symbol = ewac_DecodeHuffmanSymbol(br, book, lookup);
            coef[i] = (((symbol >> 5) & 31) ^ 16) - 16;
            coef[i + 1] = ((symbol & 31) ^ 16) - 16;
            applySpectralSigns<2>(br, (symbol >> 10) & 3, coef + i);
        }
        return AACErrNone;
    }
    for (int i = 0; i < width; i += 2) {
        const int32_t symbol = ewac_DecodeHuffmanSymbol(br, book, lookup);
        int32_t pair[2] = {(((symbol >> 6) & 63) ^ 32) - 32, ((symbol & 63) ^ 32) - 32};
        // Both signs precede the escapes in the stream, so they are applied to the placeholder 16
        // first and carried over to the escape value afterwards.
        applySpectralSigns<2>(br, (symbol >> 12) & 3, pair);
        for (int k = 0; k < 2; k++) {
            const int32_t magnitude = pair[k] < 0 ? -pair[k] : pair[k];
            if (magnitude == kEscapeValue) {
                int32_t value = 0;
                const int err = decodeEscape(br, &value);
                if (err)
                    return err;
                pair[k] = pair[k] < 0 ? -value : value;
            }
            coef[i + k] = pair[k];
        }
    }
    return AACErrNone;
}

}  // namespace

int ewac_DecodeSpectrumLong(AACWorkState* ws, AACBitReader* br, int ch)
{
    const AACICSInfo* icsInfo = &ws->icsInfo[ch];
    const int16_t* sfbOffsets = ewac_sfBandOffsetsLong(ws->sampRateIdx);
    int32_t* coef = ws->coef[ch];
    for (int sfb = 0; sfb < icsInfo->maxSFB; sfb++) {
        const int err = decodeSpectralBand(br, ws->sfbCodeBook[ch][sfb], coef + sfbOffsets[sfb],
                                           sfbOffsets[sfb + 1] - sfbOffsets[sfb]);
        if (err)
            return err;
    }
    // Clears everything above the coded bands. This has to come before the pulses, which add to
    // what is already in the buffer.
    const int end = sfbOffsets[icsInfo->maxSFB];
    std::memset(coef + end, 0, sizeof(int32_t) * static_cast<size_t>(kAACFrameLength - end));

    const AACPulseInfo* pi = &ws->pulseInfo[ch];
    if (pi->pulseDataPresent) {
        int position = sfbOffsets[pi->startSFB];
        for (int i = 0; i < pi->numPulse; i++) {
            // Offsets add up from pulse to pulse: 1 and 1 from band 0 reach coefficients 1 and 2.
            position += pi->offset[i];
            // A zero coefficient counts as negative here, so a pulse of amplitude 3 turns it into
            // -3.
            if (coef[position] > 0)
                coef[position] += pi->amp[i];
            else
                coef[position] -= pi->amp[i];
        }
    }
    return AACErrNone;
}

int ewac_DecodeSpectrumShort(AACWorkState* ws, AACBitReader* br, int ch)
{
    const AACICSInfo* icsInfo = &ws->icsInfo[ch];
    const int16_t* sfbOffsets = ewac_sfBandOffsetsShort(ws->sampRateIdx);
    int32_t* coef = ws->coef[ch];
    const int maxSFB = icsInfo->maxSFB;
    int window = 0;
    for (int g = 0; g < icsInfo->numWinGroup; g++) {
        const int groupLength = icsInfo->winGroupLen[g];
        for (int sfb = 0; sfb < maxSFB; sfb++) {
            const int codebook = ws->sfbCodeBook[ch][g * maxSFB + sfb];
            const int width = sfbOffsets[sfb + 1] - sfbOffsets[sfb];
            // The stream holds one band for all windows of the group before the next band, while
            // the buffer keeps each window together. Window 3 with a band at offset 8 is written
            // from 3 x 128 + 8 = 392.
            for (int w = 0; w < groupLength; w++) {
                const int err = decodeSpectralBand(
                    br, codebook, coef + (window + w) * kAACShortLength + sfbOffsets[sfb], width);
                if (err)
                    return err;
            }
        }
        const int end = sfbOffsets[maxSFB];
        for (int w = 0; w < groupLength; w++)
            std::memset(coef + (window + w) * kAACShortLength + end, 0,
                        sizeof(int32_t) * static_cast<size_t>(kAACShortLength - end));
        // Group lengths must add up to no more than 8, or the writes would leave the channel's
        // 1024 coefficients.
        window += groupLength;
    }
    return AACErrNone;
}
