// One channel stream up to its spectral data: global gain, section data, scale factors, pulse, noise
// shaping and gain-control data. Every count is checked against the arrays before it is used.
#include <cstring>

#include "framework/codecs/audio/aac/aac_bit_reader.h"
#include "framework/codecs/audio/aac/aac_huffman_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// Reads what precedes a channel's spectral coefficients, in bitstream order, then passes the same
// reader on to the spectrum decoder. ewac_DecodeNoiselessData drives the helpers and keeps their
// results in the shared work state. The order is fixed by the data as well as by the stream: the
// window info gives the group and band counts, the sections give one codebook per band, and those
// codebooks decide how each band's scale factor is coded. An error in any step returns before the
// caller's position is handed to ewac_EndParse.
constexpr int kNoiseCodebook = 13;
constexpr int kIntensityCodebookOut = 14;
constexpr int kIntensityCodebookIn = 15;
constexpr int kReservedCodebook = 12;

int decodeSectionData(AACBitReader* br, const AACICSInfo* icsInfo, uint8_t* codebooks)
{
    const int lengthBits = icsInfo->winSequence == AACEightShort ? 3 : 5;
    // A piece with all bits set means that the length goes on in the next piece. With 5 bits a
    // length of 40 is coded as 31, 9 and a length of exactly 31 as 31, 0.
    const uint32_t escape = (1u << lengthBits) - 1;
    const int maxSFB = icsInfo->maxSFB;
    for (int g = 0; g < icsInfo->numWinGroup; g++) {
        // Groups lie maxSFB entries apart with no gap, which lets decodeScaleFactors walk all
        // bands with a single index.
        uint8_t* groupBooks = codebooks + g * maxSFB;
        int sfb = 0;
        while (sfb < maxSFB) {
            // A section of length 0 leaves sfb where it is, so this test is what ends the loop
            // when the input runs out.
            if (ewac_BitsExhausted(br, 4))
                return AACErrInputUnderflow;
            const uint8_t codebook = static_cast<uint8_t>(ewac_GetBits(br, 4));
            int length = 0;
            uint32_t piece = 0;
            do {
                if (ewac_BitsExhausted(br, lengthBits))
                    return AACErrInputUnderflow;
                piece = ewac_GetBits(br, lengthBits);
                length += static_cast<int>(piece);
            } while (piece == escape);
            // A section may fill its group but not run into the next one. The test must come
            // before the memset, which would otherwise write past the group.
            if (sfb + length > maxSFB)
                return AACErrSyntaxElement;
            std::memset(groupBooks + sfb, codebook, static_cast<size_t>(length));
            sfb += length;
        }
    }
    return AACErrNone;
}

void decodeScaleFactors(AACBitReader* br, const AACICSInfo* icsInfo, int globalGain, const uint8_t* codebooks,
                        int16_t* scaleFactors)
{
    const int32_t* lookup = ewac_HuffLookupEntries(kAACHuffScaleFactorIndex);
    const auto nextDelta = [&] { return ewac_DecodeHuffmanSymbol(br, kAACHuffScaleFactorIndex, lookup); };
    // Three predictors run side by side, and a delta moves only the one that belongs to the band's
    // codebook. With a gain of 120, the deltas +2 (spectral), -3 (intensity) and -1 (spectral)
    // give 122, -3 and 121.
    int value = globalGain;
    int intensityPos = 0;
    // The first noise value is a raw 9-bit number, and the 256 taken off here lets it move the
    // start both ways. A gain of 120 starts at -226, and a raw value of 260 then gives 34.
    int noiseEnergy = globalGain - 90 - 256;
    bool firstNoise = true;
    const int bands = icsInfo->numWinGroup * icsInfo->maxSFB;
    for (int i = 0; i < bands; i++) {
        const int codebook = codebooks[i];
        // These bands have no bits in the stream, so reading a delta here would shift everything
        // after it.
        if (codebook == 0 || codebook == kReservedCodebook) {
            scaleFactors[i] = 0;
        } else if (codebook == kIntensityCodebookOut || codebook == kIntensityCodebookIn) {
            intensityPos += nextDelta();
            scaleFactors[i] = static_cast<int16_t>(intensityPos);
        } else if (codebook == kNoiseCodebook) {
            // The flag is not reset between groups: one raw value serves the whole channel, and
            // later noise bands are coded as deltas.
            if (firstNoise) {
                noiseEnergy += static_cast<int>(ewac_GetBits(br, 9));
                firstNoise = false;
            } else {
                noiseEnergy += nextDelta();
            }
            scaleFactors[i] = static_cast<int16_t>(noiseEnergy);
        } else {
            value += nextDelta();
            scaleFactors[i] = static_cast<int16_t>(value);
        }
    }
}

int decodePulseData(AACBitReader* br, AACPulseInfo* pi, int sampRateIdx)
{
    pi->pulseDataPresent = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (!pi->pulseDataPresent)
        return AACErrNone;
    pi->numPulse = static_cast<uint8_t>(ewac_GetBits(br, 2) + 1);
    pi->startSFB = static_cast<uint8_t>(ewac_GetBits(br, 6));
    for (int i = 0; i < pi->numPulse; i++) {
        pi->offset[i] = static_cast<uint8_t>(ewac_GetBits(br, 5));
        pi->amp[i] = static_cast<uint8_t>(ewac_GetBits(br, 4));
    }
    // startSFB has 6 bits and can exceed the band count, so it is checked before it indexes the
    // offset table.
    if (pi->startSFB >= ewac_sfBandTotalLong[sampRateIdx])
        return AACErrSyntaxElement;
    int position = ewac_sfBandOffsetsLong(sampRateIdx)[pi->startSFB];
    // Each offset counts from the pulse before it. From a band start of 40, offsets 3 and 5 put
    // the pulses at 43 and 48, and none may reach the frame length.
    for (int i = 0; i < pi->numPulse; i++) {
        position += pi->offset[i];
        if (position >= kAACFrameLength)
            return AACErrSyntaxElement;
    }
    return AACErrNone;
}

int decodeTNSData(AACBitReader* br, const AACICSInfo* icsInfo, AACTNSInfo* ti)
{
    ti->tnsDataPresent = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (!ti->tnsDataPresent)
        return AACErrNone;
    const bool eightShort = icsInfo->winSequence == AACEightShort;
    const int windows = eightShort ? 8 : 1;
    const int filterBits = eightShort ? 1 : 2;
    const int lengthBits = eightShort ? 4 : 6;
    const int orderBits = eightShort ? 3 : 5;
    // Both indexes run on across the windows, so filters and coefficients are packed without gaps.
    // A reader has to walk numFilt and order in the same sequence to find them.
    int filter = 0;
    int coefs = 0;
    for (int w = 0; w < windows; w++) {
        ti->numFilt[w] = static_cast<uint8_t>(ewac_GetBits(br, filterBits));
        if (ti->numFilt[w])
            ti->coefRes[w] = static_cast<uint8_t>(ewac_GetBits(br, 1) + 3);
        for (int f = 0; f < ti->numFilt[w]; f++, filter++) {
            ti->length[filter] = static_cast<uint8_t>(ewac_GetBits(br, lengthBits));
            ti->order[filter] = static_cast<uint8_t>(ewac_GetBits(br, orderBits));
            // A filter of order 0 has no direction, compression or coefficient bits, but it still
            // takes up a filter slot.
            if (!ti->order[filter])
                continue;
            if (coefs + ti->order[filter] > kAACMaxTNSCoefs)
                return AACErrSyntaxElement;
            ti->dir[filter] = static_cast<uint8_t>(ewac_GetBits(br, 1));
            const int compress = static_cast<int>(ewac_GetBits(br, 1));
            const int coefBits = ti->coefRes[w] - compress;
            for (int i = 0; i < ti->order[filter]; i++) {
                int value = static_cast<int>(ewac_GetBits(br, coefBits));
                // Sign extension from coefBits: with 3 bits, a raw 6 has its top bit set and
                // becomes 6 - 8 = -2.
                if (value & (1 << (coefBits - 1)))
                    value -= 1 << coefBits;
                ti->coef[coefs++] = static_cast<int8_t>(value);
            }
        }
    }
    return AACErrNone;
}

void decodeGainControlData(AACBitReader* br, const AACICSInfo* icsInfo, AACGainControlInfo* gi)
{
    struct WindowLayout {
        int windows;
        int firstLocBits;
        int otherLocBits;
    };
    // Indexed by winSequence. The first window can have a location width of its own: in row 1,
    // window 0 reads 4 bits and window 1 reads 2.
    static constexpr WindowLayout kLayouts[4] = {{1, 5, 5}, {2, 4, 2}, {8, 2, 2}, {2, 4, 5}};
    gi->gainControlDataPresent = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (!gi->gainControlDataPresent)
        return;
    const WindowLayout& layout = kLayouts[icsInfo->winSequence & 3];
    gi->maxBand = static_cast<uint8_t>(ewac_GetBits(br, 2));
    for (int band = 0; band < gi->maxBand; band++) {
        for (int w = 0; w < layout.windows; w++) {
            gi->adjNum[band][w] = static_cast<uint8_t>(ewac_GetBits(br, 3));
            for (int a = 0; a < gi->adjNum[band][w]; a++) {
                gi->alevCode[band][w][a] = static_cast<uint8_t>(ewac_GetBits(br, 4));
                gi->alocCode[band][w][a] =
                    static_cast<uint8_t>(ewac_GetBits(br, w == 0 ? layout.firstLocBits : layout.otherLocBits));
            }
        }
    }
}

}  // namespace

int ewac_DecodeNoiselessData(AACDecoderInstance* inst, AACInputPosition* pos, int ch)
{
    AACWorkState* ws = inst->psInfoBase;
    if (!ws)
        return AACErrNullPointer;
    AACICSInfo* icsInfo = &ws->icsInfo[ch];
    AACBitReader br;
    ewac_BeginParse(&br, *pos);

    ws->globalGain[ch] = static_cast<int>(ewac_GetBits(&br, 8));
    int err = AACErrNone;
    // With a common window this channel has no window info of its own in the stream, so
    // icsInfo[ch] must be filled before the call.
    if (!ws->commonWin)
        err = ewac_DecodeICSInfo(&br, icsInfo, ws->sampRateIdx);
    if (!err)
        err = decodeSectionData(&br, icsInfo, ws->sfbCodeBook[ch]);
    if (err)
        return err;
    decodeScaleFactors(&br, icsInfo, ws->globalGain[ch], ws->sfbCodeBook[ch], ws->scaleFactors[ch]);
    err = decodePulseData(&br, &ws->pulseInfo[ch], ws->sampRateIdx);
    if (!err)
        err = decodeTNSData(&br, icsInfo, &ws->tnsInfo[ch]);
    if (err)
        return err;
    decodeGainControlData(&br, icsInfo, &ws->gainControlInfo[ch]);
    err = icsInfo->winSequence == AACEightShort ? ewac_DecodeSpectrumShort(ws, &br, ch)
                                                 : ewac_DecodeSpectrumLong(ws, &br, ch);
    if (err)
        return err;
    err = ewac_EndParse(&br, pos);
    if (err)
        return err;
    // OR keeps the flag set by another channel when this one has no TNS data.
    inst->tnsUsed |= ws->tnsInfo[ch].tnsDataPresent;
    return AACErrNone;
}
