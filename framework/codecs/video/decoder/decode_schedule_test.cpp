#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/decoder_test_rig.h"

namespace vistrel {
namespace {

using vistrel_writer::eightZeroBytes;
using vistrel_writer::kStandInInterpolatedValue;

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
    uint32_t expectFlags;
    // Temporal reference of the picture written (the stand-in's sample), 250 interpolated, -1 none.
    int expectValue;
};

struct ScheduleCase {
    std::string name;
    bool delay;
    std::function<void(DecoderTestRig&)> setup;
    std::vector<ScheduleStep> steps;
};

constexpr uint32_t kRepeat = kDecodeNextPending;
constexpr int kNone = -1;
constexpr int kFru = kStandInInterpolatedValue;

TEST(VistrelDecodeScheduleTest, WhatEachCallWrites)
{
    using enum ScheduleInput;
    const ScheduleCase cases[] = {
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
             rig.script().fruPictures = 2;
         },
         {{I0, 0, kOutNoPicture, kNone},
          {P3, 0, kOutInterpolated | kOutPending, kFru},
          {P3, kRepeat, kOutInterpolated | kOutPending, kFru},
          {P3, kRepeat, kOutKeyPicture, 0},
          {P6, 0, kOutInterpolated | kOutPending, kFru}}},
    };
    for (const ScheduleCase& c : cases) {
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

TEST(VistrelDecodeScheduleTest, DelaySwitchedOffWritesTheHeldReferenceFirst)
{
    DecoderTestRig rig(kFidSegmentedStream, 176, 144, true);
    EXPECT_EQ(rig.decode(simplePicture(false, 0, 0), 0).flags, kOutNoPicture);
    EXPECT_EQ(rig.message({21, 0}), 0);
    const DecodedStep released = rig.decode(simplePicture(false, 1, 3), 0);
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
        decoder.mbInfoCurrent[0].qp = decoder.currentFrame->header.picType == PIC_B ? 20 : 14;
    };
    rig.decode(simplePicture(false, 0, 0), 0);
    rig.decode(simplePicture(false, 1, 3), 0);
    rig.message({2002, 3, 40});
    rig.decode(simplePicture(false, 2, 1), 0);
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
