/*
 * Walks the bits of AAC raw data block elements without decoding any audio, to find whether an
 * element is well formed and to leave the reader at its end. The single, pair and coupling readers
 * all go through readChannelStream, which takes the parts of one channel stream in bitstream
 * order. ChannelStreamInfo carries the window layout and codebooks from the early parts to the
 * later ones, whose sizes depend on them. A channel stream states no length of its own, so one
 * miscounted bit shifts everything after it. Sampling indexes must be 0 to 12, because they index
 * the 13-entry tables unchecked.
 */
#include "app/MediaSupport/KZAACSyntax.h"

#include <algorithm>
#include <cstdint>

#include "app/MediaSupport/KZBitReader.h"
#include "framework/codecs/audio/aac/aac_huffman_tables.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// Only the object types that change the syntax are named. For any other value, prediction and gain
// control are refused and long-window noise shaping filters are limited to order 12.
constexpr int kObjectTypeMain = 1;
constexpr int kObjectTypeSSR = 3;
constexpr int kObjectTypeLTP = 4;

// The one window sequence with eight short windows; the other three values use the long-window
// bands.
constexpr int kEightShortSequence = 2;
constexpr unsigned kEscapeCodebook = 11;
constexpr unsigned kReservedCodebook = 12;
constexpr unsigned kNoiseCodebook = 13;
constexpr int kMaximumLongTermPredictionBands = 40;
// An escape value has at most eight prefix ones (values below 2^13).
constexpr int kEscapeMaximumOnes = 8;
// In codebook 11 a magnitude of 16 is a marker: the real value follows as an escape.
constexpr std::int32_t kEscapeMagnitude = 16;
// Eight short windows that are all ungrouped give eight groups, the most possible.
constexpr int kMaximumGroups = 8;
// More than the 51 bands the table below allows at most, so bands under a checked maxBands stay
// inside the codebook array.
constexpr int kMaximumBands = 64;

// Scale-factor bands of a long (1,024-line) and a short (128-line) window by sampling index, and the bands
// with main-profile prediction.
constexpr int kLongWindowBands[13] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40, 40};
constexpr int kShortWindowBands[13] = {12, 12, 12, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15};
constexpr int kPredictionBands[13] = {33, 33, 38, 40, 40, 40, 41, 41, 37, 37, 37, 34, 34};

// The layout of one channel stream, filled by readChannelStreamInfo and then readSectionData. A
// channel pair passes one object through both channels: with a common window the second channel
// keeps the layout and overwrites only the codebooks.
struct ChannelStreamInfo {
    int windowSequence = 0;
    int maxBands = 0;
    int groups = 1;
    // Windows in each group. For a short sequence the first `groups` entries add up to 8; entries
    // beyond them may be left from an earlier channel and must not be read.
    int groupLengths[kMaximumGroups] = {1};
    // The section data: each band's codebook, by group.
    std::uint8_t codebooks[kMaximumGroups][kMaximumBands] = {};
    bool shortWindows() const { return windowSequence == kEightShortSequence; }
};

// Reads one codeword of a codebook (index 0 to 10: spectral codebooks 1 to 11; the scale-factor index) and
// answers its symbol; false past the end.
bool readCodeword(KZBitReader& reader, int book, std::int32_t* symbol) {
    // Codewords vary in length, so as many bits as the book's longest codeword are peeked, and
    // only the length the decoder reports is then consumed.
    const AACHuffInfo& info = ewac_huffTabInfo[book];
    const int length = ewac_DecodeHuffmanScalar(ewac_huffTabSymbols, &info,
                                                reader.peekBits(static_cast<unsigned>(info.maxBits)), symbol);
    reader.skipBits(static_cast<std::size_t>(length));
    return !reader.overrun();
}

// Moves to the next multiple of 8 bits from `base`, which need not be a byte boundary of the
// buffer. At 13 bits past the base, 13 % 8 is 5 and 3 bits are skipped; the outer % 8 makes an
// aligned reader skip 0 instead of 8.
void alignToByte(KZBitReader& reader, std::size_t base) {
    reader.skipBits((8 - (reader.position() - base) % 8) % 8);
}

void skipLongTermPrediction(KZBitReader& reader, int maxBands) {
    reader.skipBits(11 + 3);  // lag, coefficient
    // One flag for each band, up to the first 40 bands.
    reader.skipBits(static_cast<std::size_t>(std::min(maxBands, kMaximumLongTermPredictionBands)));
}

// Reads the window layout and rejects a band count above what the sampling rate has. That check is
// what keeps later indexing by band within the arrays and offset tables. `commonWindow` matters
// only for LTP, where a shared layout can hold a second set of prediction data for the other
// channel.
bool readChannelStreamInfo(KZBitReader& reader, int objectType, int samplingIndex, bool commonWindow,
                           ChannelStreamInfo& info) {
    if (reader.readBit()) return false;  // reserved
    info.windowSequence = static_cast<int>(reader.readBits(2));
    reader.skipBits(1);  // window shape
    if (info.shortWindows()) {
        info.maxBands = static_cast<int>(reader.readBits(4));
        // Window 1 to 7 each join the group before them when their bit (first bit first) is set.
        const std::uint32_t grouping = reader.readBits(7);
        // Set again here because the object may still hold the first channel's groups. As an
        // example, grouping bits 1101011 give groups of 3, 2 and 3 windows.
        info.groups = 1;
        info.groupLengths[0] = 1;
        for (int bit = 6; bit >= 0; --bit) {
            if ((grouping >> bit) & 1)
                ++info.groupLengths[info.groups - 1];
            else
                info.groupLengths[info.groups++] = 1;
        }
        return !reader.overrun() && info.maxBands <= kShortWindowBands[samplingIndex];
    }
    info.groups = 1;
    info.groupLengths[0] = 1;
    info.maxBands = static_cast<int>(reader.readBits(6));
    if (info.maxBands > kLongWindowBands[samplingIndex]) return false;
    if (reader.readBit()) {  // predictor data
        if (objectType == kObjectTypeMain) {
            if (reader.readBit()) reader.skipBits(5);  // predictor reset group
            // One flag for each predicted band: at sampling index 4 with 49 bands, 40 flags are
            // skipped.
            reader.skipBits(static_cast<std::size_t>(std::min(info.maxBands, kPredictionBands[samplingIndex])));
        } else if (objectType == kObjectTypeLTP) {
            if (reader.readBit()) skipLongTermPrediction(reader, info.maxBands);
            if (commonWindow && reader.readBit()) skipLongTermPrediction(reader, info.maxBands);
        } else {
            return false;  // prediction belongs to Main and LTP only
        }
    }
    return !reader.overrun();
}

// Section data: the codebook of each band.
bool readSectionData(KZBitReader& reader, ChannelStreamInfo& info) {
    const unsigned sectionBits = info.shortWindows() ? 3 : 5;
    // The all-ones length, 7 for short and 31 for long windows, means "add this and read on". For
    // long windows, 31 followed by 4 is a section of 35 bands.
    const std::uint32_t escape = (1u << sectionBits) - 1;
    for (int group = 0; group < info.groups; ++group) {
        int band = 0;
        while (band < info.maxBands) {
            const std::uint32_t codebook = reader.readBits(4);
            if (codebook == kReservedCodebook) return false;
            int length = 0;
            std::uint32_t increment;
            while ((increment = reader.readBits(sectionBits)) == escape && !reader.overrun()) length += static_cast<int>(escape);
            // A zero-length section leaves `band` where it was, so this check is also what ends
            // the outer loop when the data runs out.
            if (reader.overrun()) return false;
            length += static_cast<int>(increment);
            if (band + length > info.maxBands) return false;
            for (int end = band + length; band < end; ++band) info.codebooks[group][band] = static_cast<std::uint8_t>(codebook);
        }
    }
    return true;
}

// One scale-factor codeword for every band with a codebook; the first noise band has a 9-bit energy instead.
bool readScaleFactors(KZBitReader& reader, const ChannelStreamInfo& info) {
    // Holds across all groups: one channel stream has a single 9-bit noise energy, and later noise
    // bands use ordinary codewords.
    bool firstNoise = true;
    std::int32_t delta = 0;
    for (int group = 0; group < info.groups; ++group) {
        for (int band = 0; band < info.maxBands; ++band) {
            const unsigned codebook = info.codebooks[group][band];
            // Codebook 0 marks a band of zeros, which has no scale factor in the stream. Noise and
            // intensity bands do have an entry, though they have no spectral lines.
            if (codebook == 0) continue;
            if (codebook == kNoiseCodebook && firstNoise) {
                reader.skipBits(9);
                firstNoise = false;
                continue;
            }
            // The value itself is dropped; decoding it is the only way to learn how many bits it
            // takes.
            if (!readCodeword(reader, kAACHuffScaleFactorIndex, &delta)) return false;
        }
    }
    return !reader.overrun();
}

// An escape: prefix ones, a zero, then four more bits than ones.
bool skipEscape(KZBitReader& reader) {
    // The bits 110 are two ones and the closing zero, so 4 + 2 = 6 more bits follow. The limit of
    // eight ones also bounds the loop.
    int ones = 0;
    while (reader.readBit())
        if (++ones > kEscapeMaximumOnes) return false;
    reader.skipBits(static_cast<std::size_t>(4 + ones));
    return !reader.overrun();
}

// The codewords of `lines` spectral lines of one codebook, with the sign bits and escapes that follow them.
bool skipSpectralLines(KZBitReader& reader, unsigned codebook, int lines) {
    if (codebook == 0 || codebook > kEscapeCodebook) return true;  // zero, noise and intensity bands carry none
    const int book = static_cast<int>(codebook) - 1;
    // Codebooks 1 to 4 code four lines in a codeword, the others two.
    const int step = codebook <= 4 ? 4 : 2;
    std::int32_t symbol = 0;
    for (int line = 0; line < lines; line += step) {
        if (!readCodeword(reader, book, &symbol)) return false;
        if (codebook <= 4) {
            // The decoded symbol packs the number of sign bits above the line values, at bit 12
            // for four-line books and at bit 10 for two-line books below 11. Zero lines have no
            // sign bit, so the count varies.
            reader.skipBits(static_cast<std::size_t>((symbol >> 12) & 7));
        } else if (codebook < kEscapeCodebook) {
            reader.skipBits(static_cast<std::size_t>((symbol >> 10) & 3));
        } else {
            // Sign bits come before the escapes, and the escapes follow in line order. Symbol 9219
            // is 2 << 12 | 16 << 6 | 3: two sign bits are skipped, then one escape for the first
            // magnitude, 16.
            reader.skipBits(static_cast<std::size_t>((symbol >> 12) & 3));
            for (const std::int32_t magnitude : {(symbol >> 6) & 63, symbol & 63})
                if (magnitude == kEscapeMagnitude && !skipEscape(reader)) return false;
        }
    }
    return !reader.overrun();
}

// Needs the section data read first, since each band's codebook decides how its lines are coded.
bool readSpectralData(KZBitReader& reader, const ChannelStreamInfo& info, int samplingIndex) {
    // 7,350 Hz (the last index) has the bands of 8 kHz.
    const int bandsIndex = std::min(samplingIndex, kAACNumSampleRates - 1);
    const std::int16_t* offsets =
        info.shortWindows() ? ewac_sfBandOffsetsShort(bandsIndex) : ewac_sfBandOffsetsLong(bandsIndex);
    for (int group = 0; group < info.groups; ++group) {
        for (int band = 0; band < info.maxBands; ++band) {
            // The windows of a group share a codebook and are coded together: a 4-line band in a
            // group of 3 windows has 12 lines.
            const int lines = (offsets[band + 1] - offsets[band]) * info.groupLengths[group];
            if (!skipSpectralLines(reader, info.codebooks[group][band], lines)) return false;
        }
    }
    return true;
}

bool readPulseData(KZBitReader& reader, const ChannelStreamInfo& info, int samplingIndex) {
    if (info.shortWindows()) return false;  // pulses belong to long windows only
    // The field stores one less than the count, so 1 to 4 pulses follow the start band, each with
    // a 5-bit offset and a 4-bit amplitude.
    const std::uint32_t pulses = reader.readBits(2) + 1;
    if (static_cast<int>(reader.readBits(6)) >= kLongWindowBands[samplingIndex]) return false;
    reader.skipBits(pulses * (5 + 4));
    return !reader.overrun();
}

// The filter data repeats for each window, eight times in a short sequence, whatever the grouping.
// Short windows use narrower fields for filter count, length and order.
bool readTemporalNoiseShaping(KZBitReader& reader, const ChannelStreamInfo& info, int objectType) {
    const bool shortWindows = info.shortWindows();
    const int windows = shortWindows ? 8 : 1;
    const std::uint32_t maximumOrder = shortWindows ? 7 : objectType == kObjectTypeMain ? 20 : 12;
    for (int window = 0; window < windows; ++window) {
        const std::uint32_t filters = reader.readBits(shortWindows ? 1 : 2);
        if (filters == 0) continue;
        // Present only when the window has filters, and shared by all of them.
        const std::uint32_t resolution = reader.readBit();
        for (std::uint32_t filter = 0; filter < filters; ++filter) {
            reader.skipBits(shortWindows ? 4 : 6);  // length
            const std::uint32_t order = reader.readBits(shortWindows ? 3 : 5);
            if (order > maximumOrder) return false;
            if (order == 0) continue;
            reader.skipBits(1);  // direction
            const std::uint32_t compress = reader.readBit();
            // Each coefficient takes 3 or 4 bits by resolution, less one when compressed. Order 12
            // with resolution 1 and no compression skips 48 bits.
            reader.skipBits(order * (3 + resolution - compress));
        }
    }
    return !reader.overrun();
}

bool readGainControl(KZBitReader& reader, const ChannelStreamInfo& info, int objectType) {
    if (objectType != kObjectTypeSSR) return false;  // gain control belongs to SSR only
    // Windows and the width of the location codes of each, by window sequence.
    static constexpr int kWindows[4] = {1, 2, 8, 2};
    static constexpr int kLocationBits[4][2] = {{5, 5}, {4, 2}, {2, 2}, {4, 5}};
    const std::uint32_t bands = reader.readBits(2);
    const int sequence = info.windowSequence;
    for (std::uint32_t band = 1; band <= bands; ++band) {
        for (int window = 0; window < kWindows[sequence]; ++window) {
            const std::uint32_t adjustments = reader.readBits(3);
            // Each adjustment has a 4-bit level and a location code whose width can differ between
            // the first window and the later ones.
            reader.skipBits(adjustments * (4 + static_cast<std::uint32_t>(kLocationBits[sequence][window == 0 ? 0 : 1])));
        }
    }
    return !reader.overrun();
}

// Reads the parts in the fixed order of the bitstream. With a common window, `info` must already
// be filled by the caller, as the stream then has no layout of its own. The three optional parts
// each start with a presence bit, which is read even when the part is absent.
KZAACElementStatus readChannelStream(KZBitReader& reader, int objectType, int samplingIndex, bool commonWindow,
                                     ChannelStreamInfo& info) {
    reader.skipBits(8);  // global gain
    if (!commonWindow && !readChannelStreamInfo(reader, objectType, samplingIndex, false, info))
        return KZAACElementStatus::Invalid;
    if (!readSectionData(reader, info) || !readScaleFactors(reader, info)) return KZAACElementStatus::Invalid;
    if (reader.readBit() && !readPulseData(reader, info, samplingIndex)) return KZAACElementStatus::Invalid;
    if (reader.readBit() && !readTemporalNoiseShaping(reader, info, objectType)) return KZAACElementStatus::Invalid;
    if (reader.readBit() && !readGainControl(reader, info, objectType)) return KZAACElementStatus::Invalid;
    if (!readSpectralData(reader, info, samplingIndex)) return KZAACElementStatus::Invalid;
    return reader.overrun() ? KZAACElementStatus::Invalid : KZAACElementStatus::Read;
}

}  // namespace

namespace KZAACSyntax {

KZAACElementStatus readSingleChannelElement(KZBitReader& reader, int objectType, int samplingIndex) {
    reader.skipBits(4);  // instance tag
    ChannelStreamInfo info;
    return readChannelStream(reader, objectType, samplingIndex, false, info);
}

KZAACElementStatus readChannelPairElement(KZBitReader& reader, int objectType, int samplingIndex) {
    reader.skipBits(4);
    const bool commonWindow = reader.readBit();
    ChannelStreamInfo info;
    if (commonWindow) {
        if (!readChannelStreamInfo(reader, objectType, samplingIndex, true, info)) return KZAACElementStatus::Invalid;
        const std::uint32_t maskPresent = reader.readBits(2);
        if (maskPresent == 3) return KZAACElementStatus::Invalid;
        // Value 1 sends one flag for each group and band, so 3 groups of 12 bands take 36 bits.
        // Values 0 and 2 apply to all bands and send no flags.
        if (maskPresent == 1) reader.skipBits(static_cast<std::size_t>(info.groups * info.maxBands));
    }
    for (int channel = 0; channel < 2; ++channel) {
        const KZAACElementStatus status = readChannelStream(reader, objectType, samplingIndex, commonWindow, info);
        if (status != KZAACElementStatus::Read) return status;
    }
    return KZAACElementStatus::Read;
}

KZAACElementStatus readCouplingChannelElement(KZBitReader& reader, int objectType, int samplingIndex) {
    reader.skipBits(4);  // instance tag
    const bool independentlySwitched = reader.readBit();
    const std::uint32_t targets = reader.readBits(3) + 1;
    int gainLists = 0;
    for (std::uint32_t target = 0; target < targets; ++target) {
        // Each target takes one gain list, and a pair coupled on both left and right takes two. A
        // single channel and such a pair make 3 lists.
        ++gainLists;
        const bool pair = reader.readBit();
        reader.skipBits(4);  // target's instance tag
        if (pair) {
            const bool left = reader.readBit();
            const bool right = reader.readBit();
            if (left && right) ++gainLists;
        }
    }
    reader.skipBits(1 + 1 + 2);  // domain, gain element sign and scale
    ChannelStreamInfo info;
    const KZAACElementStatus status = readChannelStream(reader, objectType, samplingIndex, false, info);
    if (status != KZAACElementStatus::Read) return status;
    std::int32_t gain = 0;
    // Starts at 1 because the first list is not sent in the stream.
    for (int list = 1; list < gainLists; ++list) {
        // The short circuit matters: an independently switched element has no bit here and always
        // uses one common gain.
        const bool common = independentlySwitched || reader.readBit();
        if (common) {
            if (!readCodeword(reader, kAACHuffScaleFactorIndex, &gain)) return KZAACElementStatus::Invalid;
            continue;
        }
        // Separate gains follow the codebooks of the coupling channel's own stream, so `info` must
        // still hold them.
        for (int group = 0; group < info.groups; ++group)
            for (int band = 0; band < info.maxBands; ++band)
                if (info.codebooks[group][band] != 0 && !readCodeword(reader, kAACHuffScaleFactorIndex, &gain))
                    return KZAACElementStatus::Invalid;
    }
    return reader.overrun() ? KZAACElementStatus::Invalid : KZAACElementStatus::Read;
}

KZAACElementStatus skipDataStreamElement(KZBitReader& reader, std::size_t alignmentBase) {
    reader.skipBits(4);
    const bool align = reader.readBit();
    std::uint32_t count = reader.readBits(8);
    // 255 announces a second count byte to add: 255 then 10 means 265 bytes.
    if (count == 255) count += reader.readBits(8);
    if (align) alignToByte(reader, alignmentBase);
    // The payload must fit in what is left before it is skipped.
    if (reader.overrun() || reader.bitsLeft() < std::size_t{count} * 8) return KZAACElementStatus::Invalid;
    reader.skipBits(std::size_t{count} * 8);
    return KZAACElementStatus::Read;
}

int readProgramConfigElement(KZBitReader& reader, std::size_t alignmentBase) {
    reader.skipBits(4 + 2 + 4);  // instance tag, object type, sampling index
    const std::uint32_t front = reader.readBits(4), side = reader.readBits(4), back = reader.readBits(4);
    const std::uint32_t lfe = reader.readBits(2), associatedData = reader.readBits(3), coupling = reader.readBits(4);
    if (reader.readBit()) reader.skipBits(4);  // mono mixdown
    if (reader.readBit()) reader.skipBits(4);  // stereo mixdown
    if (reader.readBit()) reader.skipBits(3);  // matrix mixdown
    int channels = 0;
    // A set bit marks a channel pair, which counts as 2. One single and one pair in front, one
    // pair at the back and one LFE give 1 + 2 + 2 + 1 = 6 channels.
    for (std::uint32_t i = 0; i < front + side + back; ++i) {
        channels += reader.readBit() ? 2 : 1;
        reader.skipBits(4);
    }
    channels += static_cast<int>(lfe);
    // LFE and data elements are 4-bit tags; coupling elements have one more flag bit. Neither data
    // nor coupling elements add to the channel count.
    reader.skipBits(4 * (lfe + associatedData) + 5 * coupling);
    alignToByte(reader, alignmentBase);
    const std::uint32_t commentBytes = reader.readBits(8);
    if (reader.overrun() || reader.bitsLeft() < std::size_t{commentBytes} * 8) return -1;
    reader.skipBits(std::size_t{commentBytes} * 8);
    return channels;
}

}  // namespace KZAACSyntax
