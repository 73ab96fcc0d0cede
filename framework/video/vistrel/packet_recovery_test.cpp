/*
 * Builds parity frames from known data segments, damages a copy and checks what the recovery makes
 * of it. DataSegments supplies the input, VistrelMakeParityFrame adds the parity, and Recover
 * marks the losses, runs the routine and returns the bytes with the shortened length and table.
 * The tests cover exact rebuilding, frames that cannot be rebuilt, and damaged trailers, for which
 * only the bounds on length and offsets are checked.
 */
#include "framework/video/vistrel/packet_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/support/vistrel_packets.h"

namespace {

// Data segments that all start with the frame's header byte 0x05, of different lengths.
std::vector<VistrelBytes> DataSegments(size_t count, uint8_t seed)
{
    std::vector<VistrelBytes> segments;
    for (size_t i = 0; i < count; ++i) {
        // Four segments get 10, 13, 16 and 19 bytes, so groups mix lengths and the rebuild has to
        // cope with shorter members.
        VistrelBytes s(10 + 3 * i);
        s[0] = 0x05;
        for (size_t b = 1; b < s.size(); ++b) {
            // Steps of 17 per segment and 5 per byte make the contents differ, so a rebuild from
            // the wrong segments or at a wrong offset shows up.
            s[b] = uint8_t(seed + 17 * i + 5 * b);
        }
        segments.push_back(s);
    }
    return segments;
}

struct Recovered {
    VistrelBytes bytes;
    uint32_t length;
    std::vector<QZCODEC_SEGMENT> segments;
};

// Runs the recovery over a frame with the given segments lost (their bytes overwritten) and the
// offsets of the forgotten ones zeroed (the group trailers give them back).
Recovered Recover(const VistrelParityFrame& frame, const std::vector<uint32_t>& lost, uint8_t marker, bool reference,
                  const std::vector<uint32_t>& forgotten = {})
{
    // The result owns copies of the bytes, so one frame can be used for several loss patterns.
    Recovered r{frame.bytes, uint32_t(frame.bytes.size()), {}};
    for (uint32_t offset : frame.offsets) {
        r.segments.push_back({1, offset});
    }
    for (uint32_t index : lost) {
        r.segments[index].isValid = 0;
        // The last segment has no successor and ends with the frame.
        const uint32_t end = index + 1 < frame.offsets.size() ? frame.offsets[index + 1] : r.length;
        std::fill(r.bytes.begin() + frame.offsets[index], r.bytes.begin() + end, 0xEE);
    }
    for (uint32_t index : forgotten) {
        r.segments[index].offset = 0;
    }
    // The frame record points into the vectors of r, so neither may be resized until the call has
    // returned.
    TWRecoveryFrame f{r.bytes.data(), r.length, uint32_t(r.segments.size() - 1), r.segments.data()};
    QZStream_RecoverPackets(f, marker, reference);
    // Only the length shrinks; the byte vector keeps its full size so that tests can also look at
    // what lies behind the new end.
    r.length = f.length;
    r.segments.resize(f.lastSegment + 1);
    return r;
}

VistrelBytes Joined(const std::vector<VistrelBytes>& segments)
{
    VistrelBytes out;
    for (const VistrelBytes& s : segments) {
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

TEST(PacketRecoveryTest, OneLostSegmentPerGroupIsRebuilt)
{
    // Every row loses at most one segment per group. Six segments in two groups split into 0-2 and
    // 3-5, so losing 1 and 4 is repairable; eight in four groups form pairs, with 0, 3, 5 and 7
    // each in a different one.
    struct Row {
        const char* name;
        size_t dataCount;
        uint32_t groups;
        uint8_t marker;
        bool longNumbers;
        std::vector<uint32_t> lost;
        std::vector<uint32_t> forgotten{};
    } rows[] = {
        {"OneGroupTW40", 4, 1, 0x80, false, {2}},
        {"OneGroupTW30", 4, 1, 0x20, false, {2}},
        {"FirstSegment", 4, 1, 0x80, false, {0}},
        {"LastDataSegment", 4, 1, 0x80, false, {3}},
        {"TwoGroupsShortNumbers", 6, 2, 0x80, false, {1, 4}, {1, 2, 4, 5}},
        {"FourGroupsLongNumbers", 8, 4, 0x20, true, {0, 3, 5, 7}, {3, 5, 7}},
    };
    for (const Row& row : rows) {
        const std::vector<VistrelBytes> data = DataSegments(row.dataCount, 3);
        const VistrelParityFrame frame = VistrelMakeParityFrame(data, row.groups, row.marker, row.longNumbers);
        const Recovered r = Recover(frame, row.lost, row.marker, true, row.forgotten);
        const VistrelBytes expected = Joined(data);
        EXPECT_EQ(r.length, expected.size()) << row.name;
        EXPECT_EQ(VistrelBytes(r.bytes.begin(), r.bytes.begin() + r.length), expected) << row.name;
        // The count equals the data segments alone because the parity at the end is stripped. It
        // must hold before the loop indexes the table.
        ASSERT_EQ(r.segments.size(), row.dataCount) << row.name;
        for (size_t i = 0; i < row.dataCount; ++i) {
            EXPECT_EQ(r.segments[i].isValid, 1u) << row.name << " " << i;
            EXPECT_EQ(r.segments[i].offset, frame.offsets[i]) << row.name << " " << i;
        }
    }
}

TEST(PacketRecoveryTest, WhatCannotBeRebuiltIsStrippedOrLeftMarked)
{
    const std::vector<VistrelBytes> data = DataSegments(4, 9);
    const VistrelParityFrame frame = VistrelMakeParityFrame(data, 1, 0x80);
    // Two lost in the group: nothing rebuilt, the parity still stripped.
    Recovered two = Recover(frame, {1, 2}, 0x80, true);
    // Offset 4 is where the parity begins, after 10 + 13 + 16 + 19 = 58 bytes of data.
    EXPECT_EQ(two.length, frame.offsets[4]);
    ASSERT_EQ(two.segments.size(), 4u);
    EXPECT_EQ(two.segments[1].isValid, 0u);
    EXPECT_EQ(two.segments[2].isValid, 0u);
    // A non-reference frame with a loss and parity is discarded whole.
    Recovered discarded = Recover(frame, {1}, 0x80, false);
    EXPECT_EQ(discarded.length, 0u);
    for (const QZCODEC_SEGMENT& s : discarded.segments) {
        EXPECT_EQ(s.isValid, 0u);
        EXPECT_EQ(s.offset, 0u);
    }
    // The count runs over the whole buffer, not the new length of 0, to show that the old bytes
    // were cleared.
    EXPECT_EQ(std::count(discarded.bytes.begin(), discarded.bytes.end(), 0), long(discarded.bytes.size()));
    // Without parity a lost last segment is stripped.
    const VistrelBytes plain = Joined(data);
    VistrelParityFrame noParity{plain, {0, 10, 23, 39}};
    noParity.offsets = {0, uint32_t(data[0].size()), uint32_t(data[0].size() + data[1].size()),
                        uint32_t(data[0].size() + data[1].size() + data[2].size())};
    Recovered stripped = Recover(noParity, {3}, 0x80, true);
    // With no parity the rebuild is not entered; the tail loop alone removes segment 3 and ends
    // the frame at its start, byte 39.
    EXPECT_EQ(stripped.length, noParity.offsets[3]);
    EXPECT_EQ(stripped.segments.size(), 3u);
    // A frame whose only segment is lost keeps its one segment record.
    VistrelParityFrame single{data[0], {0}};
    Recovered only = Recover(single, {0}, 0x80, true);
    // Stripping stops at index 0, so the length drops to 0 while the table still has one invalid
    // record.
    EXPECT_EQ(only.length, 0u);
    EXPECT_EQ(only.segments.size(), 1u);
}

TEST(PacketRecoveryTest, TrailersAndGroupsFromTheStreamStayInsideTheFrame)
{
    const std::vector<VistrelBytes> data = DataSegments(4, 1);
    struct Row {
        const char* name;
        // Last bytes used below: 0xF2 names group 15 of 2, which is passed over, and 0x0F claims
        // 15 groups for six segments, which ends the rebuild at once.
        std::function<void(VistrelParityFrame&)> damage;
    } rows[] = {
        {"GroupIndexBeyondTheCount", [](VistrelParityFrame& f) { f.bytes.back() = 0xF2; }},
        {"BoundariesPastTheFrame",
         [](VistrelParityFrame& f) {
             const size_t n = f.bytes.size();
             // The clear low bit of 0xFE selects a two-byte number, 0xFFFE >> 1 = 32767, which
             // must be cut to the frame length. The 0xFF before it selects the four-byte form for
             // the next one.
             f.bytes[n - 2] = 0xFE;
             f.bytes[n - 3] = 0xFF;
             f.bytes[n - 4] = 0xFF;
             f.bytes[n - 5] = 0xFF;
         }},
        {"CountFarAboveTheSegments", [](VistrelParityFrame& f) { f.bytes.back() = 0x0F; }},
        {"ParityOfOneByte", [](VistrelParityFrame& f) {
             // The last parity shrinks to one byte that is both its first byte and its trailer:
             // 0x82 has the marker set and names group 8 of 2.
             f.bytes.resize(f.offsets.back() + 1);
             f.bytes.back() = 0x82;
         }},
    };
    for (const Row& row : rows) {
        VistrelParityFrame frame = VistrelMakeParityFrame(data, 2, 0x80);
        row.damage(frame);
        // The losses are one segment in a single group, then one in each of the groups 0-1 and
        // 2-3.
        for (const std::vector<uint32_t>& lost : {std::vector<uint32_t>{1}, std::vector<uint32_t>{0, 3}}) {
            // The frame is passed as a reference frame because otherwise it would be discarded
            // before its trailers were used for a rebuild.
            const Recovered r = Recover(frame, lost, 0x80, true);
            EXPECT_LE(r.length, frame.bytes.size()) << row.name;
            for (const QZCODEC_SEGMENT& s : r.segments) {
                EXPECT_LE(s.offset, frame.bytes.size()) << row.name;
            }
        }
    }
}

}  // namespace
