/*
 * Turns H.264 NAL units into stream parameters for libavcodec. Extradata and packets are first cut
 * into units, then each unit is dispatched by type: SEI and parameter sets update tables kept in
 * the sniffer, while slices look up a picture parameter set, follow it to a sequence parameter set
 * and make that one active. Export reads the active set, so a sequence set has to arrive before
 * the picture sets that name it, and both before their slices. Extradata also fixes whether later
 * packets are split by length prefixes or by start codes. Payloads lose their emulation-prevention
 * bytes before bits are read.
 */
#include "app/MediaSupport/KZH264Sniffer.h"

#include <string>

#include "app/MediaSupport/KZBitReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// These are compared with the low five bits of a unit's first byte. A header byte of 0x67 gives 7,
// a sequence parameter set, and 0x65 gives 5, an IDR slice.
constexpr int kNALSlice = 1;
constexpr int kNALPartitionA = 2;
constexpr int kNALIDRSlice = 5;
constexpr int kNALSEI = 6;
constexpr int kNALSequenceParameterSet = 7;
constexpr int kNALPictureParameterSet = 8;

// Indexed directly by aspect_ratio_idc, so the order matters: idc 4 gives 16:11. Entry 0 is the
// unspecified ratio 0/1, the same value a set starts with.
constexpr AVRational kAspectRatios[17] = {{0, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                          {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                          {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};

// Decides whether chroma format, bit depths and scaling lists are present in the set. A wrong
// answer for a profile would shift each later field, since the bitstream carries no markers
// between them. Other profiles keep the defaults of 4:2:0 and 8 bits.
bool profileHasChromaInfo(int profile) {
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
    case 139: case 134: case 135:
        return true;
    default:
        return false;
    }
}

// Each delta of a scaling list lies in -128..127; a list with any other delta makes the set invalid.
bool skipScalingList(KZBitReader& reader, int size) {
    // The values must be tracked although they are discarded, because they decide how many deltas
    // are present. Once nextScale becomes 0 the rest of the list repeats lastScale and has no bits
    // of its own. A first delta of -8 gives (8 - 8 + 256) % 256 = 0, so nothing more is read for
    // that list.
    int lastScale = 8, nextScale = 8;
    for (int j = 0; j < size && !reader.overrun(); ++j) {
        if (nextScale != 0) {
            const std::int32_t delta = reader.readSignedExpGolomb();
            if (delta < -128 || delta > 127) return false;
            nextScale = (lastScale + delta + 256) % 256;
        }
        if (nextScale != 0) lastScale = nextScale;
    }
    return true;
}

// Nothing is kept from these parameters, but they have variable length and must be walked so that
// the fields after them are read from the right bit. False means a count above 32 or data that ran
// out.
bool skipHRDParameters(KZBitReader& reader) {
    const std::uint32_t cpbCount = reader.readUnsignedExpGolomb() + 1;
    if (cpbCount > 32) return false;
    reader.skipBits(8);  // bit_rate_scale, cpb_size_scale
    for (std::uint32_t i = 0; i < cpbCount; ++i) {
        reader.readUnsignedExpGolomb();
        reader.readUnsignedExpGolomb();
        reader.skipBits(1);
    }
    reader.skipBits(20);
    return !reader.overrun();
}

// Fields are read in strict bitstream order, and most groups are present only when the flag bit
// before them is set. Unused fields still have to be skipped by their exact width. False makes the
// caller reject the whole sequence parameter set.
bool readVUI(KZBitReader& reader, KZH264SequenceParameterSet& sps) {
    if (reader.readBit()) {
        const std::uint32_t idc = reader.readBits(8);
        // An idc of 255 means the ratio is written out as two 16-bit numbers. Values from 17 to
        // 254 match neither branch and leave the ratio at 0/1.
        if (idc == 255) {
            const int num = static_cast<int>(reader.readBits(16));
            const int den = static_cast<int>(reader.readBits(16));
            sps.sampleAspectRatio = {num, den};
        } else if (idc < 17) {
            sps.sampleAspectRatio = kAspectRatios[idc];
        }
    }
    if (reader.readBit()) reader.skipBits(1);  // overscan
    sps.videoSignalType = reader.readBit();
    if (sps.videoSignalType) {
        reader.skipBits(3);
        sps.fullRange = reader.readBit();
        sps.colourDescription = reader.readBit();
        if (sps.colourDescription) {
            sps.colourPrimaries = static_cast<int>(reader.readBits(8));
            sps.transferCharacteristics = static_cast<int>(reader.readBits(8));
            sps.matrixCoefficients = static_cast<int>(reader.readBits(8));
        }
    }
    if (reader.readBit()) {  // chroma sample locations
        reader.readUnsignedExpGolomb();
        reader.readUnsignedExpGolomb();
    }
    sps.timingInfo = reader.readBit();
    if (sps.timingInfo) {
        sps.numUnitsInTick = reader.readBits(32);
        sps.timeScale = reader.readBits(32);
        reader.skipBits(1);
        // A zero in either number can't form a usable time base, so the timing counts as absent
        // and export keeps the adjusted starting time base instead.
        if (sps.numUnitsInTick == 0 || sps.timeScale == 0) sps.timingInfo = false;
    }
    const bool nalHRD = reader.readBit();
    if (nalHRD && !skipHRDParameters(reader)) return false;
    const bool vclHRD = reader.readBit();
    if (vclHRD && !skipHRDParameters(reader)) return false;
    // The low-delay flag is present once if at least one of the two HRD blocks was, not once for
    // each.
    if (nalHRD || vclHRD) reader.skipBits(1);
    reader.skipBits(1);  // pic_struct_present_flag
    if (reader.overrun()) return false;
    sps.bitstreamRestriction = reader.readBit();
    if (sps.bitstreamRestriction) {
        reader.skipBits(1);
        for (int i = 0; i < 4; ++i) reader.readUnsignedExpGolomb();
        const std::uint32_t reorder = reader.readUnsignedExpGolomb();
        reader.readUnsignedExpGolomb();
        if (reader.overrun()) {
            // Some encoders cut the restrictions short; the set stands without them.
            sps.bitstreamRestriction = false;
            return true;
        }
        if (reorder > 16) return false;
        sps.maxNumReorderFrames = static_cast<int>(reorder);
    }
    return !reader.overrun();
}

// The pixel format the stream's bit depth and chroma format give, without hardware acceleration.
AVPixelFormat pixelFormatFor(const KZH264SequenceParameterSet& sps, AVPixelFormat current) {
    const bool full = sps.fullRange;
    // The RGB choice matters only for 4:4:4, where the planes are then G, B and R. For 4:2:0 and
    // 4:2:2 the matrix value is ignored here.
    const bool rgb = sps.matrixCoefficients == AVCOL_SPC_RGB;
    if (sps.bitDepthLuma == 8) {
        if (sps.chromaFormatIDC == 2) return full ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
        if (sps.chromaFormatIDC == 3) return rgb ? AV_PIX_FMT_GBRP : full ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_YUV444P;
        // The one software format of the range: a format already set stays only when it is that one.
        return full ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    }
    const int depth = sps.bitDepthLuma;
    // Depths without a matching format, such as 11 or 13, leave the caller's format as it was.
    if (depth != 9 && depth != 10 && depth != 12 && depth != 14) return current;
    std::string name;
    if (sps.chromaFormatIDC == 3)
        name = rgb ? "gbrp" : "yuv444p";
    else
        name = sps.chromaFormatIDC == 2 ? "yuv422p" : "yuv420p";
    // The name is built from layout and depth, so 4:2:2 at 10 bits asks for "yuv422p10". FFmpeg
    // resolves a name without an endianness suffix to the native-endian format. Full range has no
    // separate format at these depths, so it doesn't affect the result.
    return av_get_pix_fmt((name + std::to_string(depth)).c_str());
}

}  // namespace

std::vector<std::uint8_t> KZH264RemoveEmulationPrevention(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    // Bytes are only ever dropped, so the input size is enough and the vector doesn't grow again.
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            // The count restarts after a dropped byte, so the next 03 goes only if two new zeros
            // precede it. 00 00 03 00 00 03 01 becomes 00 00 00 00 01.
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

int KZH264ProfileOf(const KZH264SequenceParameterSet& sps) {
    int profile = sps.profileIDC;
    // The flag is added on top of the profile number, so the result is no longer a plain
    // profile_idc. Bit 0x40 is constraint_set1 and 0x10 below is constraint_set3, following the
    // bit order of constraintFlags.
    if (profile == FF_PROFILE_H264_BASELINE && (sps.constraintFlags & 0x40)) profile |= FF_PROFILE_H264_CONSTRAINED;
    if ((profile == 110 || profile == 122 || profile == 244) && (sps.constraintFlags & 0x10))
        profile |= FF_PROFILE_H264_INTRA;
    return profile;
}

// Reads the set front to back and gives up at the first value out of range. The reader's overrun
// state is tested at a few points rather than after each read, so loops driven by the stream also
// test it to stop early.
std::optional<KZH264SequenceParameterSet> KZParseH264SequenceParameterSet(const std::uint8_t* data,
                                                                           std::size_t size) {
    KZBitReader reader(data, size);
    KZH264SequenceParameterSet sps;
    sps.profileIDC = static_cast<int>(reader.readBits(8));
    sps.constraintFlags = static_cast<int>(reader.readBits(8));
    sps.levelIDC = static_cast<int>(reader.readBits(8));
    const std::uint32_t id = reader.readUnsignedExpGolomb();
    // The limit on the id is what lets decodeParameterSet use it as an index into its 32 entries
    // without another check.
    if (reader.overrun() || id > 31) return std::nullopt;
    sps.id = static_cast<int>(id);
    if (profileHasChromaInfo(sps.profileIDC)) {
        const std::uint32_t chroma = reader.readUnsignedExpGolomb();
        if (chroma > 3) return std::nullopt;
        sps.chromaFormatIDC = static_cast<int>(chroma);
        if (chroma == 3) sps.separateColourPlane = reader.readBit();
        const std::uint32_t luma = reader.readUnsignedExpGolomb();
        const std::uint32_t chromaDepth = reader.readUnsignedExpGolomb();
        if (luma > 6 || chromaDepth > 6) return std::nullopt;  // deeper than 14 bits
        sps.bitDepthLuma = 8 + static_cast<int>(luma);
        sps.bitDepthChroma = 8 + static_cast<int>(chromaDepth);
        reader.skipBits(1);  // qpprime_y_zero_transform_bypass_flag
        if (reader.readBit()) {
            // 4:4:4 streams carry 12 scaling lists and the others 8. The first six hold 16
            // coefficients each, the rest 64, and each list has its own presence bit.
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists && !reader.overrun(); ++i)
                if (reader.readBit() && !skipScalingList(reader, i < 6 ? 16 : 64)) return std::nullopt;
        }
    }
    const std::uint32_t log2MaxFrameNumMinus4 = reader.readUnsignedExpGolomb();
    if (log2MaxFrameNumMinus4 > 12) return std::nullopt;
    sps.log2MaxFrameNum = static_cast<int>(log2MaxFrameNumMinus4) + 4;
    const std::uint32_t pocType = reader.readUnsignedExpGolomb();
    // The picture order fields are not kept, but their layout depends on the type and must be
    // passed over exactly. Type 2 has no fields at all.
    if (pocType == 0) {
        if (reader.readUnsignedExpGolomb() > 12) return std::nullopt;
    } else if (pocType == 1) {
        reader.skipBits(1);
        reader.readSignedExpGolomb();
        reader.readSignedExpGolomb();
        const std::uint32_t cycle = reader.readUnsignedExpGolomb();
        if (cycle > 255) return std::nullopt;
        for (std::uint32_t i = 0; i < cycle && !reader.overrun(); ++i) reader.readSignedExpGolomb();
    } else if (pocType != 2) {
        return std::nullopt;
    }
    const std::uint32_t references = reader.readUnsignedExpGolomb();
    if (references > 16) return std::nullopt;
    sps.referenceFrameCount = static_cast<int>(references);
    reader.skipBits(1);  // gaps_in_frame_num_value_allowed_flag
    const std::uint32_t widthMinus1 = reader.readUnsignedExpGolomb();
    const std::uint32_t heightMinus1 = reader.readUnsignedExpGolomb();
    sps.frameMbsOnly = reader.readBit();
    // The limits are tested on the unsigned values before 1 is added, so neither the addition nor
    // the casts can overflow. The largest accepted width is 1024 macroblocks, or 16384 samples.
    if (reader.overrun() || widthMinus1 >= 1024 || heightMinus1 >= 1024) return std::nullopt;
    sps.mbWidth = static_cast<int>(widthMinus1) + 1;
    sps.mbHeight = static_cast<int>(heightMinus1) + 1;
    if (av_image_check_size(static_cast<unsigned>(sps.codedWidth()), static_cast<unsigned>(sps.codedHeight()), 0, nullptr) < 0)
        return std::nullopt;
    if (!sps.frameMbsOnly) reader.skipBits(1);  // mb_adaptive_frame_field_flag
    reader.skipBits(1);                          // direct_8x8_inference_flag
    sps.cropping = reader.readBit();
    if (sps.cropping) {
        // With separate colour planes each plane is coded like monochrome, so the crop units are
        // those of a picture without subsampled chroma.
        const int chromaArrayType = sps.separateColourPlane ? 0 : sps.chromaFormatIDC;
        const int unitX = (chromaArrayType == 1 || chromaArrayType == 2) ? 2 : 1;
        // Offsets are stored in crop units and turned into luma samples here. For 4:2:0 the
        // vertical unit is 2 in a frame-only stream and 4 otherwise. A frame-only set of 68 rows
        // is 1088 samples high, and a bottom offset of 4 gives 4 * 2 = 8, leaving 1080.
        const int unitY = (chromaArrayType == 1 ? 2 : 1) * (sps.frameMbsOnly ? 1 : 2);
        std::uint32_t offsets[4];
        for (std::uint32_t& offset : offsets) offset = reader.readUnsignedExpGolomb();
        if (reader.overrun()) return std::nullopt;
        // The products and sums use 64 bits because an offset can be close to the 32-bit limit. A
        // wrapped sum could pass the test below, which demands that at least one column and one
        // row remain.
        const std::uint64_t left = std::uint64_t{offsets[0]} * unitX, right = std::uint64_t{offsets[1]} * unitX;
        const std::uint64_t top = std::uint64_t{offsets[2]} * unitY, bottom = std::uint64_t{offsets[3]} * unitY;
        if (left + right >= static_cast<std::uint64_t>(sps.codedWidth()) ||
            top + bottom >= static_cast<std::uint64_t>(sps.codedHeight()))
            return std::nullopt;
        sps.cropLeft = static_cast<int>(left);
        sps.cropRight = static_cast<int>(right);
        sps.cropTop = static_cast<int>(top);
        sps.cropBottom = static_cast<int>(bottom);
    }
    if (reader.readBit() && !readVUI(reader, sps)) return std::nullopt;
    if (reader.overrun()) return std::nullopt;
    return sps;
}

// Calling this again replaces the saved values and drops a time base that an earlier export took
// from the stream.
void KZH264Sniffer::storeOriginalParameters(int ticksPerFrame, AVRational timeBase) {
    originalTicksPerFrame_ = ticksPerFrame;
    originalTimeBase_ = timeBase;
    adjustTiming();
}

void KZH264Sniffer::adjustTiming() {
    // Starting from the saved values each time keeps the doubling from building up over repeated
    // exports.
    ticksPerFrame_ = originalTicksPerFrame_;
    timeBase_ = originalTimeBase_;
    // One tick per frame becomes two ticks of half the length, so the frame duration stays the
    // same: 1/25 with 1 tick turns into 1/50 with 2. A stream that starts with another tick count
    // is left alone.
    if (ticksPerFrame_ == 1) {
        // Doubling a denominator above this limit is avoided to stay within int, so the numerator
        // is halved instead.
        if (timeBase_.den > 0x3FFFFFFE)
            timeBase_.num /= 2;
        else
            timeBase_.den *= 2;
        ticksPerFrame_ = 2;
    }
}

// Stricter than the parsing in decodeExtradata, because an ordinary length-prefixed packet may
// also begin with byte 1. Both counts must be nonzero and each entry must carry the expected NAL
// type.
bool KZH264IsAVCCRecord(const std::uint8_t* data, std::size_t size) {
    if (size < 7 || data[0] != 1 || (data[4] & 0xFC) != 0xFC || (data[5] & 0xE0) != 0xE0) return false;
    std::size_t position = 5;
    for (int kind = 0; kind < 2; ++kind) {
        if (position >= size) return false;
        // The sequence set count shares its byte with three reserved bits, hence the mask: 0xE1
        // means one set. The picture set count uses the full byte.
        const int count = kind == 0 ? (data[position] & 0x1F) : data[position];
        ++position;
        if (count == 0) return false;
        for (int i = 0; i < count; ++i) {
            // Three bytes are the least an entry can take: two for the length and one for the NAL
            // header read below. Position never passes size, so the unsigned subtraction can't
            // wrap.
            if (size - position < 3) return false;
            const std::size_t length = (std::size_t{data[position]} << 8) | data[position + 1];
            position += 2;
            if (length == 0 || length > size - position) return false;
            if ((data[position] & 0x1F) != (kind == 0 ? kNALSequenceParameterSet : kNALPictureParameterSet)) return false;
            position += length;
        }
    }
    return true;
}

// Collects all units first and decodes them afterwards, so a record with broken framing stores
// nothing from its earlier entries. Empty extradata succeeds with no units and selects start-code
// framing.
bool KZH264Sniffer::decodeExtradata(const std::uint8_t* data, std::size_t size) {
    std::vector<Unit> units;
    bool ok;
    // An Annex B stream begins with a zero byte, so a first byte of 1 is enough to tell the record
    // apart.
    if (size > 0 && data[0] == 1) {
        ok = size >= 7;
        if (ok) {
            // The low two bits hold the prefix length minus one: 0xFF gives 3 + 1 = 4 bytes. The
            // value stays in force for later packets, even when the rest of the record turns out
            // to be malformed.
            nalLengthSize_ = (data[4] & 3) + 1;
            std::size_t position = 5;
            for (int kind = 0; kind < 2 && ok; ++kind) {
                if (position >= size) {
                    ok = false;
                    break;
                }
                const int count = kind == 0 ? (data[position] & 0x1F) : data[position];
                ++position;
                for (int i = 0; i < count && ok; ++i) {
                    if (size - position < 2) {
                        ok = false;
                        break;
                    }
                    const std::size_t length = (std::size_t{data[position]} << 8) | data[position + 1];
                    position += 2;
                    ok = length <= size - position;
                    if (ok) units.push_back({data + position, length, length});
                    position += length;
                }
            }
        }
    } else {
        nalLengthSize_ = 0;
        ok = splitUnits(data, size, false, units);
    }
    // No parameters are passed, so reading extradata exports nothing by itself. Slices found here
    // are ignored.
    ok = ok && decodeUnits(units, true, nullptr);
    if (!ok) {
        // All three are cleared together, because picture set entries and the active id refer to
        // sequence sets that are now gone. Sets stored before this call are lost too.
        sequenceParameterSets_.fill(std::nullopt);
        pictureParameterSets_.fill(0);
        activeSequenceParameterSetID_ = -1;
    }
    return ok;
}

int KZH264Sniffer::decodePacket(const std::uint8_t* data, std::size_t size, AVCodecParameters* parameters) {
    if (size == 0) return 0;
    bool ok;
    // Only length-prefixed streams are tested for a new record. One that arrives in a packet
    // replaces the prefix length for the packets after it, and a failure clears the sets as for
    // any extradata.
    if (nalLengthSize_ && KZH264IsAVCCRecord(data, size)) {
        ok = decodeExtradata(data, size);
        if (ok && parameters) exportToCodecParameters(parameters);
    } else {
        std::vector<Unit> units;
        ok = splitUnits(data, size, nalLengthSize_ != 0, units);
        bool idr = false, other = false;
        for (const Unit& unit : units) {
            // An empty unit has no header byte to read and counts as type 0, which matches neither
            // slice kind.
            const int type = unit.size ? (unit.data[0] & 0x1F) : 0;
            idr = idr || type == kNALIDRSlice;
            other = other || type == kNALSlice;
        }
        // The mix of IDR and other slices is tested before any unit is decoded, so such a packet
        // changes no stored set and exports nothing.
        ok = ok && !(idr && other) && decodeUnits(units, false, parameters);
    }
    return ok ? static_cast<int>(size) : AVERROR_INVALIDDATA;
}

void KZH264Sniffer::flush() {
    sei_ = {};
    // With no active id, activeSequenceParameterSet falls back to the highest stored id until the
    // next slice is activated.
    activeSequenceParameterSetID_ = -1;
}

// Units point into the caller's buffer and own nothing, so that buffer must outlive their use.
// With lengthPrefixed set, nalLengthSize_ must be nonzero, or the loop below would never advance;
// the callers derive the flag from that value.
bool KZH264Sniffer::splitUnits(const std::uint8_t* data, std::size_t size, bool lengthPrefixed,
                               std::vector<Unit>& units) const {
    if (lengthPrefixed) {
        std::size_t position = 0;
        while (size - position >= static_cast<std::size_t>(nalLengthSize_)) {
            std::size_t length = 0;
            // Prefixes are big-endian. With two-byte prefixes, 01 02 gives 0x102, or 258 bytes. A
            // tail shorter than one prefix is ignored, whereas a length that runs past the end
            // fails the split.
            for (int i = 0; i < nalLengthSize_; ++i) length = (length << 8) | data[position++];
            if (length > size - position) return false;
            units.push_back({data + position, length, length});
            position += length;
        }
        return true;
    }
    // npos means no start code has been seen yet, so bytes before the first one are dropped.
    std::size_t start = std::string::npos;
    auto finishUnit = [&](std::size_t end) {
        std::size_t stripped = end;
        while (stripped > start && data[stripped - 1] == 0) --stripped;  // zeros belong to the next start code
        // Both lengths are kept so that a sequence parameter set can be tried again with its
        // zeros. In 00 00 01 68 CE 00 00 00 01 the second start code is found at offset 6, so the
        // first unit has size 2 and completeSize 3. A unit made only of zeros is dropped.
        if (stripped > start) units.push_back({data + start, stripped - start, end - start});
    };
    std::size_t i = 0;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != std::string::npos) finishUnit(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos) finishUnit(size);
    return true;
}

// A failing unit doesn't stop the loop: the call stands before "&& ok" in each case, so later
// units are still decoded, and the result is false if at least one failed.
bool KZH264Sniffer::decodeUnits(const std::vector<Unit>& units, bool extradata, AVCodecParameters* parameters) {
    bool ok = true;
    for (const Unit& unit : units) {
        // Skipping empty units is what allows the header byte to be read here and size - 1 to be
        // used further down.
        if (unit.size == 0) continue;
        const int type = unit.data[0] & 0x1F;
        bool handled = true;
        switch (type) {
        case kNALSEI: {
            const std::vector<std::uint8_t> payload = KZH264RemoveEmulationPrevention(unit.data + 1, unit.size - 1);
            ok = decodeSEI(payload.data(), payload.size()) && ok;
            break;
        }
        case kNALSequenceParameterSet:
        case kNALPictureParameterSet:
            ok = decodeParameterSet(unit, type) && ok;
            break;
        case kNALSlice:
        case kNALPartitionA:
        case kNALIDRSlice:
            handled = !extradata;
            if (handled) ok = activateSlice(unit, type, parameters) && ok;
            break;
        default:
            handled = false;
            break;
        }
        // Export runs after each handled unit, even one that failed, and does nothing while no
        // sequence set is known. Units of other types and slices in extradata don't trigger it.
        if (handled && parameters) exportToCodecParameters(parameters);
    }
    return ok;
}

bool KZH264Sniffer::decodeParameterSet(const Unit& unit, int type) {
    if (type == kNALSequenceParameterSet) {
        auto parse = [](const std::uint8_t* data, std::size_t size) {
            const std::vector<std::uint8_t> payload = KZH264RemoveEmulationPrevention(data + 1, size - 1);
            return KZParseH264SequenceParameterSet(payload.data(), payload.size());
        };
        // The trimmed unit is tried first. In length-prefixed input both sizes are equal, so there
        // is no second attempt.
        auto sps = parse(unit.data, unit.size);
        // Some encoders end the set in zero bytes that belong to it.
        if (!sps && unit.completeSize != unit.size) sps = parse(unit.data, unit.completeSize);
        if (!sps) return false;
        // A set with a known id replaces the old one. Picture sets store only the id, so they
        // refer to the new contents from then on.
        sequenceParameterSets_[static_cast<std::size_t>(sps->id)] = *sps;
        return true;
    }
    const std::vector<std::uint8_t> payload = KZH264RemoveEmulationPrevention(unit.data + 1, unit.size - 1);
    KZBitReader reader(payload.data(), payload.size());
    const std::uint32_t ppsID = reader.readUnsignedExpGolomb();
    const std::uint32_t spsID = reader.readUnsignedExpGolomb();
    // A picture set that names an unknown sequence set is refused, which is why the order of units
    // matters.
    if (reader.overrun() || ppsID > 255 || spsID > 31 || !sequenceParameterSets_[spsID]) return false;
    // Adding 1 leaves 0 free to mean an unknown picture set: one that uses sequence set 0 is
    // stored as 1.
    pictureParameterSets_[ppsID] = static_cast<int>(spsID) + 1;
    return true;
}

// Changes no state, so scanAccessUnit can look at slices without activating them. The sequence set
// is needed midway, since it gives the width of frame_num and says whether the field flags are
// present.
std::optional<KZH264SliceHeader> KZH264Sniffer::parseSliceHeader(const std::uint8_t* data, std::size_t size,
                                                                 int nalType) const {
    KZBitReader reader(data, size);
    KZH264SliceHeader header;
    header.nalType = nalType;
    const std::uint32_t firstMacroblock = reader.readUnsignedExpGolomb();
    std::uint32_t sliceType = reader.readUnsignedExpGolomb();
    const std::uint32_t ppsID = reader.readUnsignedExpGolomb();
    if (reader.overrun() || sliceType > 9 || ppsID > 255 || pictureParameterSets_[ppsID] == 0) return std::nullopt;
    sliceType %= 5;
    if (nalType == kNALIDRSlice && sliceType != 2 && sliceType != 4) return std::nullopt;  // IDR slices are intra
    header.sliceType = static_cast<int>(sliceType);
    header.pictureParameterSetID = static_cast<int>(ppsID);
    header.sequenceParameterSetID = pictureParameterSets_[ppsID] - 1;
    const auto& sps = sequenceParameterSets_[static_cast<std::size_t>(header.sequenceParameterSetID)];
    if (!sps) return std::nullopt;
    if (sps->bitDepthLuma != sps->bitDepthChroma) return std::nullopt;
    if (sps->bitDepthLuma == 11 || sps->bitDepthLuma == 13) return std::nullopt;
    // Two bits name the colour plane. They come before frame_num, so leaving them in would corrupt
    // it.
    if (sps->separateColourPlane) reader.skipBits(2);
    header.frameNum = static_cast<int>(reader.readBits(static_cast<unsigned>(sps->log2MaxFrameNum)));
    if (!sps->frameMbsOnly) {
        header.fieldPicture = reader.readBit();
        if (header.fieldPicture) header.bottomField = reader.readBit();
    }
    if (reader.overrun()) return std::nullopt;
    const std::uint64_t macroblocks = std::uint64_t(sps->mbWidth) * sps->mbHeight * (sps->frameMbsOnly ? 1 : 2);
    // In a field picture the address counts macroblocks of one field, which holds half the frame,
    // so it is doubled before the comparison. With 120 by 34 map units in a stream that is not
    // frame-only, the frame has 8160 macroblocks: address 4079 passes as 8158 and 4080 fails as
    // 8160.
    if ((std::uint64_t{firstMacroblock} << (header.fieldPicture ? 1 : 0)) >= macroblocks) return std::nullopt;
    return header;
}

bool KZH264Sniffer::activateSlice(const Unit& unit, int type, AVCodecParameters* parameters) {
    const std::vector<std::uint8_t> payload = KZH264RemoveEmulationPrevention(unit.data + 1, unit.size - 1);
    const auto header = parseSliceHeader(payload.data(), payload.size(), type);
    if (!header) return false;
    // The active set changes even when no parameters are wanted, so a later export uses the set of
    // this slice.
    activeSequenceParameterSetID_ = header->sequenceParameterSetID;
    if (!parameters) return true;
    // A decoder's dimension set-up: the container's size stands when the set has no cropping and the
    // container's size rounded up to macroblocks is the coded size.
    const KZH264SequenceParameterSet& sps = *sequenceParameterSets_[static_cast<std::size_t>(activeSequenceParameterSetID_)];
    const int codedWidth = sps.codedWidth(), codedHeight = sps.codedHeight();
    int width = codedWidth - sps.cropLeft - sps.cropRight;
    int height = codedHeight - sps.cropTop - sps.cropBottom;
    if (!sps.cropping && FFALIGN(parameters->width, 16) == codedWidth && FFALIGN(parameters->height, 16) == codedHeight) {
        width = parameters->width;
        height = parameters->height;
    }
    parameters->width = width;
    parameters->height = height;
    parameters->format = pixelFormatFor(sps, static_cast<AVPixelFormat>(parameters->format));
    return true;
}

std::vector<KZH264SliceHeader> KZH264Sniffer::scanAccessUnit(const std::uint8_t* data, std::size_t size) {
    // Only the recovery point belongs to a single access unit. The encoder build stays, because
    // export needs it long after the message that carried it.
    sei_.recoveryFrameCount = -1;
    std::vector<Unit> units;
    std::vector<KZH264SliceHeader> slices;
    if (!splitUnits(data, size, nalLengthSize_ != 0, units)) return slices;
    for (const Unit& unit : units) {
        if (unit.size == 0) continue;
        const int type = unit.data[0] & 0x1F;
        if (type == kNALSEI || type == kNALSequenceParameterSet || type == kNALPictureParameterSet) {
            // Each unit is decoded alone and its result dropped, so a malformed one doesn't end
            // the scan. Without parameters nothing is exported.
            decodeUnits({unit}, true, nullptr);
        } else if (type == kNALSlice || type == kNALIDRSlice) {
            const std::vector<std::uint8_t> payload = KZH264RemoveEmulationPrevention(unit.data + 1, unit.size - 1);
            if (auto header = parseSliceHeader(payload.data(), payload.size(), type)) slices.push_back(*header);
        }
    }
    return slices;
}

// Walks the messages one after another. Values stored before a malformed message are kept even
// though the answer is then false.
bool KZH264Sniffer::decodeSEI(const std::uint8_t* data, std::size_t size) {
    static constexpr int kUserDataUnregistered = 5;
    static constexpr int kRecoveryPoint = 6;
    std::size_t position = 0;
    // Messages until the trailing bits (a final byte of 0x80).
    while (size - position > 1 || (size - position == 1 && data[position] != 0x80)) {
        std::size_t values[2] = {0, 0};  // type, size
        // Type and size share one coding: each 0xFF adds 255 and the first other byte ends the
        // number, so FF FF 05 is 255 + 255 + 5 = 515.
        for (std::size_t& value : values) {
            while (position < size && data[position] == 0xFF) value += data[position++];
            if (position >= size) return false;
            value += data[position++];
        }
        const std::size_t payloadSize = values[1];
        if (payloadSize > size - position) return false;
        const std::uint8_t* payload = data + position;
        if (values[0] == kRecoveryPoint) {
            // The reader covers this message only, so a short recovery message can't take bits
            // from the next one.
            KZBitReader reader(payload, payloadSize);
            const std::uint32_t count = reader.readUnsignedExpGolomb();
            if (reader.overrun() || count > 65535) return false;
            sei_.recoveryFrameCount = static_cast<int>(count);
        } else if (values[0] == kUserDataUnregistered && payloadSize > 16) {
            // A 16-byte identifier, then the encoder's text.
            const std::string text(reinterpret_cast<const char*>(payload) + 16, payloadSize - 16);
            const std::size_t core = text.find("x264 - core ");
            if (core != std::string::npos) {
                int build = 0;
                // The search text is 12 characters long, so the digits start right after it. The
                // bound on build ends the loop at six digits at most, which keeps the number
                // within int.
                std::size_t digit = core + 12;
                while (digit < text.size() && text[digit] >= '0' && text[digit] <= '9' && build < 100000)
                    build = build * 10 + (text[digit++] - '0');
                if (digit > core + 12) sei_.x264Build = build;
            }
        }
        // Advancing by the declared size also passes over message types that are not used here.
        position += payloadSize;
    }
    return true;
}

// The pointer leads into the stored table, so its contents change when a set with the same id
// arrives, and it must not be used after the sets are cleared.
const KZH264SequenceParameterSet* KZH264Sniffer::activeSequenceParameterSet() const {
    if (activeSequenceParameterSetID_ >= 0 && activeSequenceParameterSetID_ < 32 &&
        sequenceParameterSets_[static_cast<std::size_t>(activeSequenceParameterSetID_)])
        return &*sequenceParameterSets_[static_cast<std::size_t>(activeSequenceParameterSetID_)];
    // Searching from the end finds the highest id. This covers extradata, where no slice has made
    // a set active.
    for (auto it = sequenceParameterSets_.rbegin(); it != sequenceParameterSets_.rend(); ++it)
        if (*it) return &**it;
    return nullptr;
}

void KZH264Sniffer::exportToCodecParameters(AVCodecParameters* parameters) {
    const KZH264SequenceParameterSet* sps = activeSequenceParameterSet();
    if (!sps) return;
    parameters->chroma_location = AVCHROMA_LOC_LEFT;
    // Must come before the stream's timing is applied: it puts back the starting time base, which
    // the reduction below then replaces if the set has timing.
    adjustTiming();
    // The same fixed count is written for each stream, whatever maxNumReorderFrames says.
    parameters->video_delay = kReorderedFrames;
    parameters->bits_per_raw_sample = sps->bitDepthLuma;
    parameters->sample_aspect_ratio = sps->sampleAspectRatio;
    if (sps->timingInfo) {
        // Early x264 builds wrote a time scale of half the true value.
        const std::int64_t timeScale = std::int64_t{sps->timeScale} * (sei_.x264Build >= 0 && sei_.x264Build < 44 ? 2 : 1);
        // The time base is the length of one tick: 1001 units at a scale of 60000 gives 1001/60000
        // of a second, and two ticks per frame make that 1001/30000 per frame. av_reduce keeps
        // both parts within 1 << 30.
        av_reduce(&timeBase_.num, &timeBase_.den, sps->numUnitsInTick, timeScale, 1 << 30);
    }
    const int codedWidth = sps->codedWidth(), codedHeight = sps->codedHeight();
    int width = codedWidth - sps->cropLeft - sps->cropRight;
    int height = codedHeight - sps->cropTop - sps->cropBottom;
    if (sps->cropping && FFALIGN(parameters->width, 16) == codedWidth &&
        FFALIGN(parameters->height, 16) == codedHeight) {
        width = parameters->width;
        height = parameters->height;
    }
    // A size that is not positive falls back to the full coded size.
    if (width <= 0 || height <= 0) {
        width = codedWidth;
        height = codedHeight;
    }
    parameters->width = width;
    parameters->height = height;
    parameters->profile = KZH264ProfileOf(*sps);
    parameters->level = sps->levelIDC;
    // Range and colour fields are written only when the stream states them, so values the
    // container supplied otherwise survive.
    if (sps->videoSignalType) parameters->color_range = sps->fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (sps->colourDescription) {
        parameters->color_primaries = static_cast<AVColorPrimaries>(sps->colourPrimaries);
        parameters->color_trc = static_cast<AVColorTransferCharacteristic>(sps->transferCharacteristics);
        parameters->color_space = static_cast<AVColorSpace>(sps->matrixCoefficients);
    }
    // The present format is passed in because it is handed back unchanged for a bit depth that has
    // no matching format.
    parameters->format = pixelFormatFor(*sps, static_cast<AVPixelFormat>(parameters->format));
}
