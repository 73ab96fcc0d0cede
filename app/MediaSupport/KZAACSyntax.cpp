#include "app/MediaSupport/KZAACSyntax.h"

#include <algorithm>

#include "app/MediaSupport/KZBitReader.h"

namespace {

constexpr int kObjectTypeMain = 1;
constexpr int kObjectTypeSSR = 3;
constexpr int kObjectTypeLTP = 4;

constexpr int kEightShortSequence = 2;
constexpr unsigned kReservedCodebook = 12;
constexpr int kMaximumLongTermPredictionBands = 40;

// Scale-factor bands of a long (1,024-line) and a short (128-line) window by sampling index, and the bands
// with main-profile prediction.
constexpr int kLongWindowBands[13] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40, 40};
constexpr int kShortWindowBands[13] = {12, 12, 12, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15};
constexpr int kPredictionBands[13] = {33, 33, 38, 40, 40, 40, 41, 41, 37, 37, 37, 34, 34};

struct ChannelStreamInfo {
    int windowSequence = 0;
    int maxBands = 0;
    int groups = 1;
    bool shortWindows() const { return windowSequence == kEightShortSequence; }
};

void alignToByte(KZBitReader& reader, std::size_t base) {
    reader.skipBits((8 - (reader.position() - base) % 8) % 8);
}

void skipLongTermPrediction(KZBitReader& reader, int maxBands) {
    reader.skipBits(11 + 3);  // lag, coefficient
    reader.skipBits(static_cast<std::size_t>(std::min(maxBands, kMaximumLongTermPredictionBands)));
}

bool readChannelStreamInfo(KZBitReader& reader, int objectType, int samplingIndex, bool commonWindow,
                           ChannelStreamInfo& info) {
    if (reader.readBit()) return false;  // reserved
    info.windowSequence = static_cast<int>(reader.readBits(2));
    reader.skipBits(1);  // window shape
    if (info.shortWindows()) {
        info.maxBands = static_cast<int>(reader.readBits(4));
        const std::uint32_t grouping = reader.readBits(7);
        info.groups = 1;
        for (int bit = 0; bit < 7; ++bit)
            if (!((grouping >> bit) & 1)) ++info.groups;
        return !reader.overrun() && info.maxBands <= kShortWindowBands[samplingIndex];
    }
    info.groups = 1;
    info.maxBands = static_cast<int>(reader.readBits(6));
    if (info.maxBands > kLongWindowBands[samplingIndex]) return false;
    if (reader.readBit()) {  // predictor data
        if (objectType == kObjectTypeMain) {
            if (reader.readBit()) reader.skipBits(5);  // predictor reset group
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

// Section data; true in `coded` when any band has a codebook other than zero.
bool readSectionData(KZBitReader& reader, const ChannelStreamInfo& info, bool& coded) {
    const unsigned sectionBits = info.shortWindows() ? 3 : 5;
    const std::uint32_t escape = (1u << sectionBits) - 1;
    coded = false;
    for (int group = 0; group < info.groups; ++group) {
        int band = 0;
        while (band < info.maxBands) {
            const std::uint32_t codebook = reader.readBits(4);
            if (codebook == kReservedCodebook) return false;
            int length = 0;
            std::uint32_t increment;
            while ((increment = reader.readBits(sectionBits)) == escape && !reader.overrun()) length += static_cast<int>(escape);
            if (reader.overrun()) return false;
            length += static_cast<int>(increment);
            band += length;
            if (band > info.maxBands) return false;
            if (codebook != 0) coded = true;
        }
    }
    return true;
}

bool readPulseData(KZBitReader& reader, const ChannelStreamInfo& info, int samplingIndex) {
    if (info.shortWindows()) return false;  // pulses belong to long windows only
    const std::uint32_t pulses = reader.readBits(2) + 1;
    if (static_cast<int>(reader.readBits(6)) >= kLongWindowBands[samplingIndex]) return false;
    reader.skipBits(pulses * (5 + 4));
    return !reader.overrun();
}

bool readTemporalNoiseShaping(KZBitReader& reader, const ChannelStreamInfo& info, int objectType) {
    const bool shortWindows = info.shortWindows();
    const int windows = shortWindows ? 8 : 1;
    const std::uint32_t maximumOrder = shortWindows ? 7 : objectType == kObjectTypeMain ? 20 : 12;
    for (int window = 0; window < windows; ++window) {
        const std::uint32_t filters = reader.readBits(shortWindows ? 1 : 2);
        if (filters == 0) continue;
        const std::uint32_t resolution = reader.readBit();
        for (std::uint32_t filter = 0; filter < filters; ++filter) {
            reader.skipBits(shortWindows ? 4 : 6);  // length
            const std::uint32_t order = reader.readBits(shortWindows ? 3 : 5);
            if (order > maximumOrder) return false;
            if (order == 0) continue;
            reader.skipBits(1);  // direction
            const std::uint32_t compress = reader.readBit();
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
            reader.skipBits(adjustments * (4 + static_cast<std::uint32_t>(kLocationBits[sequence][window == 0 ? 0 : 1])));
        }
    }
    return !reader.overrun();
}

KZAACElementStatus readChannelStream(KZBitReader& reader, int objectType, int samplingIndex, bool commonWindow,
                                     ChannelStreamInfo& info) {
    reader.skipBits(8);  // global gain
    if (!commonWindow && !readChannelStreamInfo(reader, objectType, samplingIndex, false, info))
        return KZAACElementStatus::Invalid;
    bool coded = false;
    if (!readSectionData(reader, info, coded)) return KZAACElementStatus::Invalid;
    // Scale factors follow for every coded band, Huffman-coded.
    if (coded) return KZAACElementStatus::CodedBands;
    if (reader.readBit() && !readPulseData(reader, info, samplingIndex)) return KZAACElementStatus::Invalid;
    if (reader.readBit() && !readTemporalNoiseShaping(reader, info, objectType)) return KZAACElementStatus::Invalid;
    if (reader.readBit() && !readGainControl(reader, info, objectType)) return KZAACElementStatus::Invalid;
    // No coded band, so no spectral data.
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
        if (maskPresent == 1) reader.skipBits(static_cast<std::size_t>(info.groups * info.maxBands));
    }
    for (int channel = 0; channel < 2; ++channel) {
        const KZAACElementStatus status = readChannelStream(reader, objectType, samplingIndex, commonWindow, info);
        if (status != KZAACElementStatus::Read) return status;
    }
    return KZAACElementStatus::Read;
}

KZAACElementStatus skipDataStreamElement(KZBitReader& reader, std::size_t alignmentBase) {
    reader.skipBits(4);
    const bool align = reader.readBit();
    std::uint32_t count = reader.readBits(8);
    if (count == 255) count += reader.readBits(8);
    if (align) alignToByte(reader, alignmentBase);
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
    for (std::uint32_t i = 0; i < front + side + back; ++i) {
        channels += reader.readBit() ? 2 : 1;
        reader.skipBits(4);
    }
    channels += static_cast<int>(lfe);
    reader.skipBits(4 * (lfe + associatedData) + 5 * coupling);
    alignToByte(reader, alignmentBase);
    const std::uint32_t commentBytes = reader.readBits(8);
    if (reader.overrun() || reader.bitsLeft() < std::size_t{commentBytes} * 8) return -1;
    reader.skipBits(std::size_t{commentBytes} * 8);
    return channels;
}

}  // namespace KZAACSyntax
