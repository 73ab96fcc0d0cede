/*
 * Checks Vistrel time shifting at three levels: the static payload functions on raw bytes, the
 * handler on whole packets, and the container reader going through the installed table. The
 * handler tests build a stream header and a packet, run Init, SetTimeOffset and HandlePacket in
 * that order, and read the answer from a recording response. Expected payloads mostly come from
 * the same builders as the inputs, called with the shifted times, so the whole rebuilt packet is
 * compared. The installed table is global state, so the tests that fill it also clear it.
 */
#include "framework/video/vistrel/packet_time_offset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/formats/kaldor/internal_timestamps.h"
#include "framework/formats/kaldor/kaldor_open_harness.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/video/vistrel/tw_frame_header.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/vistrel_packets.h"

namespace {

// Keeps every delivered packet with a reference of its own, so a test can inspect the result after
// HandlePacket has returned. A null delivery is recorded too, which keeps the count of answers
// exact.
class RecordingResponse final : public IQZPacketTimeOffsetHandlerResponse {
public:
    ~RecordingResponse()
    {
        for (IQZPacket* packet : packets)
            if (packet)
                packet->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacketTimeOffsetHandlerResponse),
                                      QZ_QI_ENTRY(IQZPacketTimeOffsetHandlerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT TimeOffsetPacketReady(IQZPacket* packet) override
    {
        if (packet)
            packet->AddRef();
        packets.push_back(packet);
        return QZR_OK;
    }
    std::vector<IQZPacket*> packets;
};

std::vector<uint8_t> Bytes(IQZPacket* packet)
{
    IQZBuffer* buffer = packet->GetBuffer();
    std::vector<uint8_t> out(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetSize());
    buffer->Release();
    return out;
}

// The raw (wire) timestamps of the packed frames of a payload, in order.
std::vector<uint32_t> PackedTimes(const std::vector<uint8_t>& payload, size_t start = 0)
{
    std::vector<uint32_t> times;
    size_t position = start;
    while (position < payload.size()) {
        CTWFrameHeader header;
        const uint32_t n = header.ReadBytes(payload.data() + position, uint32_t(payload.size() - position), false, 0);
        // Stops at a header that does not parse or at a frame of another kind. A payload that
        // opens with a last piece therefore yields nothing unless start skips that piece.
        if (n == 0 || header.kind != kTWFrameMultiple)
            break;
        times.push_back(header.timestamp);
        // The next header follows this frame's data directly: with a 6-byte header and 30 bytes of
        // frame, the second frame is found at start + 36.
        position += n + header.frameSize;
    }
    return times;
}

class PacketTimeOffsetTest : public ::testing::Test {
protected:
    PacketTimeOffsetTest()
    {
        factory->AddRef();
        response->AddRef();
        handler = new CTWPacketTimeOffsetHandler(nullptr);
        handler->AddRef();
    }
    ~PacketTimeOffsetTest() override
    {
        // The handler goes first, while the fixture still holds the response and factory that Init
        // was given.
        handler->Release();
        response->Release();
        factory->Release();
    }

    // The caller owns the returned object. A negative packetsSent leaves "PacketsSent" out
    // altogether, which is not the same as setting it to 0.
    IQZValues* Header(const char* mimeType, uint32_t stream, int32_t packetsSent = -1, bool relative = false)
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, factory);
        if (mimeType)
            SetCStringPropertyCCF(values, "MimeType", mimeType, factory);
        values->SetPropertyULONG32("StreamNumber", stream);
        if (packetsSent >= 0)
            values->SetPropertyULONG32("PacketsSent", uint32_t(packetsSent));
        if (relative)
            values->SetPropertyULONG32("HasRelativeTS", 1);
        return values;
    }
    QZRESULT InitStream(const char* mimeType, uint32_t stream, int32_t packetsSent = -1)
    {
        IQZValues* header = Header(mimeType, stream, packetsSent);
        const QZRESULT res = handler->Init(response, header, factory);
        header->Release();
        return res;
    }
    // Returns a packet with one reference for the caller. The fixed 2 and 7 are the ASM flags and
    // rule number, which a rebuilt packet has to carry over.
    IQZPacket* Packet(const std::vector<uint8_t>& bytes, uint32_t time, uint16_t stream)
    {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, factory);
        buffer->Set(bytes.data(), uint32_t(bytes.size()));
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, time, stream, 2, 7);
        buffer->Release();
        return packet;
    }
    // Handles one packet and answers what came back (the only response).
    IQZPacket* Handle(IQZPacket* packet)
    {
        EXPECT_EQ(handler->HandlePacket(packet), QZR_OK);
        // Counts the answers held since the fixture was set up, so a second call in one test fails
        // here unless the list was emptied first. The returned pointer is borrowed: the response
        // holds the reference.
        EXPECT_EQ(response->packets.size(), 1u);
        return response->packets.empty() ? nullptr : response->packets.back();
    }

    FakePlatformFactory* factory = new FakePlatformFactory;
    RecordingResponse* response = new RecordingResponse;
    CTWPacketTimeOffsetHandler* handler;
};

TEST(VistrelInternalTimestampsTest, HasInternalTimestampsByHeaderKind)
{
    const VistrelBytes frame(40, 0x11);
    const VistrelBytes lastPieceOnly = VistrelLastPieceThenFrames(frame, 2, 4, {});
    struct Case {
        const char* name;
        VistrelBytes payload;
        bool expected;
    } cases[] = {
        {"whole frame", VistrelWholePacket(3, frame), false},
        {"last piece running to the end", lastPieceOnly, false},
        {"last piece with frames behind", VistrelLastPieceThenFrames(frame, 2, 4, {{frame, 1000, 5}}), true},
        {"packed frames", VistrelPackedPacket({{frame, 1000, 1}, {frame, 1033, 2}}), true},
        {"one byte", {0xC0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTWPacketTimeOffsetHandler::HasInternalTimestamps(c.payload.data(), uint32_t(c.payload.size())),
                  c.expected)
            << c.name;
}

TEST(VistrelInternalTimestampsTest, ShortFieldsThatGrowTakeTheLongForm)
{
    const VistrelBytes frame(20, 0x22);
    // Both times start below 0x4000 and end above it: 0x3F00 + 0x200 = 0x4100 and 0x3F21 + 0x200 =
    // 0x4121. Each frame's header grows by two bytes, hence the four extra bytes expected below.
    const VistrelBytes packed = VistrelPackedPacket({{frame, 0x3F00, 1}, {frame, 0x3F21, 2}});
    std::vector<uint8_t> out(packed.size() * 2);
    uint32_t written = 0;
    ASSERT_EQ(CTWPacketTimeOffsetHandler::OffsetInternalTimestamps(packed.data(), uint32_t(packed.size()), 0x3F00,
                                                                    0x200, true, out.data(), uint32_t(out.size()),
                                                                    written),
              QZR_OK);
    EXPECT_EQ(written, packed.size() + 4);
    out.resize(written);
    EXPECT_EQ(PackedTimes(out), (std::vector<uint32_t>{0x4100, 0x4121}));
}

TEST(VistrelInternalTimestampsTest, LeadingPieceIsCopiedAndTheFramesBehindItMove)
{
    const VistrelBytes frame(30, 0x33);
    const VistrelBytes payload = VistrelLastPieceThenFrames(frame, 2, 9, {{frame, 5000, 10}, {frame, 5040, 11}});
    // Each packed frame takes 6 header bytes plus 30 of data, so the two behind the piece fill the
    // last 72 bytes and the piece is everything before them.
    const size_t lead = payload.size() - 2 * (frame.size() + 6);
    std::vector<uint8_t> out(payload.size() * 2);
    uint32_t written = 0;
    ASSERT_EQ(CTWPacketTimeOffsetHandler::OffsetInternalTimestamps(payload.data(), uint32_t(payload.size()), 5000,
                                                                    1000, false, out.data(), uint32_t(out.size()),
                                                                    written),
              QZR_OK);
    out.resize(written);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(lead)),
              std::vector<uint8_t>(payload.begin(), payload.begin() + long(lead)));
    EXPECT_EQ(PackedTimes(out, lead), (std::vector<uint32_t>{4000, 4040}));
}

TEST(VistrelInternalTimestampsTest, FramesPastTheSourceOrDestinationAreRefused)
{
    const VistrelBytes frame(50, 0x44);
    VistrelBytes packed = VistrelPackedPacket({{frame, 1000, 1}});
    std::vector<uint8_t> out(packed.size() * 2);
    uint32_t written = 0;
    const VistrelBytes cut(packed.begin(), packed.end() - 1);
    EXPECT_EQ(CTWPacketTimeOffsetHandler::OffsetInternalTimestamps(cut.data(), uint32_t(cut.size()), 1000, 10, true,
                                                                    out.data(), uint32_t(out.size()), written),
              QZR_CORRUPT_FILE);
    EXPECT_EQ(written, 0u);
    // The source is whole this time, but 20 bytes of destination cannot hold the 50-byte frame.
    EXPECT_EQ(CTWPacketTimeOffsetHandler::OffsetInternalTimestamps(packed.data(), uint32_t(packed.size()), 1000, 10,
                                                                    true, out.data(), 20, written),
              QZR_CORRUPT_FILE);
}

TEST_F(PacketTimeOffsetTest, InitRefusesWhatItCannotOffset)
{
    IQZValues* good = Header("video/x-qj-vistrel", 0);
    // Each of the refused headers has one thing wrong: no MIME type, relative timestamps, or an
    // audio type.
    IQZValues* noType = Header(nullptr, 0);
    IQZValues* relative = Header("video/x-qj-vistrel", 0, -1, true);
    IQZValues* audio = Header("audio/x-qj-auvela", 0);
    EXPECT_EQ(handler->Init(nullptr, good, factory), QZR_FAIL);
    EXPECT_EQ(handler->Init(response, nullptr, factory), QZR_FAIL);
    EXPECT_EQ(handler->Init(response, good, nullptr), QZR_FAIL);
    EXPECT_EQ(handler->Init(response, noType, factory), QZR_FAIL);
    EXPECT_EQ(handler->Init(response, relative, factory), QZR_FAIL);
    EXPECT_EQ(handler->Init(response, audio, factory), QZR_FAIL);
    // Nothing was stored: a packet of stream 0 gets no answer.
    IQZPacket* packet = Packet(VistrelWholePacket(1, VistrelBytes(10, 1)), 100, 0);
    EXPECT_EQ(handler->HandlePacket(packet), QZR_OK);
    EXPECT_TRUE(response->packets.empty());
    EXPECT_EQ(handler->Init(response, good, factory), QZR_OK);
    // The type is matched without regard to case, and stream 3 may follow stream 0, so stream
    // numbers need not be consecutive.
    IQZValues* encrypted = Header("VIDEO/X-QJ-VISTREL-ENCRYPTED", 3);
    EXPECT_EQ(handler->Init(response, encrypted, factory), QZR_OK);
    encrypted->Release();
    packet->Release();
    for (IQZValues* v : {good, noType, relative, audio})
        v->Release();
}

TEST_F(PacketTimeOffsetTest, PackedVideoFramesMoveWithThePacket)
{
    ASSERT_EQ(InitStream("video/x-qj-vistrel", 1), QZR_OK);
    // The packet time and the first frame go from 10000 to 8000, the second frame from 10033 to
    // 8033. All move by the same amount, so the frames keep their distance from the packet time.
    handler->SetTimeOffset(2000, false);
    const VistrelBytes frame(64, 0x55);
    IQZPacket* packet = Packet(VistrelPackedPacket({{frame, 10000, 1}, {frame, 10033, 2}}), 10000, 1);
    IQZPacket* out = Handle(packet);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, packet);
    EXPECT_EQ(out->GetTime(), 8000u);
    EXPECT_EQ(out->GetStreamNumber(), 1);
    EXPECT_EQ(out->GetASMFlags(), 2);
    EXPECT_EQ(out->GetASMRuleNumber(), 7);
    EXPECT_EQ(PackedTimes(Bytes(out)), (std::vector<uint32_t>{8000, 8033}));
    packet->Release();
}

TEST_F(PacketTimeOffsetTest, VideoWithoutInnerTimesOnlyMovesThePacketTime)
{
    ASSERT_EQ(InitStream("video/x-qj-vistrel", 0), QZR_OK);
    handler->SetTimeOffset(500, true);
    const VistrelBytes payload = VistrelWholePacket(1, VistrelBytes(30, 0x66));
    IQZPacket* packet = Packet(payload, 1000, 0);
    IQZPacket* out = Handle(packet);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 1500u);
    EXPECT_EQ(Bytes(out), payload);
    packet->Release();
}

TEST_F(PacketTimeOffsetTest, OffsetZeroPassesVideoOnAndStillRebuildsTheOthers)
{
    ASSERT_EQ(InitStream("video/x-qj-vistrel", 0), QZR_OK);
    // One handler serves several streams: a further Init adds another header, and the packet's
    // stream number selects the treatment.
    ASSERT_EQ(InitStream("syncMM/x-qj-vistrel", 1, 3), QZR_OK);
    handler->SetTimeOffset(0, true);
    IQZPacket* video = Packet(VistrelPackedPacket({{VistrelBytes(8, 1), 100, 1}}), 100, 0);
    EXPECT_EQ(Handle(video), video);
    // Gives back the recorder's reference before the entry is dropped. Handle expects exactly one
    // answer, so the list has to be empty again before the event.
    response->packets.back()->Release();
    response->packets.clear();
    // The times stay at 50 and 60, but the sequence number goes from 4 to 7 because stream 1 was
    // opened with "PacketsSent" 3. An event therefore cannot be passed through untouched even at
    // offset zero.
    IQZPacket* event = Packet(KaldorEventPacket(4, 50, 60, 0x0102, {1, 2, 3}), 5000, 1);
    IQZPacket* out = Handle(event);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, event);
    EXPECT_EQ(Bytes(out), KaldorEventPacket(7, 50, 60, 0x0102, {1, 2, 3}));
    video->Release();
    event->Release();
}

TEST_F(PacketTimeOffsetTest, EventTimesMoveInHundredsOfTheOffset)
{
    ASSERT_EQ(InitStream("application/x-qj-tallivo", 2, 0x10005), QZR_OK);
    handler->SetTimeOffset(2000, true);
    // Event times count in hundreds of the packet's unit: 2000 / 100 = 20 turns 5000 into 5020 and
    // 6000 into 6020, while the packet time gains the full 2000. For the sequence, 0x10005
    // contributes 5, and 0xFFFE + 5 wraps to 0x0003.
    IQZPacket* packet = Packet(KaldorEventPacket(0xFFFE, 5000, 6000, 0x0A0B, {9, 8, 7, 6}), 7000, 2);
    IQZPacket* out = Handle(packet);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 9000u);
    // The sequence number gains the low 16 bits of "PacketsSent" and wraps.
    EXPECT_EQ(Bytes(out), KaldorEventPacket(0x0003, 5020, 6020, 0x0A0B, {9, 8, 7, 6}));
    packet->Release();
}

TEST_F(PacketTimeOffsetTest, ImageMapTimesMoveExceptTheUnsetOnes)
{
    ASSERT_EQ(InitStream("image_map/x-qj-vistrel", 0, 2), QZR_OK);
    handler->SetTimeOffset(1000, false);
    const uint16_t area[4] = {0, 0, 320, 240};
    KaldorImageMapRegion kept;
    // A start of 0xFFFFFFFF and an end of 0 mark times that are not set. Subtracting 1000 would
    // wrap them to 0xFFFFFC17 and 0xFFFFFC18, which would read as real times.
    kept.start = 0xFFFFFFFF;
    kept.end = 0;
    kept.coords = {1, 2, 3, 4};
    kept.url = "http://example.invalid/a";
    kept.status = "status";
    KaldorImageMapRegion moved = kept;
    moved.start = 4000;
    moved.end = 9000;
    // Another shape with three coordinates instead of four makes the two regions differ in layout,
    // so the rebuild has to step over regions of varying length.
    moved.shape = 2;
    moved.coords = {10, 10, 5};
    moved.action = 3;
    moved.seekTime = 1234;
    IQZPacket* packet = Packet(KaldorImageMapPacket(5, 3000, 0, area, {kept, moved}), 3000, 0);
    IQZPacket* out = Handle(packet);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 2000u);
    // Start and end move by the full 1000, not by hundreds as in events, and seekTime stays at
    // 1234. In the packet itself the sequence goes from 5 to 7 and the time from 3000 to 2000.
    KaldorImageMapRegion movedOut = moved;
    movedOut.start = 3000;
    movedOut.end = 8000;
    EXPECT_EQ(Bytes(out), KaldorImageMapPacket(7, 2000, 0, area, {kept, movedOut}));
    packet->Release();
}

TEST_F(PacketTimeOffsetTest, TruncatedPacketsArePassedOnAsTheyCame)
{
    ASSERT_EQ(InitStream("video/x-qj-vistrel", 0), QZR_OK);
    ASSERT_EQ(InitStream("syncMM/x-qj-vistrel", 1), QZR_OK);
    ASSERT_EQ(InitStream("application/x-qj-imagemap", 2), QZR_OK);
    handler->SetTimeOffset(100, true);
    VistrelBytes video = VistrelPackedPacket({{VistrelBytes(40, 1), 100, 1}});
    video.resize(video.size() - 5);
    KaldorByteVector event = KaldorEventPacket(1, 10, 20, 0x0101, {1, 2, 3, 4});
    event.resize(event.size() - 2);
    const uint16_t area[4] = {0, 0, 10, 10};
    KaldorImageMapRegion region;
    region.coords = {1, 2, 3, 4};
    region.url = "http://example.invalid/";
    KaldorByteVector map = KaldorImageMapPacket(1, 0, 0, area, {region});
    map.resize(map.size() - 3);
    const std::vector<std::pair<std::vector<uint8_t>, uint16_t>> cases = {
        {video, 0}, {event, 1}, {KaldorByteVector(9, 0), 1}, {map, 2}, {KaldorByteVector(12, 0), 2}};
    for (const auto& [bytes, stream] : cases) {
        IQZPacket* packet = Packet(bytes, 500, stream);
        EXPECT_EQ(handler->HandlePacket(packet), QZR_OK);
        // Getting the same pointer back shows that no shifted copy replaced the packet, although
        // an offset of 100 is set. HandlePacket still reports QZR_OK, so a damaged packet is not
        // an error for the caller.
        ASSERT_FALSE(response->packets.empty());
        EXPECT_EQ(response->packets.back(), packet) << "stream " << stream << ", " << bytes.size() << " bytes";
        packet->Release();
    }
    EXPECT_EQ(response->packets.size(), cases.size());
}

TEST_F(PacketTimeOffsetTest, OtherInterfacesAreAskedOfTheOuterObject)
{
    IQZValues* outer = nullptr;
    CreateValuesCCF(outer, factory);
    auto* inner = new CTWPacketTimeOffsetHandler(outer);
    inner->AddRef();
    IQZValues* asked = nullptr;
    // The handler does not implement IQZValues itself, so the request goes to the outer object and
    // the answer is the outer pointer.
    EXPECT_EQ(inner->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&asked)), QZR_OK);
    EXPECT_EQ(asked, outer);
    asked->Release();
    IQZPacketTimeOffsetHandler* self = nullptr;
    EXPECT_EQ(inner->QueryInterface(IID_IQZPacketTimeOffsetHandler, reinterpret_cast<void**>(&self)), QZR_OK);
    EXPECT_EQ(self, inner);
    self->Release();
    inner->Release();
    outer->Release();
}

TEST(VistrelInternalTimestampsTest, InstalledForTheContainerReader)
{
    InstallVistrelTimestampOps();
    const VistrelBytes packed = VistrelPackedPacket({{VistrelBytes(8, 1), 100, 1}});
    EXPECT_EQ(HasInternalTimestamps(packed.data(), uint32_t(packed.size())), 1);
    IQZPacketTimeOffsetHandler* handler = nullptr;
    EXPECT_EQ(CreatePacketTimeOffsetHandler(nullptr, handler), QZR_OK);
    ASSERT_NE(handler, nullptr);
    handler->Release();
    // Clears the table so that later tests start without it.
    SetKaldorInternalTimestampOps(nullptr);
}

TEST(InterleavedStreamsTest, InternalTimestampsAreShiftedWithThePacketTime)
{
    InstallVistrelTimestampOps();
    // The packet times here begin at 2000, and the reader moves them to begin at zero: inner times
    // 2000, 2033 and 2100 have to come out as 0, 33 and 100.
    KaldorFileWriter w = KaldorAVWriter(300, 100, 100, 2000);
    // Packed Vistrel frames: a small payload (rewritten on the stack) and one above the
    // 4096-byte area.
    const VistrelBytes small(20, 0x11);
    const VistrelBytes large(5000, 0xEE);
    w.packets[0].payload = VistrelPackedPacket({{small, 2000, 1}, {small, 2033, 2}});
    w.packets[2].payload = VistrelPackedPacket({{large, 2100, 3}});
    KaldorOpenHarness h(w.Write());
    ASSERT_EQ(h.Open(), QZR_OK);
    h.ReadPackets(4);
    SetKaldorInternalTimestampOps(nullptr);
    ASSERT_EQ(h.response.packets.size(), 4u);
    EXPECT_EQ(h.response.packets[0].payload, VistrelPackedPacket({{small, 0, 1}, {small, 33, 2}}));
    EXPECT_EQ(h.response.packets[2].payload, VistrelPackedPacket({{large, 100, 3}}));
}

}  // namespace
