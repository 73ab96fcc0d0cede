/*
 * Feeds single pictures to a decoder in a test rig and checks what becomes of them: status, flags,
 * size, timestamp and the first sample written, which carries the low byte of the temporal
 * reference, or -1 when nothing is written. Errors are provoked through the rig's script, and
 * settings are changed by messages sent before the decode call. Several tests then look into the
 * decoder itself, at its reference and free lists, the macroblock data of the last output and the
 * kernel tables. With the delay on, a reference is written when the next one arrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/decoder_test_rig.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/interpolation.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelSimplePicture;

TEST(VistrelDecodedPicturesTest, BPicturesBetweenTheirReferencesInWrapAroundOrder)
{
    // A B picture is written when its distance from the older reference, modulo 8192, lies
    // strictly between 0 and the distance of the newer one. For 8190 and 2 that span is 4: 8191, 0
    // and 1 are at 1, 2 and 3 and pass, while 5 is at 7 and 8000 at 8002. Equal references span 0,
    // so nothing fits between them.
    struct Case {
        uint32_t olderTR, newerTR, bTR;
        bool written;
    } cases[] = {
        {10, 20, 15, true},   {10, 20, 10, false},  {10, 20, 20, false}, {10, 20, 25, false},
        {8190, 2, 8191, true}, {8190, 2, 0, true},  {8190, 2, 1, true},  {8190, 2, 5, false},
        {8190, 2, 8000, false}, {7, 7, 7, false},   {7, 7, 9, false},
    };
    for (const Case& c : cases) {
        DecoderTestRig rig(kFidSegmentedStream, 176, 144, true);
        rig.decode(simplePicture(false, 0, c.olderTR), 0, 100);
        rig.decode(simplePicture(false, 1, c.newerTR), 0, 200);
        const DecodedStep b = rig.decode(simplePicture(false, 2, c.bTR), 0, 300);
        EXPECT_EQ(b.status, 0);
        // The sample is one byte, so temporal reference 8191 is read back as 255.
        EXPECT_EQ(b.value, c.written ? int(c.bTR & 0xFF) : -1) << c.olderTR << " " << c.newerTR << " " << c.bTR;
        EXPECT_EQ(b.flags, c.written ? kOutBPicture : kOutNoPicture);
        if (c.written) {
            int32_t delta = int32_t(c.bTR) - int32_t(c.olderTR);
            // Temporal reference 0 after 8190 gives -8190, wrapped to 2, so the expected time is
            // 102 and not the 300 passed with the input.
            delta += delta < 0 ? 8192 : 0;
            EXPECT_EQ(b.timestamp, 100u + uint32_t(delta)) << "B: the older reference's time + delta ms";
        }
    }
}

TEST(VistrelDecodedPicturesTest, PicturesThatCannotBeDecodedLeaveTheListsConsistent)
{
    DecoderTestRig rig(kFidSegmentedStream, 352, 288, true);
    const DecodedStep firstP = rig.decode(simplePicture(false, 1, 3, 352, 288), 0);
    EXPECT_EQ(firstP.status, PIA_FAILURE);
    EXPECT_EQ(firstP.flags, kOutNoPicture);
    // The failed P picture must not enter the reference list, or a later picture could predict
    // from it.
    EXPECT_EQ(rig.decoder->referenceList.count, 0u);

    EXPECT_EQ(rig.decode(simplePicture(false, 0, 0, 352, 288), 0).status, 0);
    const DecodedStep lonelyB = rig.decode(simplePicture(false, 2, 1, 352, 288), 0);
    EXPECT_EQ(lonelyB.status, PIA_FAILURE) << "a B picture needs two references";
    // A resized P picture: the held I picture is released first, then resampled to the new size.
    const DecodedStep resized = rig.decode(simplePicture(false, 1, 4, 176, 144), 0);
    EXPECT_EQ(resized.status, 0);
    EXPECT_EQ(resized.value, 0);
    EXPECT_NE(std::find(rig.calls().begin(), rig.calls().end(), "resample 352x288 to 176x144"), rig.calls().end());
    EXPECT_EQ(rig.decoder->referenceList.tail->header.width, 176u);
    EXPECT_EQ(rig.decoder->referenceList.tail->olderRef->header.width, 176u)
        << "the reference the P picture predicts from reports the new size";
    // An I picture of another size: a B picture between references of different sizes is refused.
    EXPECT_EQ(rig.decode(simplePicture(false, 0, 8, 352, 288), 0).value, 4);
    // Temporal reference 6 lies between 4 and 8 and the B picture has the size of the newer
    // reference, so the older one's 176x144 is what gets it refused.
    const DecodedStep mixedB = rig.decode(simplePicture(false, 2, 6, 352, 288), 0);
    EXPECT_EQ(mixedB.status, PIA_FAILURE);
    EXPECT_EQ(mixedB.flags, kOutNoPicture);
    // The refused picture must not displace a reference; the two in the list are still those with
    // temporal references 4 and 8.
    EXPECT_EQ(rig.decoder->referenceList.count, 2u);
    EXPECT_EQ(rig.decoder->freeList.count, 0u);
    const DecodedStep next = rig.decode(simplePicture(false, 0, 12, 352, 288), 0);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.value, 8) << "decoding goes on normally";
}

TEST(VistrelDecodedPicturesTest, APictureTheFilterCannotDeblockIsNotDecoded)
{
    for (bool tw8 : {false, true}) {
        DecoderTestRig rig(kFidSegmentedStream, 176, 144, false, tw8);
        // The scripted filter error has to reach the caller as the status; the picture stays at
        // the tail of the reference list, marked as not deblocked.
        rig.script().deblockResult = PIA_OUT_OF_MEMORY;
        const DecodedStep step = rig.decode(simplePicture(tw8, 0, 0), 0);
        EXPECT_EQ(step.status, PIA_OUT_OF_MEMORY);
        EXPECT_EQ(step.flags, kOutNoPicture);
        EXPECT_EQ(rig.decoder->referenceList.tail->isDeblocked, 0);
        rig.script().deblockResult = PIA_OK;
        const DecodedStep next = rig.decode(simplePicture(tw8, 0, 1), 0);
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.value, 1);
    }
}

TEST(VistrelDecodedPicturesTest, StartCodeTimeStampsFollowTheUnwrappedTemporalReference)
{
    // The expected times fit 1001/30 ms for each step of the temporal reference, cut to whole
    // milliseconds: 3 steps are 100.1 and give 100, 30 steps give 1001. From 254 to 1 the
    // reference wraps at 256, so the distance is 1 + 256 - 254 = 3.
    struct Case {
        uint32_t firstTR, secondTR;
        uint32_t firstTime, expected;
    } cases[] = {{0, 3, 1000, 1100}, {254, 1, 0, 100}, {100, 130, 500, 1501}};
    for (const Case& c : cases) {
        DecoderTestRig rig(kFidStartCodeStream, 176, 144, false);
        const DecodedStep first = rig.decode(simplePicture(false, 0, c.firstTR, 176, 144, true), 0, c.firstTime);
        EXPECT_EQ(first.timestamp, c.firstTime);
        // The 77777 passed here must not show up: the time is counted on from the first picture,
        // which did take its input's time.
        const DecodedStep second = rig.decode(simplePicture(false, 1, c.secondTR, 176, 144, true), 0, 77777);
        EXPECT_EQ(second.value, int(c.secondTR));
        EXPECT_EQ(second.timestamp, c.expected) << c.firstTR << " -> " << c.secondTR;
    }
    // A B picture: the older reference's time + whole milliseconds of the delta.
    DecoderTestRig rig(kFidStartCodeStream, 176, 144, true);
    rig.decode(simplePicture(false, 0, 10, 176, 144, true), 0, 2000);
    rig.decode(simplePicture(false, 1, 13, 176, 144, true), 0, 0);
    // One step after the older reference is about 33.4 ms, so 2000 becomes 2033.
    const DecodedStep b = rig.decode(simplePicture(false, 2, 11, 176, 144, true), 0, 0);
    EXPECT_EQ(b.value, 11);
    EXPECT_EQ(rig.decoder->lastOutput->timestamp, 2033u);
    EXPECT_EQ(b.timestamp, 2033u);
}

TEST(VistrelDecodedPicturesTest, SegmentedTemporalReferencesUnwrapAt8192)
{
    DecoderTestRig rig(kFidSegmentedStream, 176, 144, false);
    rig.decode(simplePicture(false, 0, 8190), 0, 10);
    const DecodedStep p = rig.decode(simplePicture(false, 1, 2), 0, 14);
    EXPECT_EQ(p.timestamp, 14u) << "I and P pictures take the input's time";
    // 2 comes after 8190, so it is unwrapped to 2 + 8192 = 8194 and the time keeps increasing.
    EXPECT_EQ(rig.decoder->referenceList.tail->trTime, 8194.0);
}

TEST(VistrelDecodedPicturesTest, ClumpedStartCodePicturesAreAllDecoded)
{
    std::vector<uint8_t> clump;
    for (uint32_t tr : {0u, 1u, 2u}) {
        const auto& picture = simplePicture(false, tr == 0 ? 0 : 1, tr, 176, 144, true);
        clump.insert(clump.end(), picture.data.begin(), picture.data.end());
    }
    // Trailing zero bytes must not start a fourth picture; the call list below has exactly three
    // parses.
    clump.insert(clump.end(), 5, 0);
    DecoderTestRig rig(kFidStartCodeStream, 176, 144, false);
    const DecodedStep step = rig.decode(DecoderTestInput{clump, {}}, 0);
    EXPECT_EQ(step.value, 2) << "one picture per call: the last";
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"parse 0", "deblock standard 0", "parse 1", "deblock standard 0",
                                                     "parse 2", "deblock standard 0"}));
}

TEST(VistrelDecodedPicturesTest, SkippedMacroblocksTakeTheRunningQuantiser)
{
    DecoderTestRig rig(kFidSegmentedStream, 32, 32, true);
    rig.script().onParse = [](Decoder& decoder) {
        DecoderMBInfo* mb = decoder.mbInfoCurrent;
        if (decoder.currentFrame->header.picType == PIC_B) {
            mb[0] = {0, 0, MB_SKIP, 0, 0, 0};
            mb[1] = {0, 5, MB_B_DIRECT, 0, 0, 0};
            mb[2] = {0, 0, MB_SKIP, 0, 0, 0};
            mb[3] = {0, 0, MB_SKIP, 0, 0, 0};
        } else {
            mb[0] = {0, 0, MB_SKIP, 0, 0, 0};
            mb[1] = {0, 9, MB_P16x16, 0, 0x3F, 0};
            mb[2] = {0, 0, MB_SKIP, 0, 0, 0};
            mb[3] = {0, 0, MB_SKIP, 0, 0, 0};
        }
    };
    VistrelSimplePicture picture;
    picture.width = picture.height = 32;
    picture.quant = 12;
    picture.temporalRef = 0;
    const DecoderTestInput i0 = segmentedInput(vistrel_writer::writeSegmentedPicture(picture));
    picture.picType = 1, picture.temporalRef = 4;
    const DecoderTestInput p4 = segmentedInput(vistrel_writer::writeSegmentedPicture(picture));
    picture.picType = 2, picture.temporalRef = 2;
    const DecoderTestInput b2 = segmentedInput(vistrel_writer::writeSegmentedPicture(picture));
    rig.decode(i0, 0);
    rig.decode(p4, 0);
    DecodedFrame* iFrame = rig.decoder->lastOutput;
    EXPECT_EQ(iFrame->mbInfoCopy[0].qp, 12) << "the first takes the picture quantiser";
    EXPECT_EQ(iFrame->mbInfoCopy[1].qp, 9);
    EXPECT_EQ(iFrame->mbInfoCopy[1].cbp, 0x3Fu);
    EXPECT_EQ(iFrame->mbInfoCopy[2].qp, 9);
    EXPECT_EQ(iFrame->mbInfoCopy[3].qp, 9);
    for (int i = 0; i < 4; ++i) {
        // Distinct values in the co-located data show where a skipped B macroblock gets its
        // quantiser: entry 0 reads 20 and entry 3 reads 23, while the coded entry 1 keeps its 5. A
        // running quantiser would have given 5 for entry 3.
        rig.decoder->regions.mbInfoIP[i].qp = uint8_t(20 + i);
    }
    rig.decode(b2, 0);
    DecodedFrame* bFrame = rig.decoder->lastOutput;
    EXPECT_EQ(bFrame->mbInfoCopy[0].qp, 20) << "B: the co-located reference macroblock's";
    EXPECT_EQ(bFrame->mbInfoCopy[1].qp, 5);
    EXPECT_EQ(bFrame->mbInfoCopy[3].qp, 23);
}

TEST(VistrelDecodedPicturesTest, PicturesLargerThanTheOutputAreNotWritten)
{
    DecoderTestRig rig(kFidSegmentedStream, 176, 144, false);
    const DecodedStep big = rig.decode(simplePicture(false, 0, 1, 352, 288), 0);
    EXPECT_EQ(big.status, PIA_SIZE_OUT_OF_RANGE);
    // Both flags are set: it is a key picture, but it did not reach the output.
    EXPECT_EQ(big.flags, kOutKeyPicture | kOutNoPicture);
    EXPECT_EQ(big.width, 352u) << "the picture's size is still reported";
    EXPECT_EQ(big.height, 288u);
    EXPECT_EQ(big.value, -1);
    EXPECT_TRUE(std::all_of(rig.output.begin(), rig.output.end(), [](uint8_t b) { return b == DecoderTestRig::kSentinel; }));
    ASSERT_EQ(rig.decoder->Change_Output_Format(PIA_Image_Format::Make(kFidYUV420, 352, 288)), 0);
    // The buffer has to grow with the format before the next call: 352 * 288 * 3 / 2 = 152064
    // bytes, plus the sentinel tail.
    rig.output.assign(352 * 288 * 3 / 2 + DecoderTestRig::kSentinelBytes, DecoderTestRig::kSentinel);
    EXPECT_EQ(rig.decode(simplePicture(false, 0, 2, 352, 288), 0).value, 2);

    // Start-code form: a smaller picture is copied at its own size.
    DecoderTestRig startCode(kFidStartCodeStream, 352, 288, false);
    const DecodedStep small = startCode.decode(simplePicture(false, 0, 7, 176, 144, true), 0);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.width, 176u);
    const size_t pictureBytes = 176 * 144 * 3 / 2;
    // The 38016 bytes of the picture lie packed at the start of the larger output: the last chroma
    // byte holds 7 and the byte after it is untouched.
    EXPECT_EQ(startCode.output[pictureBytes - 1], 7);
    EXPECT_EQ(startCode.output[pictureBytes], DecoderTestRig::kSentinel);
    const DecodedStep large = startCode.decode(simplePicture(false, 0, 8, 704, 576, true), 0);
    EXPECT_EQ(large.status, PIA_SIZE_OUT_OF_RANGE);
}

TEST(VistrelDecodedPicturesTest, Tw8PostFilteringByCpuSettingAndForce)
{
    // 69 and 70 bracket the setting from which the filter runs, and force runs it even at 20.
    // Result 0 writes the smoothed sample, 1 in place of 0. With nothing to filter the sample
    // stays 0 but the picture still counts as post-filtered; an unsupported format writes it
    // without that flag and without an error. A failure writes nothing, yet the expected flags do
    // not include kOutNoPicture.
    struct Case {
        uint32_t cpu;
        bool force;
        int result;
        bool intoOutput;
        bool filtered;
        uint32_t flags;
        int value;
    } cases[] = {
        {69, false, 0, false, false, kOutKeyPicture, 0},
        {70, false, 0, false, true, kOutKeyPicture | kOutPostFiltered, 1},
        {20, true, 0, false, true, kOutKeyPicture | kOutPostFiltered, 1},
        {70, false, PIA_NOTHING_TO_FILTER, false, true, kOutKeyPicture | kOutPostFiltered, 0},
        {70, false, PIA_UNSUPPORTED_FORMAT, false, true, kOutKeyPicture, 0},
        {70, false, 0, true, true, kOutKeyPicture | kOutPostFiltered, 1},
        {70, false, PIA_FAILURE, false, true, kOutKeyPicture, -1},
    };
    for (const Case& c : cases) {
        DecoderTestRig rig(kFidSegmentedStream, 176, 144, false, true);
        rig.message({2002, 3, c.cpu});
        rig.message({17, c.force ? 1u : 0u});
        rig.script().smoothingResult = c.result;
        rig.script().smoothingIntoOutput = c.intoOutput;
        const DecodedStep step = rig.decode(simplePicture(true, 0, 0), 0);
        const bool smoothed = std::find(rig.calls().begin(), rig.calls().end(), "smooth") != rig.calls().end();
        EXPECT_EQ(smoothed, c.filtered) << c.cpu << " " << c.result;
        EXPECT_EQ(step.flags, c.flags) << c.cpu << " " << c.result;
        EXPECT_EQ(step.value, c.value) << c.cpu << " " << c.result;
        EXPECT_EQ(step.status, c.result == PIA_FAILURE ? PIA_FAILURE : 0);
    }
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

TEST(VistrelDecodedPicturesTest, Tw8PictureSizesComeFromTheSizeTable)
{
    DecoderTestRig rig(kFidSegmentedStream, 352, 288, false, true);
    const uint32_t sizes[4] = {176, 144, 352, 288};
    // The last two words are room for the pointer to the sizes, which putMessagePointer fills in
    // before the message is sent.
    std::vector<uint32_t> table = {36, 2, 0, 0};
    putMessagePointer(table.data() + 2, sizes);
    ASSERT_EQ(rig.message(table), 0);
    for (uint32_t index : {0u, 1u}) {
        VistrelSimplePicture picture;
        picture.tw8 = true;
        picture.temporalRef = 10 + index;
        picture.width = sizes[2 * index];
        picture.height = sizes[2 * index + 1];
        // One bit is enough to select between two table entries: index 0 is 176x144, index 1 is
        // 352x288.
        picture.rprBits = 1;
        picture.rprIndex = index;
        const DecodedStep step = rig.decode(segmentedInput(vistrel_writer::writeSegmentedPicture(picture)), 0);
        EXPECT_EQ(step.status, 0);
        EXPECT_EQ(step.value, int(10 + index));
        EXPECT_EQ(step.width, sizes[2 * index]);
        EXPECT_EQ(step.height, sizes[2 * index + 1]);
    }
}

TEST(VistrelDecodedPicturesTest, StartCodePictureWithoutHeightIsRefused)
{
    DecoderTestRig rig(kFidStartCodeStream, 176, 144, false);
    vistrel_writer::VistrelBitWriter writer;
    vistrel_writer::VistrelStartCodePicture header;
    header.explicitSize = true;
    header.width = 176;
    header.heightBit = false;
    vistrel_writer::writeStartCodePictureHeader(writer, header);
    writer.bits(0xFFFF, 16);
    const DecodedStep step = rig.decode(DecoderTestInput{writer.bytes(), {}}, 0);
    EXPECT_EQ(step.status, PIA_SIZE_OUT_OF_RANGE);
    EXPECT_EQ(step.flags, kOutNoPicture);
    // The refusal comes before any stage runs, although data follows the header.
    EXPECT_TRUE(rig.calls().empty());
}

TEST(VistrelDecodedPicturesTest, TheDecoderHoldsTheScalarKernels)
{
    DecoderTestRig rig;
    const VistrelKernelTable& kernels = rig.decoder->kernels;
    // Kernels are compared by address, so replacing one by another with equal results fails here
    // too.
    EXPECT_EQ(kernels.transform4x4, C_ITransform4x4);
    EXPECT_EQ(kernels.add4x4, C_Add4x4);
    EXPECT_EQ(kernels.lumaInterpolate4, gc_C_InterpolateTable4);
    EXPECT_EQ(kernels.lumaInterpolate, gc_C_InterpolateTable);
    EXPECT_EQ(kernels.chromaInterpolate4[15], C_MCCopyChroma4_H02V02);
    EXPECT_NE(kernels.directBLuma, nullptr);
    EXPECT_EQ(kernels.lumaInterpolate4i2, nullptr) << "the field tables belong to the procedural build";
    VistrelKernelTable procedural;
    // Filled directly, without a decoder, to check the other build: it has its own lumaInterpolate
    // table and sets the field kernels, while lumaInterpolate4Bidir points to the same
    // gc_C_InterpolateTable4 as the decoder's lumaInterpolate4.
    installScalarKernels(procedural, kProceduralBuild);
    EXPECT_EQ(procedural.lumaInterpolate, OPT_gc_C_InterpolateTable);
    EXPECT_EQ(procedural.lumaInterpolate4Bidir, gc_C_InterpolateTable4);
    EXPECT_EQ(procedural.chromaInterpolate4i2[15], C_MCCopyChroma4i2_H03V03);
    EXPECT_EQ(procedural.copy4x4SrcDstPitch, OPT_C_Copy4x4_SrcDstPitch);
    EXPECT_NE(procedural.directBLumaField, nullptr);
}

}  // namespace
}  // namespace vistrel
