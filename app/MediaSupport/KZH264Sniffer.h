#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/rational.h>
}

// What an H.264 sequence parameter set says, as far as the stream's parameters need it.
struct KZH264SequenceParameterSet {
    int profileIDC = 0;
    int constraintFlags = 0;  // constraint_set0 in bit 7 down to constraint_set5 in bit 2
    int levelIDC = 0;
    int id = 0;
    int chromaFormatIDC = 1;
    bool separateColourPlane = false;
    int bitDepthLuma = 8;
    int bitDepthChroma = 8;
    int referenceFrameCount = 0;
    int mbWidth = 0;
    int mbHeight = 0;  // in map units: frames have twice as many rows when frame_mbs_only_flag is 0
    bool frameMbsOnly = true;
    int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;  // luma samples
    bool cropping = false;
    AVRational sampleAspectRatio{0, 1};
    bool videoSignalType = false;
    bool fullRange = false;
    bool colourDescription = false;
    int colourPrimaries = 2, transferCharacteristics = 2, matrixCoefficients = 2;
    bool timingInfo = false;
    std::uint32_t numUnitsInTick = 0, timeScale = 0;
    bool bitstreamRestriction = false;
    int maxNumReorderFrames = 0;

    int codedWidth() const { return 16 * mbWidth; }
    int codedHeight() const { return 16 * mbHeight * (frameMbsOnly ? 1 : 2); }
};

// Parses the payload of a sequence parameter set NAL unit (after the NAL header byte, emulation prevention
// already removed). Every id, count and size is checked against the standard's limits and the bytes present.
std::optional<KZH264SequenceParameterSet> KZParseH264SequenceParameterSet(const std::uint8_t* data,
                                                                           std::size_t size);
// The NAL unit's bytes with the emulation-prevention bytes (00 00 03) removed.
std::vector<std::uint8_t> KZH264RemoveEmulationPrevention(const std::uint8_t* data, std::size_t size);

// The parameter sniffer "h264_sniffer": keeps the stream's parameter sets (up to 32 sequence and 256 picture
// parameter sets by id) from its extradata (avcC or Annex B) and packets, and writes the stream parameters
// they give into codec parameters. The record keeps what codec parameters have no field for.
class KZH264Sniffer {
public:
    static constexpr const char* kName = "h264_sniffer";
    // The reorder count every sniffed H.264 stream gets.
    static constexpr int kReorderedFrames = 15;

    // The starting timing of the stream (ticks per frame and time base), saved so that repeated exports
    // adjust it once only.
    void storeOriginalParameters(int ticksPerFrame, AVRational timeBase);
    // Reads extradata: an avcC record (first byte 1), else Annex B NAL units. False on a malformed record or
    // parameter set, with the parameter sets cleared.
    bool decodeExtradata(const std::uint8_t* data, std::size_t size);
    // Reads the parameter sets of one packet (length prefixes after avcC extradata, else start codes); false
    // when one of them is malformed.
    bool decodePacket(const std::uint8_t* data, std::size_t size);

    // Writes the parameters of the sequence parameter set in use (the highest id known) into `parameters`:
    // display size, profile with the constrained and intra flags, level, reorder count, aspect ratio, colour
    // fields, bit depth, chroma location and pixel format; and the record's time base and ticks per frame.
    // Nothing before a sequence parameter set is known.
    void exportToCodecParameters(AVCodecParameters* parameters);

    const KZH264SequenceParameterSet* activeSequenceParameterSet() const;
    int ticksPerFrame() const { return ticksPerFrame_; }
    AVRational timeBase() const { return timeBase_; }
    int nalLengthSize() const { return nalLengthSize_; }

private:
    bool decodeNALUnit(const std::uint8_t* data, std::size_t size);
    bool decodeAnnexB(const std::uint8_t* data, std::size_t size);
    bool decodeLengthPrefixed(const std::uint8_t* data, std::size_t size);
    void adjustTiming();

    std::array<std::optional<KZH264SequenceParameterSet>, 32> sequenceParameterSets_;
    std::array<int, 256> pictureParameterSets_{};  // the sequence parameter set id + 1 of each, 0 for none
    int nalLengthSize_ = 0;                         // 0 for Annex B input
    int originalTicksPerFrame_ = 1;
    AVRational originalTimeBase_{0, 1};
    int ticksPerFrame_ = 1;
    AVRational timeBase_{0, 1};
};
