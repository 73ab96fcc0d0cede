// The procedural build's entry set: writer streams of both syntaxes in both stream forms decode
// bit for bit under its rules, and the places where it answers otherwise than the class build
// (versions, the capability word, the messages it lacks, B pictures without references, the
// output delay taken at the next sequence start).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/codecs/video/entry/entry_test_rig.h"
#include "framework/codecs/video/entry/message_words.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;

TEST(VistrelProceduralEntryTest, WriterStreamsDecodeBitExactlyUnderTheProceduralRules)
{
    // (type, temporal reference) in decode order.
    const std::vector<std::pair<uint32_t, uint32_t>> kIBBP = {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}};
    struct Case {
        std::string name;
        bool tw8, segmented, deblockOff;
        uint32_t cpuSetting;
    };
    const std::vector<Case> cases = {
        {"TW9/10 segmented", false, true, false, 50},
        {"TW8 segmented", true, true, false, 50},
        {"TW9/10 start codes", false, false, false, 50},
        {"TW8 start codes", true, false, false, 50},
        // I pictures are deblocked whatever their header says; P and B honour it.
        {"TW9/10 deblocking off", false, true, true, 50},
    };
    // B vectors predicted from two neighbours whose sum is odd and negative round apart in the
    // two builds; these seeds make such macroblocks.
    for (const Case& c : cases) {
        for (const uint32_t seed : {38u, 104u, 105u, 106u}) {
            const std::string name = c.name + ", seed " + std::to_string(seed);
            VistrelEncoderSettings settings;
            settings.tw8 = c.tw8;
            settings.segmented = c.segmented;
            settings.procedural = true;
            settings.cpuSetting = c.cpuSetting;
            VistrelEncoder encoder(settings);
            std::mt19937 random(seed);
            std::vector<VistrelEncodedPicture> pictures;
            std::vector<std::pair<uint32_t, PackedPicture>> expected;
            for (const auto& [type, tr] : kIBBP) {
                VistrelEncoderPicture script = vistrel_writer::randomPictureScript(settings, type, tr, random);
                script.deblockOff = c.deblockOff;
                script.sliceStarts = {0, 5};
                pictures.push_back(encoder.encode(script));
                expected.emplace_back(tr, packed(pictures.back().expected));
            }
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });

            const uint32_t version = !c.segmented ? kVersionStartCode : c.tw8 ? kVersionTW8 : kVersionTW910;
            EntryRig rig(kVistrelProceduralBuildEntryPoints, version, 0x1000);
            ASSERT_EQ(rig.initResult, QZR_OK) << name;
            if (c.tw8 && !c.segmented) {
                EXPECT_EQ(rig.message(kMsgTw8Syntax, 1), QZR_OK);
            }
            EXPECT_EQ(rig.message(kMsgCpuScalability, 3, c.cpuSetting), QZR_OK);
            for (const VistrelEncodedPicture& p : pictures) {
                EXPECT_EQ(rig.transform(&p), QZR_OK) << name;
            }
            rig.transform(nullptr, kTransformFlush);
            ASSERT_EQ(rig.shown.size(), expected.size()) << name;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_TRUE(rig.shown[i].picture == expected[i].second) << name << ", picture " << i;
                EXPECT_FALSE(rig.shown[i].notes & 0x20) << name;
            }
        }
    }
}

// The slice-header extension's first flag: the types 12..18 with their type rows, vectors and
// motion-edge marks, intra 4x4 macroblocks in either layout and direct macroblocks predicted by
// fields, on one thread and on the pool.
TEST(VistrelProceduralEntryTest, PicturesWithTheExtendedTypesDecodeBitExactly)
{
    const std::vector<std::pair<uint32_t, uint32_t>> kIBBP = {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}};
    for (const uint32_t seed : {3u, 17u, 104u}) {
        for (const bool onPool : {true, false}) {
            const std::string name = std::string(onPool ? "pool" : "one thread") + ", seed " + std::to_string(seed);
            VistrelEncoderSettings settings;
            settings.procedural = true;
            settings.width = 96;
            settings.height = 64;
            VistrelEncoder encoder(settings);
            std::mt19937 random(seed);
            std::vector<VistrelEncodedPicture> pictures;
            std::vector<std::pair<uint32_t, PackedPicture>> expected;
            for (const auto& [type, tr] : kIBBP) {
                VistrelEncoderPicture script = vistrel_writer::randomPictureScript(settings, type, tr, random, true);
                script.sliceStarts = {0, 7};
                pictures.push_back(encoder.encode(script));
                expected.emplace_back(tr, packed(pictures.back().expected));
            }
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<std::unique_ptr<EntryRig>> slotTakers;
            if (!onPool) {
                for (int i = 0; i < 3; ++i) {
                    slotTakers.push_back(std::make_unique<EntryRig>(kVistrelProceduralBuildEntryPoints, kVersionTW910));
                }
            }
            EntryRig rig(kVistrelProceduralBuildEntryPoints, kVersionTW910, 0x1000, 96, 64);
            ASSERT_EQ(rig.initResult, QZR_OK) << name;
            for (const VistrelEncodedPicture& p : pictures) {
                EXPECT_EQ(rig.transform(&p), QZR_OK) << name;
            }
            rig.transform(nullptr, kTransformFlush);
            ASSERT_EQ(rig.shown.size(), expected.size()) << name;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_TRUE(rig.shown[i].picture == expected[i].second) << name << ", picture " << i;
            }
        }
    }
}

TEST(VistrelProceduralEntryTest, VersionsCapabilityAndMessagesDifferFromTheClassBuild)
{
    struct VersionRow {
        uint32_t version;
        QZRESULT procedural, classBuild;
    };
    for (const VersionRow& row : {VersionRow{kVersionTW910, QZR_OK, QZR_OK}, VersionRow{kVersionTW8, QZR_OK, QZR_OK},
                                  VersionRow{kVersionStartCode, QZR_OK, QZR_INVALID_VERSION},
                                  VersionRow{0x48000000u | 0x30000000u, QZR_OK, QZR_INVALID_VERSION},
                                  VersionRow{0x40100000u, QZR_INVALID_VERSION, QZR_INVALID_VERSION}}) {
        EXPECT_EQ(EntryRig(kVistrelProceduralBuildEntryPoints, row.version).initResult, row.procedural) << std::hex
                                                                                                         << row.version;
        EXPECT_EQ(EntryRig(kVistrelClassBuildEntryPoints, row.version).initResult, row.classBuild) << std::hex
                                                                                                   << row.version;
    }

    EntryRig rig(kVistrelProceduralBuildEntryPoints, kVersionTW910);
    ASSERT_EQ(rig.initResult, QZR_OK);
    uint32_t capability[4] = {0};
    EXPECT_EQ(rig.entries.nestraMessage(capability, rig.handle), QZR_OK);
    EXPECT_EQ(capability[1], 0x30000000u);
    EntryRig tw8(kVistrelProceduralBuildEntryPoints, kVersionTW8);
    uint32_t tw8Capability[4] = {0};
    EXPECT_EQ(tw8.entries.nestraMessage(tw8Capability, tw8.handle), QZR_OK);
    EXPECT_EQ(tw8Capability[1], 0x20000000u);

    for (uint32_t id : {52u, 58u, 59u, 101u}) {
        EXPECT_EQ(rig.message(id, 2), QZR_NOTIMPL) << id;
    }
    // 2000 and 2001 answer "not implemented" without touching the words.
    uint32_t words[10] = {2000, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(rig.entries.customMessage(words, rig.handle), QZR_NOTIMPL);
    EXPECT_TRUE(std::all_of(words + 1, words + 10, [](uint32_t w) { return w == 7; }));
    // Message 49 is stored and answered, nothing more.
    EXPECT_EQ(rig.message(kMsgUpsampleFrameRate, 1), QZR_OK);
    EXPECT_EQ(rig.message(kMsgUpsampleFrameRate, 2), QZR_OK);
    EXPECT_EQ(rig.answer, 1u);
    // Message 42: the smoothing record keeps no timing and there is no upsampler.
    uint32_t timings[6] = {kMsgTimings, 1, 1, 1, 1};
    EXPECT_EQ(rig.entries.customMessage(timings, rig.handle), QZR_OK);
    EXPECT_TRUE(std::all_of(timings + 1, timings + 5, [](uint32_t w) { return w == 0; }));
    // A handle of one build is refused by the other.
    uint32_t query[4] = {kMsgTw8Syntax, 2};
    EXPECT_EQ(kVistrelClassBuildEntryPoints.customMessage(query, rig.handle), QZR_POINTER);
}

TEST(VistrelProceduralEntryTest, BPicturesWithoutReferencesAreSkippedAndTheDelayWaitsForASequenceStart)
{
    VistrelEncoderSettings settings;
    settings.procedural = true;
    VistrelEncoder encoder(settings);
    std::mt19937 random(5);
    const VistrelEncodedPicture i0 = encoder.encode(vistrel_writer::randomPictureScript(settings, 0, 0, random));
    const VistrelEncodedPicture p3 = encoder.encode(vistrel_writer::randomPictureScript(settings, 1, 3, random));
    const VistrelEncodedPicture b1 = encoder.encode(vistrel_writer::randomPictureScript(settings, 2, 1, random));

    // A B picture after only one reference: skipped with success by the procedural build,
    // refused by the class build; neither writes a picture.
    for (const auto* entries : {&kVistrelProceduralBuildEntryPoints, &kVistrelClassBuildEntryPoints}) {
        const bool procedural = entries == &kVistrelProceduralBuildEntryPoints;
        EntryRig rig(*entries, kVersionTW910);
        ASSERT_EQ(rig.transform(&i0), QZR_OK);
        EXPECT_EQ(rig.transform(&b1), procedural ? QZR_OK : QZR_FAIL);
        rig.settle();
        ASSERT_EQ(rig.shown.size(), 1u) << "only the I picture";
        EXPECT_TRUE(rig.shown[0].picture == packed(i0.expected));
    }

    // Message 21 after Init: the class build holds the next reference at once, the procedural
    // build only after the sequence restarts.
    for (const auto* entries : {&kVistrelProceduralBuildEntryPoints, &kVistrelClassBuildEntryPoints}) {
        const bool procedural = entries == &kVistrelProceduralBuildEntryPoints;
        EntryRig rig(*entries, kVersionTW910);
        ASSERT_EQ(rig.message(kMsgDelayOutput, 1), QZR_OK);
        rig.transform(&i0);
        rig.settle();
        EXPECT_EQ(rig.shown.size(), procedural ? 1u : 0u);
        uint32_t restart[4] = {20};
        ASSERT_EQ(entries->nestraMessage(restart, rig.handle), QZR_OK);
        rig.shown.clear();
        rig.transform(&i0);
        rig.settle();
        EXPECT_TRUE(rig.shown.empty()) << "held for reordering after the restart";
    }
}

}  // namespace
}  // namespace vistrel
