/*
 * Checks the RTP and RTCP parsers, the sequence tracker and the receiver report against packets
 * built byte by byte. RTP() assembles a packet from its fields, with room between header and
 * payload for CSRCs and an extension. The expected figures are worked out by hand, so a change to
 * the arithmetic shows up here.
 */
#include "framework/sources/rtp_packets.h"

#include <gtest/gtest.h>

namespace {

std::string RTP(uint16_t sequence, uint32_t timestamp, const std::string& payload, uint8_t flags = 0,
                const std::string& between = "")
{
    std::string p;
    // 0x80 is version 2 with no other bit set; flags adds padding (0x20), extension (0x10) and the
    // CSRC count.
    p.push_back(static_cast<char>(0x80 | flags));
    p.push_back(static_cast<char>(0x80 | 11));
    p.push_back(static_cast<char>(sequence >> 8));
    p.push_back(static_cast<char>(sequence));
    for (int s = 24; s >= 0; s -= 8)
        p.push_back(static_cast<char>(timestamp >> s));
    p += std::string("\x11\x22\x33\x44", 4);
    return p + between + payload;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(RTPPackets, HeaderAndPayloadBounds)
{
    QZRTPHeader header;
    std::string plain = RTP(0xFFFE, 90000, "payload");
    ASSERT_TRUE(ParseRTPPacket(Bytes(plain), plain.size(), header));
    EXPECT_TRUE(header.marker);
    EXPECT_EQ(header.payloadType, 11);
    EXPECT_EQ(header.sequence, 0xFFFE);
    EXPECT_EQ(header.timestamp, 90000u);
    EXPECT_EQ(header.ssrc, 0x11223344u);
    EXPECT_EQ(plain.substr(header.payloadOffset, header.payloadLength), "payload");

    // One CSRC, a one-word extension and two bytes of padding.
    std::string full = RTP(1, 2, std::string("data\0\x02", 6), 0x31,
                           std::string("\xAA\xAA\xAA\xAA\xBE\xDE\x00\x01\x01\x02\x03\x04", 12));
    // Flags 0x31 set all three. The payload starts at 12 + 4 + 8 = 24, and of the 30 bytes the
    // last 2 are padding, which leaves 4.
    ASSERT_TRUE(ParseRTPPacket(Bytes(full), full.size(), header));
    EXPECT_EQ(full.substr(header.payloadOffset, header.payloadLength), "data");

    // In order: a byte short of a header, version 1, two CSRCs that are absent, an extension of
    // nine absent words, padding longer than the packet, and a padding count of 0.
    const std::string bad[] = {
        plain.substr(0, 11),
        std::string("\x40") + plain.substr(1),
        RTP(1, 2, "", 0x02),
        RTP(1, 2, "", 0x10, std::string("\xBE\xDE\x00\x09", 4)),
        RTP(1, 2, std::string("ab\x09", 3), 0x20),
        RTP(1, 2, std::string("ab\x00", 3), 0x20),
    };
    for (const std::string& packet : bad)
        EXPECT_FALSE(ParseRTPPacket(Bytes(packet), packet.size(), header));
}

TEST(RTPPackets, SequenceOrderLossLatenessAndDuplicatesAcrossTheWrap)
{
    // The stream starts at 65533 and wraps. The jump to 1 skips 65535 and 0, which both come late,
    // and the jump to 5 skips 3 and 4, which never come.
    QZRTPSequenceTracker tracker;
    using A = QZRTPSequenceTracker::Arrival;
    struct Step {
        uint16_t sequence;
        A arrival;
    } steps[] = {{65533, A::kFirst}, {65534, A::kInOrder}, {1, A::kAfterGap}, {65535, A::kLate},
                 {1, A::kDuplicate}, {2, A::kInOrder},     {0, A::kLate},     {5, A::kAfterGap}};
    for (const Step& step : steps)
        EXPECT_EQ(tracker.Add(step.sequence), step.arrival) << step.sequence;
    EXPECT_EQ(tracker.Received(), 7u);
    EXPECT_EQ(tracker.Normal(), 5u);
    EXPECT_EQ(tracker.Late(), 2u);
    EXPECT_EQ(tracker.Duplicate(), 1u);
    EXPECT_EQ(tracker.HighestExtended(), 0x10005u);
    // 0x10005 is 65541, and 65541 - 65533 + 1 is 9; seven arrived, so two are lost.
    EXPECT_EQ(tracker.Expected(), 9u);
    EXPECT_EQ(tracker.Lost(), 2u);
}

TEST(RTPPackets, ReceiverReportAndSenderReport)
{
    QZRTPSequenceTracker tracker;
    // 12 and 13 are left out: six expected, four received.
    for (uint16_t s : {10, 11, 14, 15})
        tracker.Add(s);
    QZReceiverReportState state;
    std::string report = BuildReceiverReport(0xABCD, 0x11223344, tracker, state, 0x01020304, 65536);
    ASSERT_EQ(report.size(), 32u);
    EXPECT_EQ(report.substr(0, 4), std::string("\x81\xC9\x00\x07", 4));
    EXPECT_EQ(report.substr(8, 4), std::string("\x11\x22\x33\x44", 4));
    // Two of six lost: fraction 85/256, cumulative 2; highest 15.
    EXPECT_EQ(report.substr(12, 8), std::string("\x55\x00\x00\x02\x00\x00\x00\x0F", 8));

    QZRTCPInfo info;
    ASSERT_TRUE(ParseRTCPPacket(Bytes(report), report.size(), info));
    // Type 201 is walked over without touching info.
    EXPECT_FALSE(info.hasSenderReport);
    // A sender report of 28 bytes followed by a goodbye of 8. The NTP time is 5.5 seconds, with
    // the fraction in the low 32 bits.
    std::string sr = std::string("\x80\xC8\x00\x06\x11\x22\x33\x44", 8) + std::string("\x00\x00\x00\x05\x80\x00\x00\x00", 8) +
                     std::string("\x00\x01\x00\x00", 4) + std::string(8, '\0') + std::string("\x81\xCB\x00\x01\x11\x22\x33\x44", 8);
    ASSERT_TRUE(ParseRTCPPacket(Bytes(sr), sr.size(), info));
    EXPECT_TRUE(info.hasSenderReport);
    EXPECT_EQ(info.ntpTime, 0x0000000580000000ull);
    EXPECT_EQ(info.rtpTime, 0x10000u);
    EXPECT_TRUE(info.bye);
    // One byte less leaves 7 for the goodbye, which claims 8.
    EXPECT_FALSE(ParseRTCPPacket(Bytes(sr), sr.size() - 1, info));
}

} // namespace
