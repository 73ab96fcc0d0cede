/*
 * Writes SBR payloads from a set of options and splices them as fill elements into existing ADTS
 * frames. writeSBRPayload() derives the band counts with the decoder's own table code, then emits
 * the fields in bitstream order through the small writers. spliceFills() walks a frame with a
 * decoder instance to find where its channel elements end, copies the bits around those points and
 * corrects the frame length. spliceSBRStream() does this for a whole stream, asking a callback for
 * each frame's options; the two functions at the end are such callbacks.
 */
#include "tests/support/aac/aac_sbr_payload_writer.h"

#include <functional>

#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_sbr_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// The canonical codeword of a difference in an SBR Huffman table.
void putSymbol(AACTestBitWriter& w, int table, int delta)
{
    const AACHuffInfo& info = ewac_sbrHuffInfo[table];
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= info.maxBits; length++) {
        for (int i = 0; i < info.count[length - 1]; i++, index++, code++) {
            if (ewac_sbrHuffSymbols[info.offset + index] == delta) {
                w.put(code, length);
                return;
            }
        }
        code <<= 1;
    }
}

// Width of the transient pointer, which ranges from 0 to the number of envelopes: 1 envelope needs
// 1 bit, 2 or 3 need 2, and 4 need 3.
int pointerBits(int envelopes)
{
    int bits = 0;
    while ((1 << bits) < envelopes + 1)
        bits++;
    return bits;
}

// Class 0 divides the frame evenly into a power of two; in the other classes each relative border
// adds one envelope to the first.
int envelopeCount(const SBRPayloadOptions& o)
{
    if (o.frameClass == 0)
        return 1 << o.envelopesLog2;
    return static_cast<int>(o.relativeLeading.size() + o.relativeTrailing.size()) + 1;
}

void writeGrid(AACTestBitWriter& w, const SBRPayloadOptions& o)
{
    w.put(static_cast<uint32_t>(o.frameClass), 2);
    const int envelopes = envelopeCount(o);
    const auto relatives = [&](const std::vector<int>& borders) {
        // Relative borders of 2, 4, 6 or 8 are stored as 0 to 3, so 6 becomes 2.
        for (int b : borders)
            w.put(static_cast<uint32_t>((b - 2) / 2), 2);
    };
    switch (o.frameClass) {
    case 0:
        w.put(static_cast<uint32_t>(o.envelopesLog2), 2);
        // This class sends one resolution bit for all its envelopes; the others send one per
        // envelope, here all alike, which lets Layout keep a single band count.
        w.put(static_cast<uint32_t>(o.freqRes), 1);
        break;
    case 1:
        w.put(static_cast<uint32_t>(o.trailingBorder), 2);
        w.put(static_cast<uint32_t>(o.relativeTrailing.size()), 2);
        relatives(o.relativeTrailing);
        w.put(static_cast<uint32_t>(o.pointer), pointerBits(envelopes));
        for (int e = 0; e < envelopes; e++)
            w.put(static_cast<uint32_t>(o.freqRes), 1);
        break;
    case 2:
        w.put(static_cast<uint32_t>(o.leadingBorder), 2);
        w.put(static_cast<uint32_t>(o.relativeLeading.size()), 2);
        relatives(o.relativeLeading);
        w.put(static_cast<uint32_t>(o.pointer), pointerBits(envelopes));
        for (int e = 0; e < envelopes; e++)
            w.put(static_cast<uint32_t>(o.freqRes), 1);
        break;
    default:
        w.put(static_cast<uint32_t>(o.leadingBorder), 2);
        w.put(static_cast<uint32_t>(o.trailingBorder), 2);
        w.put(static_cast<uint32_t>(o.relativeLeading.size()), 2);
        w.put(static_cast<uint32_t>(o.relativeTrailing.size()), 2);
        relatives(o.relativeLeading);
        relatives(o.relativeTrailing);
        w.put(static_cast<uint32_t>(o.pointer), pointerBits(envelopes));
        for (int e = 0; e < envelopes; e++)
            w.put(static_cast<uint32_t>(o.freqRes), 1);
        break;
    }
}

struct Layout {
    int bands;  // of the envelopes' frequency resolution
    int noiseBands;
    int highBands;
};

// Writes the envelope values of one channel, or the balance between two coupled channels. The
// coding direction must match the flags writeChannelHead() sent, since those tell the reader which
// Huffman table follows.
void writeEnvelopes(AACTestBitWriter& w, const SBRPayloadOptions& o, const Layout& layout, bool balance)
{
    const int envelopes = envelopeCount(o);
    // A single envelope of class 0 uses the fine 1.5 dB step whatever the header says. Taking the
    // header's value here would pick other tables and start widths than the reader expects.
    const int ampRes = o.frameClass == 0 && envelopes == 1 ? 0 : o.ampRes;
    int tTable = ampRes ? kSBRHuffTEnv30 : kSBRHuffTEnv15;
    int fTable = ampRes ? kSBRHuffFEnv30 : kSBRHuffFEnv15;
    if (balance) {
        tTable = ampRes ? kSBRHuffTEnvBal30 : kSBRHuffTEnvBal15;
        fTable = ampRes ? kSBRHuffFEnvBal30 : kSBRHuffFEnvBal15;
    }
    // The fine step needs one bit more for the same range, and balance one bit less than level.
    const int startBits = balance ? (ampRes ? 5 : 6) : (ampRes ? 6 : 7);
    const int scale = ampRes ? 1 : 2;  // the options give 3 dB steps
    for (int e = 0; e < envelopes; e++) {
        // Zero time differences repeat the previous envelope, and here band 0 is a Huffman symbol
        // too. Envelope 0 is coded along frequency, with a plain start value.
        if (o.timeDeltas && e > 0) {
            for (int b = 0; b < layout.bands; b++)
                putSymbol(w, tTable, 0);
            continue;
        }
        if (balance) {
            // The balance option counts in fine steps, so the coarse step halves it, whereas the
            // level options are doubled for the fine step: a start of 20 is sent as 20 in 6 bits
            // or as 40 in 7.
            w.put(static_cast<uint32_t>(ampRes ? o.balance / 2 : o.balance), startBits);
            for (int b = 1; b < layout.bands; b++)
                putSymbol(w, fTable, 0);
        } else {
            w.put(static_cast<uint32_t>(o.envelopeStart * scale), startBits);
            for (int b = 1; b < layout.bands; b++)
                putSymbol(w, fTable, o.envelopeSlope * scale);
        }
    }
}

void writeNoise(AACTestBitWriter& w, const SBRPayloadOptions& o, const Layout& layout, bool balance)
{
    // A frame with more than one envelope carries two noise floors; writeChannelHead() sends its
    // noise flags by the same rule. Zero differences keep every band at the start value.
    const int floors = envelopeCount(o) > 1 ? 2 : 1;
    for (int n = 0; n < floors; n++) {
        w.put(static_cast<uint32_t>(balance ? 6 : o.noiseLevel), 5);  // 6: centre
        for (int b = 1; b < layout.noiseBands; b++)
            putSymbol(w, balance ? kSBRHuffFNoiseBal30 : kSBRHuffFNoise30, 0);
    }
}

// One direction flag per envelope, then one per noise floor: 1 codes along time, 0 along
// frequency. Noise is sent along frequency.
void writeChannelHead(AACTestBitWriter& w, const SBRPayloadOptions& o)
{
    const int envelopes = envelopeCount(o);
    for (int e = 0; e < envelopes; e++)
        w.put(o.timeDeltas && e > 0 ? 1 : 0, 1);
    for (int n = 0; n < (envelopes > 1 ? 2 : 1); n++)
        w.put(0, 1);
}

void writeInverseFilter(AACTestBitWriter& w, const SBRPayloadOptions& o, const Layout& layout)
{
    for (int b = 0; b < layout.noiseBands; b++)
        w.put(static_cast<uint32_t>(o.inverseFilterMode), 2);
}

void writeSinusoids(AACTestBitWriter& w, const SBRPayloadOptions& o, const Layout& layout)
{
    w.put(o.sinusoidBands.empty() ? 0 : 1, 1);
    if (o.sinusoidBands.empty())
        return;
    for (int b = 0; b < layout.highBands; b++) {
        bool on = false;
        // Listed bands at or above highBands have no bit and drop out: {1, 4, 7} with six high
        // bands sets bits 1 and 4.
        for (int s : o.sinusoidBands)
            on = on || s == b;
        w.put(on ? 1 : 0, 1);
    }
}

void writeExtended(AACTestBitWriter& w, const SBRPayloadOptions& o)
{
    w.put(o.extendedDataBytes ? 1 : 0, 1);
    if (!o.extendedDataBytes)
        return;
    // A size of 15 or more is sent as 15 plus the remainder in 8 bits: 20 bytes become 15 and 5.
    // The largest size that fits is 270.
    if (o.extendedDataBytes >= 15) {
        w.put(15, 4);
        w.put(static_cast<uint32_t>(o.extendedDataBytes - 15), 8);
    } else {
        w.put(static_cast<uint32_t>(o.extendedDataBytes), 4);
    }
    for (int i = 0; i < o.extendedDataBytes; i++)
        w.put(0xA5, 8);
}

}  // namespace

std::vector<uint8_t> writeSBRPayload(const SBRPayloadOptions& o, int channels, int coreRate)
{
    SBRHeader header{};
    header.startFreq = static_cast<uint8_t>(o.startFreq);
    header.stopFreq = static_cast<uint8_t>(o.stopFreq);
    header.crossOverBand = static_cast<uint8_t>(o.crossOverBand);
    // When an extra header part is not sent, the reader falls back on default values. The tables
    // must be computed from those and not from the options, or the band counts would differ.
    header.freqScale = static_cast<uint8_t>(o.headerExtra1 ? o.freqScale : 2);
    header.alterScale = static_cast<uint8_t>(o.headerExtra1 ? o.alterScale : 1);
    header.noiseBands = static_cast<uint8_t>(o.headerExtra1 ? o.noiseBands : 2);
    header.limiterBands = static_cast<uint8_t>(o.headerExtra2 ? o.limiterBands : 2);
    SBRFreqTables freq{};
    // SBR runs at twice the core rate, so the tables are looked up for the output rate.
    const int rateIdx = ewac_GetSampRateIdx(2 * coreRate);
    Layout layout{};
    // If the rate or the frequency settings are refused, layout stays zero. The payload is still
    // written, with start values but no data for further bands.
    if (rateIdx >= 0 && rateIdx < kSBRNumRates && ewac_CalcFreqTables(&header, &freq, rateIdx) == 0)
        layout = {o.freqRes ? freq.nHigh : freq.nLow, freq.numNoiseFloorBands, freq.nHigh};

    AACTestBitWriter w;
    w.put(static_cast<uint32_t>(o.extensionType), 4);
    // Type 14 has a 10-bit checksum field ahead of the header flag; a fixed pattern fills it, not
    // a computed value.
    if (o.extensionType == 14)
        w.put(0x155, 10);
    w.put(o.header ? 1 : 0, 1);
    // Without a header the reader keeps its earlier settings, while layout still follows the
    // options given here. They must then agree with the last header sent.
    if (o.header) {
        w.put(static_cast<uint32_t>(o.ampRes), 1);
        w.put(static_cast<uint32_t>(o.startFreq), 4);
        w.put(static_cast<uint32_t>(o.stopFreq), 4);
        w.put(static_cast<uint32_t>(o.crossOverBand), 3);
        w.put(0, 2);
        w.put(o.headerExtra1 ? 1 : 0, 1);
        w.put(o.headerExtra2 ? 1 : 0, 1);
        if (o.headerExtra1) {
            w.put(static_cast<uint32_t>(o.freqScale), 2);
            w.put(static_cast<uint32_t>(o.alterScale), 1);
            w.put(static_cast<uint32_t>(o.noiseBands), 2);
        }
        if (o.headerExtra2) {
            w.put(static_cast<uint32_t>(o.limiterBands), 2);
            w.put(static_cast<uint32_t>(o.limiterGains), 2);
            w.put(static_cast<uint32_t>(o.interpFreq), 1);
            w.put(static_cast<uint32_t>(o.smoothMode), 1);
        }
    }
    w.put(0, 1);  // no extra data
    if (channels == 1) {
        writeGrid(w, o);
        writeChannelHead(w, o);
        writeInverseFilter(w, o, layout);
        writeEnvelopes(w, o, layout, false);
        writeNoise(w, o, layout, false);
    } else {
        w.put(o.coupling ? 1 : 0, 1);
        // Coupled channels share one grid and one set of filter modes, and all level data comes
        // before the balance data. Uncoupled channels alternate field by field instead, with both
        // envelope sets before both noise sets.
        if (o.coupling) {
            writeGrid(w, o);
            writeChannelHead(w, o);
            writeChannelHead(w, o);
            writeInverseFilter(w, o, layout);
            writeEnvelopes(w, o, layout, false);
            writeNoise(w, o, layout, false);
            writeEnvelopes(w, o, layout, true);
            writeNoise(w, o, layout, true);
        } else {
            writeGrid(w, o);
            writeGrid(w, o);
            writeChannelHead(w, o);
            writeChannelHead(w, o);
            writeInverseFilter(w, o, layout);
            writeInverseFilter(w, o, layout);
            writeEnvelopes(w, o, layout, false);
            writeEnvelopes(w, o, layout, false);
            writeNoise(w, o, layout, false);
            writeNoise(w, o, layout, false);
        }
    }
    for (int c = 0; c < channels; c++)
        writeSinusoids(w, o, layout);
    writeExtended(w, o);
    return w.bytes();
}

namespace {

// Returns the frame with a fill element after its first channel element, or after every one if
// allElements is set. payloadFor receives the element's channel count. The result is empty if the
// frame is shorter than an ADTS header, fails to parse or has no single or pair element.
std::vector<uint8_t> spliceFills(const std::vector<uint8_t>& frame,
                                 const std::function<std::vector<uint8_t>(int channels)>& payloadFor, bool allElements)
{
    if (frame.size() < 7)
        return {};
    AACDecoderInstance* inst = AACInitDecoder();
    AACInputPosition pos = {frame.data(), 0, static_cast<int>(frame.size()) * 8};
    struct Splice {
        int bit;
        int channels;
    };
    std::vector<Splice> splices;
    int err = ewac_UnpackADTSHeader(inst, &pos);
    while (!err) {
        err = ewac_DecodeNextElement(inst, &pos);
        if (err || inst->currBlockID == AACElementEND)
            break;
        const int channels = ewac_elementNumChans[inst->currBlockID];
        // An element's length is not stored in the stream, so its data has to be decoded to reach
        // its end.
        for (int ch = 0; ch < channels && !err; ch++)
            err = ewac_DecodeNoiselessData(inst, &pos, ch);
        // A fill element applies to the channel element just before it, so the place to insert is
        // the bit right after that element.
        if (!err && (inst->currBlockID == AACElementSCE || inst->currBlockID == AACElementCPE))
            splices.push_back({static_cast<int>(pos.buf - frame.data()) * 8 + pos.bitOffset, channels});
    }
    const int endBits = static_cast<int>(pos.buf - frame.data()) * 8 + pos.bitOffset;
    AACFreeDecoder(inst);
    if (err || splices.empty())
        return {};

    AACTestBitWriter w;
    // Copies bit by bit, because elements do not end on byte boundaries. Bit 13 is read from byte
    // 1 with a shift of 2.
    const auto copyBits = [&](int from, int to) {
        for (int b = from; b < to; b++)
            w.put((frame[static_cast<size_t>(b / 8)] >> (7 - b % 8)) & 1, 1);
    };
    int at = 0;
    for (const Splice& splice : splices) {
        copyBits(at, splice.bit);
        at = splice.bit;
        const std::vector<uint8_t> payload = payloadFor(splice.channels);
        // An empty payload adds no fill element; at has already moved on, so the next copy
        // continues without a gap.
        if (payload.empty())
            continue;
        w.put(AACElementFIL, 3);
        const int count = static_cast<int>(payload.size());
        // The escape here counts from 14, not 15 as in the extended data: a payload of 20 bytes is
        // sent as 15 and 6. The largest payload that fits is 269 bytes.
        if (count >= 15) {
            w.put(15, 4);
            w.put(static_cast<uint32_t>(count - 14), 8);
        } else {
            w.put(static_cast<uint32_t>(count), 4);
        }
        for (uint8_t byte : payload)
            w.put(byte, 8);
        if (!allElements)
            break;
    }
    copyBits(at, endBits);  // the rest of the block up to and with END
    w.alignToByte();
    std::vector<uint8_t> out = w.bytes();
    const int length = static_cast<int>(out.size());
    // The 13-bit frame length spans three header bytes, and the masks keep the neighbouring
    // fields. A length of 700 puts 0 in byte 3, 87 in byte 4 and 4 in the top three bits of byte
    // 5.
    out[3] = static_cast<uint8_t>((out[3] & 0xfc) | ((length >> 11) & 0x03));
    out[4] = static_cast<uint8_t>((length >> 3) & 0xff);
    out[5] = static_cast<uint8_t>((out[5] & 0x1f) | ((length & 0x07) << 5));
    return out;
}

}  // namespace

std::vector<uint8_t> spliceSBRFill(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& payload)
{
    return spliceFills(frame, [&](int) { return payload; }, false);
}

// Builds the payload anew for each element, since a single channel and a pair have different
// layouts.
std::vector<uint8_t> spliceSBRFillEveryElement(const std::vector<uint8_t>& frame, const SBRPayloadOptions& options,
                                               int coreRate)
{
    return spliceFills(frame, [&](int channels) { return writeSBRPayload(options, channels, coreRate); }, true);
}

std::vector<uint8_t> spliceSBRStream(const std::vector<uint8_t>& adts, int channels, int coreRate,
                                     SBRPayloadOptions (*options)(int frame))
{
    std::vector<uint8_t> out;
    int index = 0;
    for (const auto& frame : splitADTSFrames(adts)) {
        // Just one branch runs, so index goes up once per frame. Above two channels a frame holds
        // several elements, each with its own payload.
        const std::vector<uint8_t> spliced =
            channels > 2 ? spliceSBRFillEveryElement(frame, options(index++), coreRate)
                         : spliceSBRFill(frame, writeSBRPayload(options(index++), channels, coreRate));
        // One frame that cannot be spliced empties the whole result, so a caller never gets a
        // stream with a gap.
        if (spliced.empty())
            return {};
        out.insert(out.end(), spliced.begin(), spliced.end());
    }
    return out;
}

SBRPayloadOptions inverseFilteringPayload(int frame)
{
    SBRPayloadOptions o;
    // Holds each mode for four frames, so the chirp factors can settle before the next change:
    // frames 4 to 7 use mode 1, and frame 16 is back at mode 0.
    o.inverseFilterMode = (frame / 4) % 4;
    return o;
}

SBRPayloadOptions noiseAndSinusoidsPayload(int frame)
{
    SBRPayloadOptions o;
    o.noiseLevel = 2 + frame % 3;
    o.sinusoidBands = {1, 4, 7};
    // Every fourth frame keeps band 4, drops 1 and 7 and adds 2, so sinusoids that continue, stop
    // and start all occur. With the noise level cycling through 2, 3 and 4, the pattern repeats
    // after 12 frames.
    if (frame % 4 == 3)
        o.sinusoidBands = {2, 4};
    return o;
}
