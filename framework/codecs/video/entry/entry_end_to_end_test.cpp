// A writer stream I P B P B (display order I B P B P) through the whole entry protocol, in both
// syntaxes, with one damaged segment; and the start-code form through the decoder itself.
#include <gtest/gtest.h>

#include <vector>

#include "framework/codecs/video/decoder/decoder_test_rig.h"
#include "framework/codecs/video/entry/vistrel_entry.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelSimplePicture;

struct ShownPicture {
    int value;
    uint32_t timestamp;
    uint32_t notes;

    bool operator==(const ShownPicture&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ShownPicture& p)
{
    return os << "{" << p.value << " @" << p.timestamp << " notes " << p.notes << "}";
}

struct StreamPicture {
    uint32_t picType;
    uint32_t temporalRef;
};

// Decode order; display order is by temporal reference.
constexpr StreamPicture kEndToEndStream[] = {{0, 0}, {1, 3}, {2, 1}, {1, 6}, {2, 4}};

std::vector<ShownPicture> expectedDisplayOrder(uint32_t base)
{
    return {{0, base + 0, 0x4}, {1, base + 1, 0x8}, {3, base + 3, 0}, {4, base + 4, 0x8}, {6, base + 6, 0}};
}

// Runs the stream from Init to Free and returns the pictures in the order they came out. Both
// messages go in before the first Transform, so they hold for the whole stream.
std::vector<ShownPicture> runThroughEntry(bool tw8)
{
    vistrel_writer::VistrelStageStandInScope stages;
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = 176;
    record.height = 144;
    record.versionWord = tw8 ? 0x30200000 : 0x40000000;
    VistrelDecoderHandle handle = nullptr;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
    uint32_t capability[2] = {0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(capability, handle), QZR_OK);
    EXPECT_EQ(capability[1], tw8 ? 0x20000000u : 0x40000000u);
    uint32_t forcePostFilter[4] = {17, 0, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(forcePostFilter, handle), QZR_OK);
    // Word 1 set to 1 switches the output delay on. The P picture with reference 3 is decoded
    // before the B picture with reference 1 but has to be shown after it.
    uint32_t delay[4] = {21, 1, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(delay, handle), QZR_OK);

    std::vector<ShownPicture> shown;
    std::vector<uint8_t> picture(176 * 144 * 3 / 2);
    const uint32_t base = 5000;
    auto transform = [&](const uint8_t* data, uint32_t length, const std::vector<ILVC_Segment_Info>& segments,
                         uint32_t timestamp, uint32_t flags) {
        H263DecoderInParams in;
        in.dataLength = length;
        in.numSegmentsMinus1 = segments.empty() ? 0 : uint32_t(segments.size() - 1);
        in.segments = segments.data();
        in.timestamp = timestamp;
        in.flags = flags;
        // A count word of 0 still means one segment, so an empty list has to offer one valid entry
        // at offset 0; static keeps it alive for the calls.
        static const ILVC_Segment_Info kNoSegment{1, 0};
        if (segments.empty()) {
            in.segments = &kNoSegment;
        }
        for (;;) {
            DecoderOutputParams out;
            NONOPT_DTWC_TW40toYUV420Transform(data, picture.data(), &in, &out, handle);
            if (out.numFrames == 1) {
                EXPECT_EQ(out.width, 176u);
                // Only the first output byte is compared. The pending bit 0x1 says that another
                // call is needed, not what the picture is, so it is masked out.
                shown.push_back({picture[0], out.timestamp, out.notes & ~0x1u});
            }
            if (!(out.notes & 0x1)) {
                break;
            }
            in.flags |= kTransformNextPending;
        }
    };
    for (const StreamPicture& p : kEndToEndStream) {
        VistrelSimplePicture simple;
        simple.tw8 = tw8;
        simple.picType = p.picType;
        simple.temporalRef = p.temporalRef;
        simple.slices = 3;
        if (p.temporalRef == 6) {
            // Damages one slice of the last P picture; it is still expected to come out, with its
            // own value and timestamp.
            simple.damagedSlices = {1};
        }
        const vistrel_writer::VistrelSegmentedFrame frame = vistrel_writer::writeSegmentedPicture(simple);
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& s : frame.segments) {
            segments.push_back({s.isValid, s.offset});
        }
        transform(frame.data.data(), uint32_t(frame.data.size()), segments, base + p.temporalRef, 0);
    }
    // The last reference is still held back by the delay; the empty flush call brings it out.
    transform(nullptr, 0, {}, 0, kTransformFlush);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
    return shown;
}

TEST(VistrelEndToEndTest, SegmentedStreamsComeOutInDisplayOrderInBothSyntaxes)
{
    for (bool tw8 : {false, true}) {
        EXPECT_EQ(runThroughEntry(tw8), expectedDisplayOrder(5000)) << "tw8 " << tw8;
    }
}

TEST(VistrelEndToEndTest, StartCodeStreamThroughTheDecoder)
{
    for (bool tw8 : {false, true}) {
        DecoderTestRig rig(kFidStartCodeStream, 176, 144, true, tw8);
        std::vector<ShownPicture> shown;
        auto run = [&](const DecoderTestInput& input, uint32_t flags, uint32_t timestamp) {
            for (;;) {
                const DecodedStep step = rig.decode(input, flags, timestamp);
                // A failed step adds nothing here, so an error shows up as a missing picture in
                // the final comparison.
                if (step.status == 0 && !(step.flags & kOutNoPicture)) {
                    shown.push_back({step.value, step.timestamp, step.flags & ~kOutPending});
                }
                if (!(step.flags & kOutPending)) {
                    break;
                }
                flags |= kDecodeNextPending;
            }
        };
        for (const StreamPicture& p : kEndToEndStream) {
            // Every picture arrives with the same 700, so the differing output stamps have to come
            // from the temporal reference: for 4, 4 * 1000 / 29.97 = 133.5, which gives 833.
            run(simplePicture(tw8, p.picType, p.temporalRef, 176, 144, true), 0, 700);
        }
        run(DecoderTestInput{}, kDecodeFlush, 0);
        // 29.97 pictures a second from the first picture's 700 ms.
        const std::vector<ShownPicture> expected = {
            {0, 700, 0x4}, {1, 733, 0x8}, {3, 800, 0}, {4, 833, 0x8}, {6, 900, 0}};
        EXPECT_EQ(shown, expected) << "tw8 " << tw8;
    }
}

}  // namespace
}  // namespace vistrel
