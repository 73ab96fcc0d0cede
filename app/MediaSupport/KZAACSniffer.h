#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_par.h>
}

class KZBitReader;

// The library's not-implemented code as the phone's platform numbers it (ENOSYS is 78 there), with which an
// AAC configuration of an object type the sniffer does not read is refused.
inline constexpr int KZAVErrorNotImplemented = -78;

// The MPEG-4 audio configuration of an AAC stream, as its AudioSpecificConfig, ADTS headers and program
// configuration elements give it.
struct KZAACConfiguration {
    int objectType = 0;        // 1 Main, 2 LC, 4 LTP (the core's type when SBR is signalled explicitly)
    int samplingIndex = 0;     // 0 to 12
    int sampleRate = 0;        // the core's rate
    int channelConfiguration = 0;  // 0: the channels come from a program configuration element
    int channels = 0;
    int extensionSampleRate = 0;   // the SBR output rate, 0 while unknown
    int sbr = -1;              // -1 not signalled (implicit), 0 signalled absent, 1 present
    int ps = -1;               // parametric stereo, likewise
};

// The sampling rate of an index 0 to 12, 0 for any other.
int KZAACSampleRateForIndex(int index);
// The index whose rate band holds the rate.
int KZAACSamplingIndexForRate(int sampleRate);

// Reads an AudioSpecificConfig: 0 and the configuration, or AVERROR_INVALIDDATA for a malformed or truncated
// one, and KZAVErrorNotImplemented for an object type other than Main, LC and LTP or a 960-sample frame.
int KZParseAACAudioSpecificConfig(const std::uint8_t* data, std::size_t size, KZAACConfiguration* configuration);

// The parameter sniffer "aac_sniffer": follows the syntax of ADTS headers and raw data blocks element by
// element far enough to learn the stream's rate (with the SBR doubling), frame size and channels, without
// computing any sample: channel elements are read through their scale-factor and spectral codes, so that
// the fill elements after them (which tell of SBR) are found. Its results go into the stream's codec
// parameters.
class KZAACSniffer {
public:
    static constexpr const char* kName = "aac_sniffer";
    // Packets this large or larger are refused.
    static constexpr int kMaximumPacketSize = 0xFFFFFFF;
    static constexpr int kMaximumChannels = 64;

    struct Result {
        int consumed = 0;     // bytes consumed, or a negative library error
        int sampleCount = 0;  // samples of the frame it gives, 0 when it gives none
    };

    // Starts from the stream's sample rate and channel count, and its AudioSpecificConfig when there is one.
    // 0, or the configuration's error.
    int initialize(int sampleRate, int channelCount, const std::uint8_t* extradata, std::size_t extradataSize);
    // Reads one packet: an ADTS frame or a raw data block.
    Result decode(const std::uint8_t* data, std::size_t size);

    // Writes what the stream told so far: sample rate and frame size once the configuration is locked,
    // channels and their default layout, profile and float planar samples.
    void exportToCodecParameters(AVCodecParameters* parameters) const;

    const KZAACConfiguration& configuration() const { return configuration_; }
    bool locked() const { return locked_; }
    int frameSize() const { return frameSize_; }

private:
    int decodeADTSHeader(KZBitReader& reader);
    int decodeRawDataBlock(KZBitReader& reader, int* samples);
    bool decodeFillElement(KZBitReader& reader, bool channelElementSeen);

    KZAACConfiguration configuration_;
    bool locked_ = false;
    int frameSize_ = 0;
    int lockedSampleRate_ = 0;
};
