/*
 * Builds ASF packets from plans, parses them and checks the records and result codes that come
 * out. A test fills an AsfPacketPlan, turns it into bytes with AsfPacket and hands these to
 * PacketTestParse, whose constructor does the parsing, so result and packet can be read straight
 * after. Several refusal cases change or cut a few bytes of a packet that has just parsed, which
 * ties the failure to that one change. The last two tests use CQZASFPacket and CQZASFPayload
 * directly, for reuse, buffer references and segments.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/formats/asf/asf_packet.h"
#include "framework/formats/asf/asf_test_support.h"

namespace {

// One parse per object. The constructor arguments are packet size, packet number, preroll and
// packet offset; 3100 and 777 must come back unchanged in each payload record, which the first
// test checks.
struct PacketTestParse {
    CQZASFPacket packet{3200, 4, 3100, 777};
    QZRESULT result;

    explicit PacketTestParse(const AsfByteVector& bytes)
    {
        AsfTestRef<IQZBuffer> buffer(AsfTestBuffer(bytes));
        result = packet.Parse(buffer.Get());
    }
    // The index is not checked, so a test asserts the result or the payload count before it reads
    // a record.
    const CQZASFPayload& Payload(uint32_t i) const { return packet.m_pPayloads[i]; }
    const CQZASFPayloadParsingInfo& Info() const { return *packet.m_pParsingInfo; }
};

AsfPayloadPlan PacketTestPayload(uint8_t stream, bool key, uint32_t object, uint32_t offset, AsfByteVector replicated,
                                 AsfByteVector data)
{
    AsfPayloadPlan p;
    p.streamNumber = stream;
    p.keyFrame = key;
    p.mediaObjectNumber = object;
    p.offsetIntoMediaObject = offset;
    p.replicatedData = std::move(replicated);
    p.data = std::move(data);
    return p;
}

TEST(AsfPacket, ErrorCorrectionDataAndParsingInformation)
{
    AsfPacketPlan plan;
    plan.sendTime = 4100;
    plan.duration = 46;
    plan.packetSize = 200;
    plan.payloads = {PacketTestPayload(2, true, 9, 0, AsfReplicatedData(5, 4200), AsfByteVector(5, 0xAB))};
    AsfByteVector bytes = AsfPacket(plan);
    ASSERT_EQ(bytes[0], 0x82);
    PacketTestParse parsed(bytes);
    ASSERT_EQ(parsed.result, QZR_OK);
    EXPECT_EQ(parsed.Info().m_ulErrorCorrectionPresent, 1u);
    EXPECT_EQ(parsed.Info().m_ulMultiplePayloadsPresent, 0u);
    EXPECT_EQ(parsed.Info().m_ucPaddingLengthType, 2);
    EXPECT_EQ(parsed.Info().m_ulSendTime, 4100u);
    EXPECT_EQ(parsed.Info().m_unDuration, 46);
    // 3 error correction bytes, 2 flag bytes, 2 of padding length, 6 of send time and duration.
    EXPECT_EQ(parsed.Info().m_ulParsingInformationLength, 13u);
    // After the 13 bytes of parsing information come stream number 1, object number 1, offset 4,
    // replicated data length 1, replicated data 8 and payload 5, which leaves 167 bytes of padding
    // in the 200.
    EXPECT_EQ(parsed.Info().m_ulPaddingLength, 200u - 13 - 1 - 1 - 4 - 1 - 8 - 5);
    ASSERT_EQ(parsed.packet.m_ulPayloadCount, 1u);
    const CQZASFPayload& p = parsed.Payload(0);
    EXPECT_EQ(p.m_ucStreamNumber, 2);
    EXPECT_EQ(p.m_ulKeyFrame, 1u);
    EXPECT_EQ(p.m_ulMediaObjectNumber, 9u);
    EXPECT_EQ(p.m_ulSendTime, 4100u);
    EXPECT_EQ(p.m_ulPreroll, 3100u);
    EXPECT_EQ(p.m_ullPacketOffset, 777u);
    EXPECT_EQ(p.m_ulPayloadLength, 5u);
    EXPECT_EQ(p.m_ulMediaObjectSize, 5u);
    EXPECT_EQ(p.m_ulPresentationTime, 4200u);
    EXPECT_EQ(p.m_ulPresentationTimeKnown, 1u);
    EXPECT_EQ(p.m_ulMediaObjectSizeKnown, 1u);
    // A single payload has no length field of its own, so its data follows directly on the 8
    // replicated bytes (object size and presentation time).
    EXPECT_EQ(p.m_ulPayloadDataOffset, p.m_ulReplicatedDataOffset + 8);
    EXPECT_EQ(bytes[p.m_ulPayloadDataOffset], 0xAB);

    // Only the first byte differs from the packet that parsed, so the refusal comes from the form
    // of the error correction data.
    bytes[0] = 0x81;
    PacketTestParse refused(bytes);
    EXPECT_EQ(refused.result, QZR_FAIL);
    EXPECT_EQ(refused.packet.m_ulPayloadCount, 0u);
}

TEST(AsfPacket, MultiplePayloadsWithoutErrorCorrection)
{
    AsfPacketPlan plan;
    plan.errorCorrection = false;
    plan.multiple = true;
    plan.packetSize = 120;
    plan.replicatedDataLengthType = 1;
    plan.offsetLengthType = 3;
    plan.objectNumberLengthType = 1;
    plan.payloads = {PacketTestPayload(1, true, 3, 0, AsfReplicatedData(4, 100), {1, 2, 3, 4}),
                     PacketTestPayload(2, false, 7, 10, AsfReplicatedData(30, 140), AsfByteVector(6, 9))};
    AsfByteVector bytes = AsfPacket(plan);
    // No error correction, multiple payloads, 16-bit padding length; property flags 0x5D.
    ASSERT_EQ(bytes[0], 0x11);
    // 0x5D is 01 01 11 01 in pairs of bits: from the top, stream number type 1, object number type
    // 1, offset type 3 and replicated data length type 1.
    ASSERT_EQ(bytes[1], 0x5D);
    PacketTestParse parsed(bytes);
    ASSERT_EQ(parsed.result, QZR_OK);
    EXPECT_EQ(parsed.Info().m_ulErrorCorrectionPresent, 0u);
    EXPECT_EQ(parsed.Info().m_ucReplicatedDataLengthType, 1);
    EXPECT_EQ(parsed.Info().m_ucOffsetIntoMediaObjectLengthType, 3);
    EXPECT_EQ(parsed.Info().m_ucMediaObjectNumberLengthType, 1);
    EXPECT_EQ(parsed.Info().m_ucStreamNumberLengthType, 1);
    ASSERT_EQ(parsed.packet.m_ulPayloadCount, 2u);
    EXPECT_EQ(parsed.Payload(0).m_ulPayloadLength, 4u);
    EXPECT_EQ(parsed.Payload(1).m_ulPayloadLength, 6u);
    EXPECT_EQ(parsed.Payload(1).m_ulOffsetIntoMediaObject, 10u);
    EXPECT_EQ(parsed.Payload(1).m_ulMediaObjectSize, 30u);
    EXPECT_EQ(bytes[parsed.Payload(1).m_ulPayloadDataOffset], 9);

    // A payload whose length reaches past the packet.
    AsfByteVector cut(bytes.begin(), bytes.begin() + (parsed.Payload(1).m_ulPayloadDataOffset + 3));
    // Without error correction data the 16-bit padding length sits right after the two flag bytes.
    // It is set to 0 so that the failure comes from the second payload, which claims 6 bytes where
    // 3 remain, and not from the padding.
    cut[2] = 0;
    cut[3] = 0;
    EXPECT_EQ(PacketTestParse(cut).result, QZR_FAIL);
    // Payload flags with 0 payloads.
    plan.payloads.clear();
    EXPECT_EQ(PacketTestParse(AsfPacket(plan)).result, QZR_FAIL);
}

TEST(AsfPacket, PacketLengthShorterThanTheBuffer)
{
    AsfPacketPlan plan;
    plan.paddingLengthType = 0;
    plan.packetLengthType = 2;
    plan.packetLength = 3000;
    plan.packetSize = 3200;
    plan.payloads = {PacketTestPayload(1, true, 0, 0, AsfReplicatedData(3000, 0), {})};
    PacketTestParse parsed(AsfPacket(plan));
    ASSERT_EQ(parsed.result, QZR_OK);
    const CQZASFPayload& p = parsed.Payload(0);
    // The buffer is 200 bytes longer than the stated packet length of 3000, and those 200 are
    // taken off the payload. Its data starts at 13 + 2 - 2 + 15 = 28, so the length is 3200 - 28 -
    // 200 = 2972.
    EXPECT_EQ(p.m_ulPayloadLength, 3200 - p.m_ulPayloadDataOffset - 200);

    // A packet length inside the payload header leaves nothing to take the reduction from.
    plan.packetLength = 10;
    // Here the reduction would be 3200 - 10 = 3190, but only 3172 bytes follow the payload header.
    EXPECT_EQ(PacketTestParse(AsfPacket(plan)).result, QZR_FAIL);
    // Padding longer than the packet.
    plan.packetLength = 0;
    plan.paddingLengthType = 2;
    AsfByteVector bytes = AsfPacket(plan);
    // Bytes 5 and 6 hold the packet length, because its length type is still 2, so the padding
    // length is at 7 and 8 and becomes 65535. This case has a result code of its own,
    // QZR_UNEXPECTED.
    bytes[7] = 0xFF;
    bytes[8] = 0xFF;
    EXPECT_EQ(PacketTestParse(bytes).result, QZR_UNEXPECTED);
}

TEST(AsfPacket, ReplicatedDataLengths)
{
    // Size and time count as known only when at least 8 replicated bytes are there: 8 and 12 give
    // them, while 0, 2, 5 and 7 leave both unknown and the time 0. Length 1 is not in the table
    // because it marks a compressed payload.
    struct {
        AsfByteVector replicated;
        uint32_t known;
        uint32_t time;
    } cases[] = {{AsfReplicatedData(6, 4321), 1, 4321},
                 {AsfBytes().Raw(AsfReplicatedData(6, 4321)).U32(0xEEEEEEEE).Bytes(), 1, 4321},
                 {{}, 0, 0},
                 {{0xEE, 0xEE}, 0, 0},
                 {{0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 0, 0},
                 {{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replicated.size());
        AsfPacketPlan plan;
        plan.packetSize = 64;
        plan.multiple = true;
        plan.payloads = {PacketTestPayload(1, true, 0, 0, c.replicated, {1, 2, 3, 4, 5, 6})};
        AsfByteVector bytes = AsfPacket(plan);
        PacketTestParse parsed(bytes);
        ASSERT_EQ(parsed.result, QZR_OK);
        const CQZASFPayload& p = parsed.Payload(0);
        EXPECT_EQ(p.m_ulPresentationTimeKnown, c.known);
        EXPECT_EQ(p.m_ulMediaObjectSizeKnown, c.known);
        EXPECT_EQ(p.m_ulPresentationTime, c.time);
        EXPECT_EQ(p.m_ulReplicatedDataLength, c.replicated.size());
        // The payload starts after all of the replicated data, never inside it.
        EXPECT_EQ(p.m_ulPayloadDataOffset, p.m_ulReplicatedDataOffset + c.replicated.size() + 2);
        EXPECT_EQ(bytes[p.m_ulPayloadDataOffset], 1);
        EXPECT_EQ(p.m_ulPayloadLength, 6u);
    }
    // Replicated data reaching past the packet.
    AsfPacketPlan plan;
    plan.payloads = {PacketTestPayload(1, true, 0, 0, {}, {})};
    AsfByteVector bytes = AsfPacket(plan);
    // With no replicated data and no payload bytes the packet ends in the replicated data length,
    // which now claims 5 bytes that do not follow.
    bytes[bytes.size() - 1] = 5;
    EXPECT_EQ(PacketTestParse(bytes).result, QZR_FAIL);
}

TEST(AsfPacket, CompressedPayloads)
{
    AsfPayloadPlan compressed;
    compressed.streamNumber = 1;
    compressed.keyFrame = true;
    compressed.mediaObjectNumber = 254;
    // In a compressed payload the offset field carries the presentation time of the first
    // sub-payload, so the records start at 5000 and go on by the delta: 5000, 5040, 5080. Their
    // own offset reads 0.
    compressed.offsetIntoMediaObject = 5000;
    compressed.compressed = true;
    compressed.presentationTimeDelta = 40;
    compressed.subPayloads = {AsfByteVector(10, 1), AsfByteVector(20, 2), AsfByteVector(30, 3)};
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        AsfPacketPlan plan;
        plan.multiple = multiple;
        plan.paddingLengthType = 0;
        plan.payloads = {compressed};
        AsfByteVector bytes = AsfPacket(plan);
        PacketTestParse parsed(bytes);
        ASSERT_EQ(parsed.result, QZR_OK);
        ASSERT_EQ(parsed.packet.m_ulPayloadCount, 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            const CQZASFPayload& p = parsed.Payload(i);
            EXPECT_EQ(p.m_ulPresentationTime, 5000 + 40 * i);
            EXPECT_EQ(p.m_ulPayloadLength, 10 * (i + 1));
            EXPECT_EQ(p.m_ulMediaObjectSize, 10 * (i + 1));
            // Each sub-payload is a whole media object with the next number. The count goes 254,
            // 255, 256 and does not wrap at one byte.
            EXPECT_EQ(p.m_ulMediaObjectNumber, 254 + i);
            EXPECT_EQ(p.m_ulOffsetIntoMediaObject, 0u);
            EXPECT_EQ(p.m_ulReplicatedDataLength, 0u);
            EXPECT_EQ(p.m_ulPresentationTimeKnown, 1u);
            EXPECT_EQ(bytes[p.m_ulPayloadDataOffset], i + 1);
        }
        bytes.back() = 0;
        // The last sub-payload states 30 bytes and now has 29.
        bytes.resize(bytes.size() - 1);
        EXPECT_EQ(PacketTestParse(bytes).result, QZR_FAIL);
    }
    // The last sub-payload's length byte claims more than remains.
    AsfPacketPlan plan;
    plan.paddingLengthType = 0;
    compressed.subPayloads = {AsfByteVector(10, 1)};
    plan.payloads = {compressed};
    AsfByteVector bytes = AsfPacket(plan);
    // The added 9 is read as the length byte of a second sub-payload, with a single byte behind
    // it.
    bytes.push_back(9);
    bytes.push_back(0);
    EXPECT_EQ(PacketTestParse(bytes).result, QZR_FAIL);
}

TEST(AsfPacket, ParseAgainReusesThePacketAndPayloadsKeepTheirBuffer)
{
    AsfPacketPlan plan;
    plan.multiple = true;
    plan.payloads = {PacketTestPayload(1, true, 0, 0, AsfReplicatedData(2, 0), {7, 8}),
                     PacketTestPayload(1, true, 1, 0, AsfReplicatedData(1, 0), {9})};
    CQZASFPacket packet(0, 0, 0, 0);
    CQZASFPayload copy;
    {
        AsfTestRef<IQZBuffer> buffer(AsfTestBuffer(AsfPacket(plan)));
        ASSERT_EQ(packet.Parse(buffer.Get()), QZR_OK);
        EXPECT_EQ(packet.m_ulPayloadCapacity, 2u);
        // The copy takes a reference of its own on the first buffer, which has to outlast the
        // second Parse, the end of this block and Clear.
        copy = packet.m_pPayloads[0];
        plan.payloads.pop_back();
        AsfTestRef<IQZBuffer> second(AsfTestBuffer(AsfPacket(plan)));
        ASSERT_EQ(packet.Parse(second.Get()), QZR_OK);
        EXPECT_EQ(packet.m_ulPayloadCount, 1u);
        EXPECT_EQ(packet.m_ulPayloadCapacity, 2u);
        // The array keeps its two slots, but the slot that the second packet does not fill must
        // not hold on to the first buffer.
        EXPECT_EQ(packet.m_pPayloads[1].m_pBuffer, nullptr);
    }
    packet.Clear();
    ASSERT_NE(copy.m_pBuffer, nullptr);
    EXPECT_EQ(copy.m_pBuffer->GetBuffer()[copy.m_ulPayloadDataOffset], 7);
    EXPECT_EQ(packet.Parse(nullptr), QZR_FAIL);
}

TEST(AsfPayload, SegmentsAndCopies)
{
    CQZASFPayload payload;
    EXPECT_EQ(payload.SetSegment(0, 0, 1), QZR_UNEXPECTED);
    EXPECT_EQ(payload.SetNumSegments(0), QZR_INVALID_PARAMETER);
    ASSERT_EQ(payload.SetNumSegments(2), QZR_OK);
    EXPECT_EQ(payload.SetSegment(1, 10, 20), QZR_OK);
    // With 2 segments the valid indexes are 0 and 1; an index equal to the count is refused.
    EXPECT_EQ(payload.SetSegment(2, 0, 1), QZR_UNEXPECTED);
    payload.m_ulPayloadLength = 30;

    CQZASFPayload plain;
    plain.m_ulPayloadLength = 5;
    CQZASFPayload target(payload);
    EXPECT_EQ(target.m_ulSegmentCount, 2u);
    EXPECT_EQ(target.m_pSegmentOffsets[1], 10u);
    // Assignment from a payload without segments replaces the plain fields but leaves the target's
    // two segments, whereas the copy constructor below starts with none.
    target = plain;
    EXPECT_EQ(target.m_ulPayloadLength, 5u);
    EXPECT_EQ(target.m_ulSegmentCount, 2u);
    EXPECT_EQ(target.m_pSegmentLengths[1], 20u);
    CQZASFPayload fromPlain(plain);
    EXPECT_EQ(fromPlain.m_ulSegmentCount, 0u);
    EXPECT_EQ(fromPlain.m_pSegmentOffsets, nullptr);
    EXPECT_EQ(fromPlain.CopySegmentInfo(nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(fromPlain.CopySegmentInfo(&payload), QZR_OK);
    EXPECT_EQ(fromPlain.m_pSegmentLengths[1], 20u);
    CQZASFPayload& self = fromPlain;
    // Assigning a payload to itself must not free the segments before they are copied.
    fromPlain = self;
    EXPECT_EQ(fromPlain.m_ulSegmentCount, 2u);
}

}  // namespace
