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
    int log2MaxFrameNum = 4;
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

// The profile a set signals, with the constrained flag for Baseline under constraint_set1 and the intra flag
// for the High 10, 4:2:2 and 4:4:4 Predictive profiles under constraint_set3.
int KZH264ProfileOf(const KZH264SequenceParameterSet& sps);

// Parses the payload of a sequence parameter set NAL unit (after the NAL header byte, emulation prevention
// already removed). Every id, count and size is checked against the standard's limits and the bytes present.
std::optional<KZH264SequenceParameterSet> KZParseH264SequenceParameterSet(const std::uint8_t* data,
                                                                           std::size_t size);
// The NAL unit's bytes with the emulation-prevention bytes (00 00 03) removed.
std::vector<std::uint8_t> KZH264RemoveEmulationPrevention(const std::uint8_t* data, std::size_t size);

// Whether a packet of avcC-framed input is itself an avcC record: version 1, the reserved bits set, and at
// least one sequence parameter set followed by at least one picture parameter set, all within the packet.
bool KZH264IsAVCCRecord(const std::uint8_t* data, std::size_t size);

// What a slice header says up to the parameter sets it activates and its picture structure.
struct KZH264SliceHeader {
    int nalType = 0;    // 1 or 5 (IDR); 2 for a partition A
    int sliceType = 0;  // 0 P, 1 B, 2 I, 3 SP, 4 SI
    int pictureParameterSetID = 0;
    int sequenceParameterSetID = 0;
    int frameNum = 0;
    bool fieldPicture = false;
    bool bottomField = false;
};

// What the SEI messages so far said, as far as the sniffer uses it.
struct KZH264SEIState {
    int recoveryFrameCount = -1;  // of the last recovery point, -1 for none
    int x264Build = -1;           // the encoder build its user data names, -1 when unknown
};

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
    // Reads one packet (length prefixes after avcC extradata, else start codes; a packet that is an avcC
    // record is read as extradata): SEI and parameter sets are stored, slices activate their parameter
    // sets and, with `parameters`, set the coded and display size and pixel format, after which each unit
    // handled is exported. Answers the bytes consumed (the whole packet; 0 for an empty one), or
    // AVERROR_INVALIDDATA when a unit is malformed or the packet mixes IDR and other slices.
    int decodePacket(const std::uint8_t* data, std::size_t size, AVCodecParameters* parameters = nullptr);
    // Forgets the SEI and slice state; the parameter sets stay.
    void flush();

    // Parses a slice header (the payload after the NAL header byte, emulation prevention removed) far enough
    // to find its parameter sets, with the checks a decoder makes: slice type, known ids, equal and
    // supported luma and chroma bit depth, an IDR slice being intra, the first macroblock in the picture.
    std::optional<KZH264SliceHeader> parseSliceHeader(const std::uint8_t* data, std::size_t size, int nalType) const;
    // Stores what the SEI messages of one SEI payload say; false when a message overruns the unit.
    bool decodeSEI(const std::uint8_t* data, std::size_t size);
    // The parser's pass over one access unit: SEI and parameter sets are stored (a malformed one is
    // skipped), slice headers are parsed without activating anything and handed back in order. The
    // recovery point of an earlier unit is forgotten first.
    std::vector<KZH264SliceHeader> scanAccessUnit(const std::uint8_t* data, std::size_t size);

    // Writes the parameters of the sequence parameter set in use (the highest id known) into `parameters`:
    // display size, profile with the constrained and intra flags, level, reorder count, aspect ratio, colour
    // fields, bit depth, chroma location and pixel format; and the record's time base and ticks per frame.
    // Nothing before a sequence parameter set is known.
    void exportToCodecParameters(AVCodecParameters* parameters);

    // The set of the last slice activated, else the set of the highest id known; none before any set.
    const KZH264SequenceParameterSet* activeSequenceParameterSet() const;
    const KZH264SEIState& seiState() const { return sei_; }
    // The stored set of an id, none for an unknown one.
    const KZH264SequenceParameterSet* sequenceParameterSet(int id) const {
        return id >= 0 && id < 32 && sequenceParameterSets_[static_cast<std::size_t>(id)]
                   ? &*sequenceParameterSets_[static_cast<std::size_t>(id)]
                   : nullptr;
    }
    int ticksPerFrame() const { return ticksPerFrame_; }
    AVRational timeBase() const { return timeBase_; }
    int nalLengthSize() const { return nalLengthSize_; }

private:
    struct Unit {
        const std::uint8_t* data;
        std::size_t size;          // without the trailing zero bytes of an Annex B unit
        std::size_t completeSize;  // with them
    };
    bool splitUnits(const std::uint8_t* data, std::size_t size, bool lengthPrefixed, std::vector<Unit>& units) const;
    bool decodeUnits(const std::vector<Unit>& units, bool extradata, AVCodecParameters* parameters);
    bool decodeParameterSet(const Unit& unit, int type);
    bool activateSlice(const Unit& unit, int type, AVCodecParameters* parameters);
    void adjustTiming();

    std::array<std::optional<KZH264SequenceParameterSet>, 32> sequenceParameterSets_;
    std::array<int, 256> pictureParameterSets_{};  // the sequence parameter set id + 1 of each, 0 for none
    int nalLengthSize_ = 0;                         // 0 for Annex B input
    int activeSequenceParameterSetID_ = -1;
    KZH264SEIState sei_;
    int originalTicksPerFrame_ = 1;
    AVRational originalTimeBase_{0, 1};
    int ticksPerFrame_ = 1;
    AVRational timeBase_{0, 1};
};
