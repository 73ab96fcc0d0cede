// The Vistrel bit reader over arbitrary data: picture and slice headers of both syntaxes and
// forms, the segment functions, coded-block patterns, coefficient blocks and intra modes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "framework/codecs/video/recon/intra_modes.h"

using namespace vistrel;

// Runs one bit reader over the input in decoding order: segment table, picture header, slice
// header, then macroblock-level reads. The first byte picks form, syntax and build, the second the
// number of segments, and what follows the segment table is the bitstream. Slices are read even
// after a picture header that failed, so the lower-level readers also meet header values left in
// that state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint32_t entries = data[1] % 6;
    data += 2, size -= 2;
    std::vector<ILVC_Segment_Info> segments;
    for (uint32_t i = 0; i < entries && size >= 3; ++i) {
        // Three bytes per segment: a flag in the low bit, then the offset with its low byte first,
        // so 0x10 0x02 gives 528. Offsets are not limited to the data's length.
        segments.push_back({data[0] & 1u, uint32_t(data[1]) | (uint32_t(data[2]) << 8)});
        data += 3, size -= 3;
    }
    const bool segmented = mode & 1, tw8 = mode & 2;
    int status = 0;
    CVistrelBs reader(segmented ? 23 : 19, status, (mode & 4) ? kProceduralBuild : kClassBuild);
    const uint32_t sizes[16] = {176, 144, 352, 288, 128, 96, 704, 576, 2048, 1152, 32, 32, 160, 120, 640, 480};
    reader.PutSliceOffsets(uint32_t(segments.size()), segments.empty() ? nullptr : segments.data());
    reader.InitDecClumpedFrames(data, uint32_t(size));
    for (int picture = 0; picture < 4 && !reader.IsEndOfClumpedFrames(); ++picture) {
        if (tw8) {
            // mode >> 5 is at most 7, within the eight width and height pairs of the table.
            reader.SetRPRSizes(mode >> 5, sizes);
        }
        PictureHeader header;
        header.width = 176, header.height = 144;
        const int result = tw8 ? reader.GetPictureHeader_TW8(&header) : reader.GetPictureHeader(&header);
        int firstMB = 0, tail = 0, quant = 0;
        for (int slice = 0; slice < 3; ++slice) {
            tw8 ? reader.GetSliceHeader_TW8(slice == 0, firstMB, tail, quant, &header)
                : reader.GetSliceHeader(slice == 0, firstMB, tail, quant, &header);
            DecoderMBInfo mb;
            mb.edgeFlags = uint8_t(reader.GetBits(4));
            uint8_t modes[16] = {};
            uint8_t above[4] = {uint8_t(reader.GetBits(4)), 1, 2, uint8_t(reader.GetBits(3))};
            tw8 ? decodeIntraTypes_TW8(mb, above, modes, reader.cursor()) : decodeIntraTypes(mb, above, modes, reader.cursor());
            const uint32_t selector = reader.GetBits(2);
            // The selector is 0 to 3, but this call gets 0 to 2, with 3 becoming 0; the
            // coefficient call below takes it whole.
            reader.GetSuperCBP(selector % 3, header.quant);
            int32_t levels[16];
            reader.DecodeSuperSubBlockCoefficients(levels, selector, reader.Get1Bit(), header.quant);
            uint8_t q = 0;
            reader.GetDQUANT(q, header.quant, 1);
            reader.IsSegmentValid();
            tw8 ? reader.GetSSC_TW8() : reader.GetSSC();
        }
        reader.LossRecovery(result & 1);
        if (result != 0) {
            reader.UpdateState(8);
        }
    }
    return 0;
}
