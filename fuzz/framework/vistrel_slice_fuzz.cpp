// The Vistrel macroblock layer over arbitrary macroblock data behind valid headers: the class
// entry points (segmented form, segment table from the input) and the decoder itself
// (start-code form) after an intra picture, in both syntaxes; and the macroblock parse directly
// on a slice decoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/video/bitstream/slice_decoder.h"
#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace {

using namespace vistrel;
using namespace vistrel_writer;

// Puts fuzzed macroblock bits behind written picture headers and decodes them along one of three
// roads chosen by the first byte, which also gives the syntax and picture size. pictureWithData
// makes the coded pictures for the two roads that decode whole pictures; the third fills in a
// slice decoder by hand and parses bits without any header. All of them draw from one
// SliceFuzzInput passed by reference, so each draw shifts the later ones, and an exhausted input
// yields zeros.
struct SliceFuzzInput {
    const uint8_t* data;
    size_t size;

    uint32_t take(size_t bytes)
    {
        // The first byte is the highest, but missing bytes are not made up: take(2) with only 0x05
        // left gives 5, not 0x0500.
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size) {
            value = (value << 8) | *data;
        }
        return value;
    }
    Bytes rest(size_t most)
    {
        const size_t n = std::min(most, size);
        Bytes out(data, data + n);
        data += n, size -= n;
        return out;
    }
};

// Width and height, all multiples of 16, so a picture is a whole number of macroblocks: 64x48 is 4
// by 3.
constexpr uint32_t kSliceFuzzSizes[3][2] = {{64, 48}, {176, 144}, {16, 32}};

// A picture: the header of the form and syntax, then the fuzzer's macroblock data.
Bytes pictureWithData(bool tw8, bool segmented, uint32_t picType, uint32_t tr, uint32_t width, uint32_t height,
                      uint32_t quant, uint32_t vlcSetOffset, bool deblockOff, const Bytes& data)
{
    VistrelBitWriter w;
    if (segmented) {
        VistrelSegmentedSlice header;
        header.tw8 = tw8;
        // The slice type skips 1: picture types 0, 1 and 2 are written as 0, 2 and 3.
        header.ptype = picType == 0 ? 0 : picType + 1;
        header.quant = quant;
        header.deblockOff = deblockOff;
        header.temporalRef = tr;
        header.mbNumberBits = vistrelMbNumberBits(width, height);
        header.width = width;
        header.height = height;
        header.vlcSetOffset = vlcSetOffset;
        writeSegmentedSliceHeader(w, header);
    } else {
        VistrelStartCodePicture header;
        header.tw8 = tw8;
        header.picType = picType;
        header.quant = quant;
        header.temporalRef = tr;
        header.explicitSize = true;
        header.width = width;
        header.height = height;
        header.vlcSetOffset = vlcSetOffset;
        writeStartCodePictureHeader(w, header);
    }
    // The data follows the header's last bit directly, so it may sit shifted within its bytes; the
    // zeros then fill up the final byte.
    w.append(data);
    w.alignWithZeros();
    return w.bytes();
}

// Decodes up to four segmented pictures on one handle, with one Transform call each, so later
// pictures meet the state that earlier ones left.
void fuzzThroughEntry(bool tw8, uint32_t width, uint32_t height, SliceFuzzInput& in)
{
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = uint16_t(width);
    record.height = uint16_t(height);
    record.versionWord = tw8 ? 0x30200000 : 0x40000000;
    VistrelDecoderHandle handle = nullptr;
    if (NONOPT_DTWC_TW40toYUV420Init(&record, &handle) != QZR_OK) {
        return;
    }
    uint32_t cpu[4] = {kMsgCpuScalability, 3, in.take(1) % 101, 0};
    NONOPT_DTWC_TW40toYUV420CustomMessage(cpu, handle);
    // Room for a 4:2:0 picture: 64x48 needs 4608 bytes.
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2);
    static const uint32_t kTypes[4] = {0, 1, 1, 2};
    uint32_t tr = 0;
    for (int p = 0; p < 4 && in.size > 0; ++p) {
        const uint32_t control = in.take(1);
        // The first picture is intra, since the other types need a reference; after it, two of the
        // four control values give type 1.
        const uint32_t picType = p == 0 ? 0 : kTypes[control & 3];
        // The top two bits add 0 to 3 to the step, so the temporal reference moves on by 1 to 4
        // and never repeats within the run.
        tr += 1 + (control >> 6);
        const Bytes data = pictureWithData(tw8, true, picType, tr, width, height, in.take(1) % 32, (control >> 2) & 3,
                                           (control >> 4) & 1, in.rest(in.take(2) % 3000));
        std::vector<ILVC_Segment_Info> segments{{1, 0}};
        const uint32_t extra = in.take(1) % 4;
        for (uint32_t i = 0; i < extra; ++i) {
            // Offsets may reach 7 bytes past the end: 100 bytes of data allow 0 to 107. They need
            // not be in ascending order either.
            segments.push_back({in.take(1) & 1, in.take(2) % uint32_t(data.size() + 8)});
        }
        H263DecoderInParams params;
        params.dataLength = uint32_t(data.size());
        params.numSegmentsMinus1 = uint32_t(segments.size() - 1);
        params.segments = segments.data();
        DecoderOutputParams out;
        NONOPT_DTWC_TW40toYUV420Transform(data.data(), picture.data(), &params, &out, handle);
    }
    NONOPT_DTWC_TW40toYUV420Free(handle);
}

// Joins up to three start-code pictures in one buffer and hands them to a single Decode call,
// unlike the entry road with its call per picture.
void fuzzThroughDecoder(bool tw8, uint32_t width, uint32_t height, SliceFuzzInput& in)
{
    Vistrel_Decoder_Nestra nestra(width, height, kFidStartCodeStream);
    int status = 0;
    Decoder decoder(false, kFidStartCodeStream, &nestra, status);
    // Sent before Start_Sequence, with the same tw8 that the picture headers below are written
    // with.
    uint32_t syntax[10] = {kMsgTw8Syntax, tw8 ? 1u : 0u};
    decoder.Custom_Message(syntax);
    if (status != 0 || decoder.Start_Sequence(PIA_Image_Format::Make(kFidStartCodeStream, width, height),
                                              PIA_Image_Format::Make(kFidYUV420, width, height)) != 0) {
        return;
    }
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2);
    Bytes buffer;
    for (int p = 0; p < 3 && in.size > 0; ++p) {
        const uint32_t control = in.take(1);
        // Type 0 comes first, then 1 or 2, with temporal references 1, 3 and 5, which leaves a gap
        // between neighbours.
        const Bytes one = pictureWithData(tw8, false, p == 0 ? 0 : (control & 1) + 1, uint32_t(p * 2 + 1), width,
                                          height, in.take(1) % 32, (control >> 2) & 3, false,
                                          in.rest(in.take(2) % 3000));
        buffer.insert(buffer.end(), one.begin(), one.end());
    }
    PIA_Image input;
    input.setFormat(decoder.inputFormat());
    input.dataSize = uint32_t(buffer.size());
    input.Set_Buffer_Pointers(buffer.data());
    PIA_Image output;
    output.setFormat(decoder.outputFormat());
    output.Set_Buffer_Pointers(picture.data());
    uint32_t flags = 0;
    int32_t adjust = 0;
    decoder.Decode(input, output, 0, flags, adjust);
}

// The parse of macroblocks straight from the input on a slice decoder of a 64x48 picture.
void fuzzMacroblockParse(bool tw8, SliceFuzzInput& in)
{
    // The kernel table is filled on the first run and reused by later ones.
    static VistrelKernelTable kernels;
    static bool installed = false;
    if (!installed) {
        installScalarKernels(kernels, kClassBuild);
        installed = true;
    }
    constexpr uint32_t kCols = 4, kRows = 3;
    std::vector<DecoderMBInfo> mbInfo(kCols * kRows), mbInfoIP(kCols * kRows);
    // mv and mvIP have 16 vectors per macroblock, 192 in all, while backward has one each, 12 in
    // all.
    std::vector<DecoderPackedMotionVector> mv(16 * kCols * kRows), mvIP(16 * kCols * kRows), backward(kCols * kRows);
    std::vector<uint8_t> above(4 * kCols);
    int status = 0;
    CVistrelBs reader(kSegmentedFid, status);
    SliceDecoder s;
    s.reader = &reader;
    s.kernels = &kernels;
    s.tw8 = tw8;
    s.width = 16 * kCols;
    s.height = 16 * kRows;
    s.pitch = s.width + 32;
    s.mbInfo = mbInfo.data();
    s.mv = mv.data();
    s.mbInfoIP = mbInfoIP.data();
    s.mvIP = mvIP.data();
    s.backward = backward.data();
    s.aboveIntraModes = above.data();
    s.header.picType = in.take(1) % 3;
    s.header.vlcSetOffset = uint8_t(in.take(1) % 4);
    s.startNextFrame();
    s.runningQuant = uint8_t(in.take(1) % 32);
    // Depends on both the running quantiser and the VLC set, so it has to come after them.
    s.tableQuant = tableQuantFor(s.runningQuant, s.header.vlcSetOffset, kClassBuild);
    const Bytes bits = in.rest(in.size);
    reader.Reset(bits.data(), uint32_t(bits.size()));
    // Stops at the first macroblock that does not parse. The second argument starts again from 0
    // after every kClassBatchSize macroblocks.
    for (uint32_t k = 0; k < kCols * kRows; ++k) {
        if (s.parseMacroblock(k, k % kClassBatchSize) != kMacroblockParsed) {
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SliceFuzzInput in{data, size};
    const uint32_t mode = in.take(1);
    const bool tw8 = mode & 1;
    const uint32_t* picture = kSliceFuzzSizes[(mode >> 3) % 3];
    // Values 2 and 3 both lead to the macroblock parse, which ignores the picture size. A first
    // byte of 0x0B, for example, sets tw8, picks the decoder road and takes the second size,
    // 176x144.
    switch ((mode >> 1) & 3) {
    case 0: fuzzThroughEntry(tw8, picture[0], picture[1], in); break;
    case 1: fuzzThroughDecoder(tw8, picture[0], picture[1], in); break;
    default: fuzzMacroblockParse(tw8, in); break;
    }
    return 0;
}
