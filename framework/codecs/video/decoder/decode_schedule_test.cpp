/*
 * Checks which picture each decode call writes, and with which flags, when references are held
 * back, repeated, flushed or interpolated. One table holds the inputs and expected results, and
 * two tests walk it: the first with the pictures of simplePicture, the second with encoder
 * streams, skipping cases that script the rig. A picture is recognised by the first sample
 * written, which depends on its temporal reference. The last two tests cover the delay being
 * switched off in mid-stream and the order of the decoding stages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/decoder_test_rig.h"
#include "tests/support/vistrel/vistrel_encoder.h"

namespace vistrel {
namespace {

using vistrel_writer::eightZeroBytes;
using vistrel_writer::kStandInInterpolatedValue;

// Letter and number give picture type and temporal reference, so P3 is displayed after B1 and B2
// although it is decoded before them as their reference.
enum class ScheduleInput { I0, P3, B1, B2, P6, P9, Empty, Zeros };

const DecoderTestInput& scheduleInput(ScheduleInput which)
{
    static const DecoderTestInput empty;
    static const DecoderTestInput zeros{eightZeroBytes(), {}};
    switch (which) {
    case ScheduleInput::I0:
        return simplePicture(false, 0, 0);
    case ScheduleInput::P3:
        return simplePicture(false, 1, 3);
    case ScheduleInput::B1:
        return simplePicture(false, 2, 1);
    case ScheduleInput::B2:
        return simplePicture(false, 2, 2);
    case ScheduleInput::P6:
        return simplePicture(false, 1, 6);
    case ScheduleInput::P9:
        return simplePicture(false, 1, 9);
    case ScheduleInput::Empty:
        return empty;
    case ScheduleInput::Zeros:
        return zeros;
    }
    return empty;
}

struct ScheduleStep {
    ScheduleInput input;
    uint32_t decodeFlags;
    // Compared for equality, so an unexpected extra flag fails the step as well; 0 stands for a
    // picture written with no flag set, as for P3 without delay.
    uint32_t expectFlags;
    // Temporal reference of the picture written (the stand-in's sample), 250 interpolated, -1 none.
    int expectValue;
};

struct ScheduleCase {
    std::string name;
    bool delay;
    // May be left empty; when set, it runs after the rig has started and before the first step.
    std::function<void(DecoderTestRig&)> setup;
    std::vector<ScheduleStep> steps;
};

constexpr uint32_t kRepeat = kDecodeNextPending;
constexpr int kNone = -1;
constexpr int kFru = kStandInInterpolatedValue;

const std::vector<ScheduleCase>& scheduleCases()
{
    using enum ScheduleInput;
    // With the delay on, a reference comes out when the next reference arrives and a B picture in
    // its own call: I0, P3, B1, B2, P6 write nothing, 0, 1, 2, 3, and an empty flush then writes
    // 6. When a B picture itself turns the delay on, 0 and 3 are already out, so B1 is not
    // written, P6 is held and P9 releases it as 6.
    static const std::vector<ScheduleCase> cases = {
        {"no delay", false, {}, {{I0, 0, kOutKeyPicture, 0}, {P3, 0, 0, 3}, {P6, 0, 0, 6}}},
        {"delay: I silent, P releases it, B in its own call",
         true,
         {},
         {{I0, 0, kOutNoPicture, kNone},
          {P3, 0, kOutKeyPicture, 0},
          {B1, 0, kOutBPicture, 1},
          {B2, 0, kOutBPicture, 2},
          {P6, 0, 0, 3},
          {Empty, kDecodeFlush, 0, 6},
          {Empty, kDecodeFlush, kOutNoPicture, kNone}}},
        {"flush with data: pending, then the repeat",
         true,
         {},
         {{I0, 0, kOutNoPicture, kNone},
          {P3, kDecodeFlush, kOutKeyPicture | kOutPending, 0},
          {P3, kDecodeFlush | kRepeat, 0, 3}}},
        {"a B picture turns the delay on",
         false,
         {},
         {{I0, 0, kOutKeyPicture, 0}, {P3, 0, 0, 3}, {B1, 0, kOutNoPicture, kNone}, {P6, 0, kOutNoPicture, kNone},
          {P9, 0, 0, 6}}},
        {"eight zero bytes turn the delay on",
         false,
         {},
         {{Zeros, 0, kOutNoPicture, kNone}, {I0, 0, kOutNoPicture, kNone}, {P3, 0, kOutKeyPicture, 0}}},
        {"decode without output",
         false,
         {},
         {{I0, kDecodeNoOutput, kOutNoPicture, kNone}, {P3, kDecodeNoOutput, kOutNoPicture, kNone},
          {B1, kDecodeNoOutput, kOutNoPicture, kNone}, {P6, 0, 0, 3}}},
        {"upsampler asks for one picture",
         true,
         [](DecoderTestRig& rig) {
             rig.message({49, 1});
             rig.script().fruPictures = 1;
         },
         {{I0, 0, kOutNoPicture, kNone},
          {P3, 0, kOutInterpolated | kOutPending, kFru},
          {P3, kRepeat, kOutKeyPicture, 0},
          {P6, 0, kOutInterpolated | kOutPending, kFru},
          {P6, kRepeat, 0, 3}}},
        {"upsampler asks for two pictures",
         true,
         [](DecoderTestRig& rig) {
             rig.message({49, 1});
             // Two interpolated pictures precede the released reference, so P3 needs three calls:
             // 250, 250, then 0. The pending flag stays set until the last of them.
             rig.script().fruPictures = 2;
         },
         {{I0, 0, kOutNoPicture, kNone},
          {P3, 0, kOutInterpolated | kOutPending, kFru},
          {P3, kRepeat, kOutInterpolated | kOutPending, kFru},
          {P3, kRepeat, kOutKeyPicture, 0},
          {P6, 0, kOutInterpolated | kOutPending, kFru}}},
    };
    return cases;
}

TEST(VistrelDecodeScheduleTest, WhatEachCallWrites)
{
    for (const ScheduleCase& c : scheduleCases()) {
        // A new rig for each case, because a case may turn the delay on and that must not carry
        // over into the next.
        DecoderTestRig rig(kFidSegmentedStream, 176, 144, c.delay);
        ASSERT_EQ(rig.startStatus, 0);
        if (c.setup) {
            c.setup(rig);
        }
        uint32_t timestamp = 1000;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const ScheduleStep& step = c.steps[i];
            const DecodedStep got = rig.decode(scheduleInput(step.input), step.decodeFlags, timestamp);
            EXPECT_EQ(got.status, 0) << c.name << " step " << i;
            EXPECT_EQ(got.flags, step.expectFlags) << c.name << " step " << i;
            EXPECT_EQ(got.value, step.expectValue) << c.name << " step " << i;
            timestamp += 40;
        }
    }
}

// The schedule's pictures as encoder streams of intra 16x16 macroblocks whose DC level follows
// the temporal reference, so that the first sample written tells the picture apart.
struct RealSchedulePictures {
    std::map<ScheduleInput, DecoderTestInput> inputs;
    std::map<int, int> valueOfTR;
};

const RealSchedulePictures& realSchedulePictures()
{
    static const RealSchedulePictures made = [] {
        using enum ScheduleInput;
        RealSchedulePictures pictures;
        vistrel_writer::VistrelEncoderSettings settings;
        settings.width = 176;
        settings.height = 144;
        vistrel_writer::VistrelEncoder encoder(settings);
        // Coding order, references before the B pictures between them. Cases may leave pictures
        // out, as the first one does with B1 and B2; intra macroblocks take nothing from other
        // pictures, so the expected samples still hold.
        const std::pair<ScheduleInput, std::pair<uint32_t, uint32_t>> order[] = {
            {I0, {0, 0}}, {P3, {1, 3}}, {B1, {2, 1}}, {B2, {2, 2}}, {P6, {1, 6}}, {P9, {1, 9}}};
        for (const auto& [which, typeAndTR] : order) {
            vistrel_writer::VistrelEncoderPicture script;
            script.picType = typeAndTR.first;
            script.temporalRef = typeAndTR.second;
            script.macroblocks.resize(99);
            for (auto& mb : script.macroblocks) {
                // Gives -12 for temporal reference 0, -3 for 3 and 15 for 9. The cast is needed
                // because unsigned arithmetic would wrap for references below 4.
                mb.dcLevels[0] = 3 * int32_t(typeAndTR.second) - 12;
            }
            const vistrel_writer::VistrelEncodedPicture encoded = encoder.encode(script);
            pictures.inputs[which] = segmentedInput(encoded.frame);
            pictures.valueOfTR[int(typeAndTR.second)] = encoded.expected.y.samples[0];
        }
        pictures.inputs[Empty] = {};
        pictures.inputs[Zeros] = {eightZeroBytes(), {}};
        return pictures;
    }();
    return made;
}

TEST(VistrelDecodeScheduleTest, TheScheduleHoldsWithTheRealMacroblockLayer)
{
    const RealSchedulePictures& pictures = realSchedulePictures();
    std::set<int> values;
    for (const auto& [tr, value] : pictures.valueOfTR) {
        values.insert(value);
    }
    // A set drops duplicates, so equal sizes prove the samples distinct; with two alike, a wrong
    // picture could pass below.
    ASSERT_EQ(values.size(), pictures.valueOfTR.size()) << "every picture tells itself apart";
    for (const ScheduleCase& c : scheduleCases()) {
        // The cases with a setup expect interpolated pictures, and 250 has no entry in valueOfTR,
        // so the lookup below would throw.
        if (c.setup) {
            continue;
        }
        DecoderTestRig rig(kFidSegmentedStream, 176, 144, c.delay, false, true);
        ASSERT_EQ(rig.startStatus, 0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const ScheduleStep& step = c.steps[i];
            const DecodedStep got = rig.decode(pictures.inputs.at(step.input), step.decodeFlags);
            EXPECT_EQ(got.status, 0) << c.name << " step " << i;
            EXPECT_EQ(got.flags, step.expectFlags) << c.name << " step " << i;
            EXPECT_EQ(got.value, step.expectValue == kNone ? kNone : pictures.valueOfTR.at(step.expectValue))
                << c.name << " step " << i;
        }
    }
}

TEST(VistrelDecodeScheduleTest, DelaySwitchedOffWritesTheHeldReferenceFirst)
{
    DecoderTestRig rig(kFidSegmentedStream, 176, 144, true);
    EXPECT_EQ(rig.decode(simplePicture(false, 0, 0), 0).flags, kOutNoPicture);
    EXPECT_EQ(rig.message({21, 0}), 0);
    const DecodedStep released = rig.decode(simplePicture(false, 1, 3), 0);
    // I0 and P3 are both due in this call, but a call writes one picture, so I0 goes out with
    // kOutPending and the repeat fetches P3.
    EXPECT_EQ(released.flags, kOutKeyPicture | kOutPending);
    EXPECT_EQ(released.value, 0) << "the held I picture is not dropped";
    const DecodedStep repeat = rig.decode(simplePicture(false, 1, 3), kRepeat);
    EXPECT_EQ(repeat.flags, 0u);
    EXPECT_EQ(repeat.value, 3);
    const DecodedStep next = rig.decode(simplePicture(false, 1, 6), 0);
    EXPECT_EQ(next.value, 6) << "no delay from here on";
    // Switched off with the picture held and then the stream ends: the flush writes it.
    DecoderTestRig ending(kFidSegmentedStream, 176, 144, true);
    ending.decode(simplePicture(false, 0, 0), 0);
    ending.message({21, 0});
    EXPECT_EQ(ending.decode(DecoderTestInput{}, kDecodeFlush).value, 0);
}

TEST(VistrelDecodeScheduleTest, StagesAreCalledInOrderWithTheirArguments)
{
    DecoderTestRig rig(kFidSegmentedStream, 176, 144, true);
    rig.script().lostMacroblocks = 5;
    rig.script().onParse = [](Decoder& decoder) {
        // Sets a quantiser as if it had been parsed, to be seen in the deblock entries. The B
        // picture sets 20, yet its expected entry still ends in 14.
        decoder.mbInfoCurrent[0].qp = decoder.currentFrame->header.picType == PIC_B ? 20 : 14;
    };
    rig.decode(simplePicture(false, 0, 0), 0);
    rig.decode(simplePicture(false, 1, 3), 0);
    // Sent after both references, so their entries stay standard and the B picture that follows is
    // filtered as low; P6 is standard again under the same setting.
    rig.message({2002, 3, 40});
    rig.decode(simplePicture(false, 2, 1), 0);
    // From here on no conceal entry is expected, although the script still holds 5 lost
    // macroblocks.
    rig.message({23, 0});
    rig.decode(simplePicture(false, 1, 6), 0);
    const std::vector<std::string> expected = {
        "parse 0",   "conceal 0 5", "deblock standard 14", "parse 3",   "conceal 0 5",
        "deblock standard 14", "parse 1", "conceal 0 5", "deblock low 14", "parse 6", "deblock standard 14",
    };
    EXPECT_EQ(rig.calls(), expected);
}

}  // namespace
}  // namespace vistrel
