/*
 * Walks the syntax of AAC packets to learn a stream's rate, frame size, channels and profile.
 * initialize seeds configuration_ from the extradata or from a plain rate and channel count; each
 * decode then reads an optional ADTS header and one raw data block, which change configuration_ in
 * place, and puts the old state back if either fails. The first packet that gives samples locks
 * the rate and frame size. After that, SBR not signalled before is ignored until a header with
 * another rate or channel configuration lifts the lock.
 */
#include "app/MediaSupport/KZAACSniffer.h"

#include <algorithm>
#include <iterator>

#include "app/MediaSupport/KZAACSyntax.h"
#include "app/MediaSupport/KZBitReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace {

// Position in the table is the sampling index of the bitstream: 4 is 44100, 6 is 24000.
constexpr int kSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};
// Channels of the channel configurations 1 to 7.
constexpr int kConfigurationChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};

constexpr int kObjectTypeSBR = 5;
constexpr int kObjectTypePS = 29;
constexpr int kFrameLength = 1024;

// The values are the 3-bit element codes that decodeRawDataBlock reads, from 0 for a single
// channel to 7 for the end, so the order must stay.
enum ElementType { kSingleChannel, kChannelPair, kCoupling, kLFE, kDataStream, kProgramConfig, kFill, kEnd };
enum ExtensionType { kExtensionSBR = 13, kExtensionSBRWithCRC = 14 };

// Types above 30 are escaped: 42 is coded as 31 in five bits, then 10 in six.
int readObjectType(KZBitReader& reader) {
    const int type = static_cast<int>(reader.readBits(5));
    return type == 31 ? 32 + static_cast<int>(reader.readBits(6)) : type;
}

// A sampling index and, for the escape index 15, the explicit rate that follows it.
int readSamplingIndex(KZBitReader& reader, int* sampleRate) {
    const int index = static_cast<int>(reader.readBits(4));
    *sampleRate = index == 15 ? static_cast<int>(reader.readBits(24)) : KZAACSampleRateForIndex(index);
    return index;
}

bool isSupportedObjectType(int type) { return type == 1 || type == 2 || type == 4; }

}  // namespace

int KZAACSampleRateForIndex(int index) { return index >= 0 && index < 13 ? kSampleRates[index] : 0; }

// The search stops at the last band, which starts at 0, so the rate must not be negative;
// initialize clamps it first. 44100 lies below the first four starts and stops at index 4, which
// begins at 37566. 7350 gives 11, as index 12 has no band here.
int KZAACSamplingIndexForRate(int sampleRate) {
    // The lower bounds of each index's band of rates.
    static constexpr int kBandStarts[12] = {92017, 75132, 55426, 46009, 37566, 27713,
                                            23004, 18783, 13856, 11502, 9391,  0};
    int index = 0;
    while (sampleRate < kBandStarts[index]) ++index;
    return index;
}

int KZParseAACAudioSpecificConfig(const std::uint8_t* data, std::size_t size, KZAACConfiguration* configuration) {
    KZBitReader reader(data, size);
    // Filled apart from the caller's structure, which stays untouched on every error return.
    KZAACConfiguration parsed;
    parsed.objectType = readObjectType(reader);
    parsed.samplingIndex = readSamplingIndex(reader, &parsed.sampleRate);
    parsed.channelConfiguration = static_cast<int>(reader.readBits(4));
    // With explicit signalling the first object type names the extension. The output rate and the
    // core's own object type follow the channel configuration, and the core's type replaces the
    // first one.
    if (parsed.objectType == kObjectTypeSBR || parsed.objectType == kObjectTypePS) {
        parsed.sbr = 1;
        if (parsed.objectType == kObjectTypePS) parsed.ps = 1;
        readSamplingIndex(reader, &parsed.extensionSampleRate);
        parsed.objectType = readObjectType(reader);
    }
    // Truncation is reported before the fields are judged, so a cut configuration is invalid data
    // and not an unsupported type.
    if (reader.overrun()) return AVERROR_INVALIDDATA;
    if (!isSupportedObjectType(parsed.objectType)) return KZAVErrorNotImplemented;
    // The channel elements are later read by this index, so the escape 15 with its explicit rate
    // is refused along with 13 and 14.
    if (parsed.samplingIndex > 12) return AVERROR_INVALIDDATA;
    if (parsed.channelConfiguration > 7) return AVERROR_INVALIDDATA;
    if (reader.readBit()) return KZAVErrorNotImplemented;  // 960-sample frames
    if (reader.readBit()) reader.skipBits(14);              // core coder delay
    // The flag comes before the program configuration element but the bit it announces comes after
    // it, so it is kept until then.
    const bool extension = reader.readBit();
    if (parsed.channelConfiguration == 0) {
        const int channels = KZAACSyntax::readProgramConfigElement(reader, 0);
        if (channels < 0) return AVERROR_INVALIDDATA;
        parsed.channels = channels;
    } else {
        parsed.channels = kConfigurationChannels[parsed.channelConfiguration];
    }
    if (extension) reader.skipBits(1);
    if (reader.overrun()) return AVERROR_INVALIDDATA;
    if (parsed.channels > KZAACSniffer::kMaximumChannels) return AVERROR_INVALIDDATA;
    // Backward-compatible signalling of SBR and parametric stereo after the core's configuration.
    if (parsed.sbr == -1 && reader.bitsLeft() >= 16 && reader.readBits(11) == 0x2B7) {
        if (readObjectType(reader) == kObjectTypeSBR) {
            // A cleared flag gives 0, not -1: decodeFillElement then ignores SBR payloads for good
            // instead of taking them as implicit signalling.
            parsed.sbr = reader.readBit() ? 1 : 0;
            if (parsed.sbr == 1) {
                readSamplingIndex(reader, &parsed.extensionSampleRate);
                if (reader.bitsLeft() >= 12 && reader.readBits(11) == 0x548) parsed.ps = reader.readBit() ? 1 : 0;
            }
        }
        if (reader.overrun()) return AVERROR_INVALIDDATA;
    }
    *configuration = parsed;
    return 0;
}

int KZAACSniffer::initialize(int sampleRate, int channelCount, const std::uint8_t* extradata,
                             std::size_t extradataSize) {
    configuration_ = {};
    locked_ = false;
    frameSize_ = 0;
    // Extradata outranks the rate and channel count, which are not looked at. If it fails to
    // parse, configuration_ keeps the defaults set above.
    if (extradata && extradataSize > 0) return KZParseAACAudioSpecificConfig(extradata, extradataSize, &configuration_);
    if (channelCount > kMaximumChannels) return AVERROR_INVALIDDATA;
    configuration_.objectType = 2;
    configuration_.sampleRate = std::max(sampleRate, 0);
    configuration_.samplingIndex = KZAACSamplingIndexForRate(configuration_.sampleRate);
    configuration_.channels = std::max(channelCount, 0);
    // 8 channels are found at configuration 7; 7 channels are not in the table and give
    // configuration 0.
    const int* found = std::find(std::begin(kConfigurationChannels) + 1, std::end(kConfigurationChannels),
                                 configuration_.channels);
    configuration_.channelConfiguration =
        found == std::end(kConfigurationChannels) ? 0 : static_cast<int>(found - std::begin(kConfigurationChannels));
    return 0;
}

KZAACSniffer::Result KZAACSniffer::decode(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {0, 0};
    if (size >= static_cast<std::size_t>(kMaximumPacketSize)) return {AVERROR_INVALIDDATA, 0};
    // The header and the elements write to configuration_ as they are read, so a packet that fails
    // halfway must be undone. The locked rate and frame size need no copy: they are written only
    // after success.
    const KZAACConfiguration saved = configuration_;
    const bool savedLocked = locked_;
    KZBitReader reader(data, size);
    int error = 0;
    // A raw block starting with 0xFF would open with the end element (111), so the sync word
    // cannot hide a block that carries elements.
    if (size >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0) error = decodeADTSHeader(reader);
    int samples = 0;
    if (error == 0) error = decodeRawDataBlock(reader, &samples);
    if (error < 0) {
        configuration_ = saved;
        locked_ = savedLocked;
        return {error, 0};
    }
    // A 24000 Hz core with an extension rate of 48000 gives 2048 samples at 48000 Hz. An extension
    // rate equal to the core's leaves both as they are.
    const bool doubled = configuration_.sbr == 1 && configuration_.extensionSampleRate > configuration_.sampleRate;
    samples <<= doubled ? 1 : 0;
    // A packet without channel elements has no samples and leaves the configuration open to later
    // SBR signalling.
    if (!locked_ && samples > 0) {
        lockedSampleRate_ = configuration_.sampleRate << (doubled ? 1 : 0);
        frameSize_ = samples;
        locked_ = true;
    }
    return {static_cast<int>(size), samples};
}

// The fixed and variable header fields make 56 bits, the 7 bytes below which a frame length is
// refused.
int KZAACSniffer::decodeADTSHeader(KZBitReader& reader) {
    reader.skipBits(12 + 1 + 2);  // sync word, version, layer
    const bool protectionAbsent = reader.readBit();
    const int objectType = static_cast<int>(reader.readBits(2)) + 1;
    const int samplingIndex = static_cast<int>(reader.readBits(4));
    reader.skipBits(1);  // private
    const int channelConfiguration = static_cast<int>(reader.readBits(3));
    reader.skipBits(1 + 1 + 1 + 1);  // original, home, copyright id and start
    const std::uint32_t frameLength = reader.readBits(13);
    reader.skipBits(11);  // buffer fullness
    // The number of blocks less one: 0 means a single block, followed by just 16 CRC bits when
    // protection is on.
    const std::uint32_t rawBlocks = reader.readBits(2);
    if (reader.overrun() || samplingIndex > 12 || frameLength < 7) return AVERROR_INVALIDDATA;
    // Only the first raw data block is read: skip the positions of the others and the CRC.
    if (!protectionAbsent) reader.skipBits(16 * (rawBlocks + 1));
    if (reader.overrun()) return AVERROR_INVALIDDATA;
    const int sampleRate = kSampleRates[samplingIndex];
    // A header that matches the locked configuration keeps what was learned about SBR. Any other
    // header starts detection anew, and so does each one before the lock, so SBR signalled by
    // extradata does not outlive a first ADTS header.
    if (!(locked_ && configuration_.channelConfiguration == channelConfiguration &&
          configuration_.sampleRate == sampleRate)) {
        configuration_.sbr = -1;
        configuration_.ps = -1;
        configuration_.extensionSampleRate = 0;
        locked_ = false;
    }
    configuration_.objectType = objectType;
    configuration_.samplingIndex = samplingIndex;
    configuration_.sampleRate = sampleRate;
    // Configuration 0 leaves the channels as they were until a program configuration element in
    // the block sets them.
    if (channelConfiguration != 0) {
        configuration_.channelConfiguration = channelConfiguration;
        configuration_.channels = kConfigurationChannels[channelConfiguration];
    }
    return 0;
}

int KZAACSniffer::decodeRawDataBlock(KZBitReader& reader, int* samples) {
    // AAC aligns the bytes inside data stream and program configuration elements relative to the
    // start of the block, not of the packet.
    const std::size_t blockStart = reader.position();
    bool channelElement = false;
    bool programConfigFound = false;
    for (;;) {
        const std::uint32_t type = reader.readBits(3);
        // Stops the loop on a block that runs out before its end element.
        if (reader.overrun()) return AVERROR_INVALIDDATA;
        if (type == kEnd) break;
        KZAACElementStatus status = KZAACElementStatus::Read;
        switch (type) {
        case kSingleChannel:
        case kLFE:
            channelElement = true;
            status = KZAACSyntax::readSingleChannelElement(reader, configuration_.objectType, configuration_.samplingIndex);
            break;
        case kChannelPair:
            channelElement = true;
            status = KZAACSyntax::readChannelPairElement(reader, configuration_.objectType, configuration_.samplingIndex);
            break;
        case kCoupling:
            channelElement = true;
            status = KZAACSyntax::readCouplingChannelElement(reader, configuration_.objectType, configuration_.samplingIndex);
            break;
        case kDataStream:
            status = KZAACSyntax::skipDataStreamElement(reader, blockStart);
            break;
        case kProgramConfig: {
            const int channels = KZAACSyntax::readProgramConfigElement(reader, blockStart);
            if (channels < 0 || channels > kMaximumChannels) return AVERROR_INVALIDDATA;
            // The first one configures the channels; later ones are ignored.
            if (!programConfigFound) {
                configuration_.channelConfiguration = 0;
                configuration_.channels = channels;
                programConfigFound = true;
            }
            break;
        }
        default:
            if (!decodeFillElement(reader, channelElement)) return AVERROR_INVALIDDATA;
            break;
        }
        if (status == KZAACElementStatus::Invalid) return AVERROR_INVALIDDATA;
    }
    *samples = channelElement ? kFrameLength : 0;
    return 0;
}

bool KZAACSniffer::decodeFillElement(KZBitReader& reader, bool channelElementSeen) {
    std::uint32_t count = reader.readBits(4);
    // The escape adds the next byte less one: 15 and 10 give 24. A zero byte wraps round to 14.
    if (count == 15) count += reader.readBits(8) - 1;
    if (reader.overrun() || reader.bitsLeft() < std::size_t{count} * 8) return false;
    if (count == 0) return true;
    const std::uint32_t extension = reader.readBits(4);
    const std::size_t payloadBits = std::size_t{count} * 8 - 4;
    if (extension == kExtensionSBR || extension == kExtensionSBRWithCRC) {
        KZAACConfiguration& c = configuration_;
        // SBR before any channel element, signalled absent, or first seen after the configuration was
        // locked is ignored.
        const bool ignored = !channelElementSeen || c.sbr == 0 || (c.sbr == -1 && locked_);
        if (!ignored) {
            // Mono with implicit SBR is taken as parametric stereo, which exportToCodecParameters
            // then reports as two channels.
            if (c.ps == -1 && !locked_ && c.channels == 1) c.ps = 1;
            c.sbr = 1;
            if (c.extensionSampleRate == 0) c.extensionSampleRate = 2 * c.sampleRate;
        }
    }
    // The payload itself is not parsed.
    reader.skipBits(std::min(payloadBits, reader.bitsLeft()));
    return true;
}

void KZAACSniffer::exportToCodecParameters(AVCodecParameters* parameters) const {
    parameters->format = AV_SAMPLE_FMT_FLTP;
    if (!locked_) return;
    parameters->sample_rate = lockedSampleRate_;
    parameters->frame_size = frameSize_;
    // Parametric stereo makes a mono stream stereo.
    const int channels = configuration_.ps == 1 && configuration_.channels == 1 ? 2 : configuration_.channels;
    if (channels > 0) {
        av_channel_layout_uninit(&parameters->ch_layout);
        av_channel_layout_default(&parameters->ch_layout, channels);
    }
    // The library's AAC profiles are numbered one below the object types: LC, type 2, is profile
    // 1. SBR and parametric stereo override this.
    int profile = configuration_.objectType - 1;
    if (configuration_.sbr == 1) profile = configuration_.ps == 1 ? FF_PROFILE_AAC_HE_V2 : FF_PROFILE_AAC_HE;
    parameters->profile = profile;
}
