/*
 * Runs the reader against a file in memory and checks which packet an index search settles on and
 * how damaged packets and index chains are answered. PhysicalProbeRig opens a reader on the bytes
 * of a KaldorFileWriter, PositionAt starts a search with a chosen rule, and AnswerAll lets the
 * fake file answer the waiting requests. The owner records callbacks as text, in order, and the
 * tests compare that list and the offsets the file was asked to seek to.
 */
#include "framework/formats/kaldor/physical_stream.h"

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_test_fakes.h"
#include "framework/formats/kaldor/logical_stream.h"
#include "framework/runtime/async_file_object_test_fake.h"
#include "framework/runtime/qz_buffer.h"

namespace {

// The owner of one reader, recording its answers.
class PhysicalTestOwner : public CLogicalStream {
public:
    explicit PhysicalTestOwner(const KDFFPLINMediaProperties& media) : CLogicalStream(media) {}
    QZRESULT StreamInitDone(uint16_t, QZRESULT status) override { return Note("init", status); }
    QZRESULT StreamPacketReady(uint16_t, QZRESULT, IQZPacket* pPacket) override
    {
        calls.push_back("packet " + std::to_string(pPacket->GetTime()));
        return QZR_OK;
    }
    QZRESULT StreamSeekDone(uint16_t, QZRESULT status) override { return Note("seek", status); }
    QZRESULT StreamDone(uint16_t) override
    {
        calls.push_back("done");
        return QZR_OK;
    }
    std::vector<std::string> calls;

private:
    QZRESULT Note(const char* pszWhat, QZRESULT status)
    {
        // The status is written as eight hex digits, so a seek that succeeded reads "seek
        // 00000000". The 48 bytes hold the short words used here.
        char text[48];
        snprintf(text, sizeof(text), "%s %08X", pszWhat, unsigned(status));
        calls.push_back(text);
        return QZR_OK;
    }
};

// Positions itself as a switch or seek would, with the record rule chosen by the test.
class PhysicalIndexProbe : public CPhysicalStream {
public:
    PhysicalIndexProbe() : CPhysicalStream(0) {}
    void PositionAt(uint16_t unStream, uint32_t ulTarget, bool bFirstAtOrAfter)
    {
        // Drops the switch the constructor left waiting. Otherwise the first GetPacket would start
        // a search of its own instead of reading from the position found here.
        m_unSwitchTarget = 0xFFFF;
        m_unReadStreamNumber = unStream;
        m_ulTargetTime = ulTarget;
        m_bFirstAtOrAfter = bFirstAtOrAfter;
        // With no packet wanted, the search ends in StreamSeekDone, which the owner records as
        // "seek".
        m_bPacketWanted = false;
        m_bMapAfterSeek = false;
        StartIndexSearch();
    }
};

struct PhysicalProbeRig {
    explicit PhysicalProbeRig(const KaldorByteVector& bytes, uint32_t ulIndexOffset)
    {
        context = new KaldorTestContext;
        context->AddRef();
        KDFFPLINMediaProperties media;
        owner = new PhysicalTestOwner(media);
        owner->AddRef();
        // TakeHeader asks the owner for a rule offset, so the owner is filled from a record that
        // puts rules 0 and 1 on physical streams 0 and 1.
        KaldorLogicalStreamFields record;
        record.physicalStreams = {0, 1};
        record.ruleToPhysical = {0, 1};
        const KaldorByteVector recordBytes = KaldorLogicalStreamRecord(record);
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        pBuffer->Set(recordBytes.data(), uint32_t(recordBytes.size()));
        owner->unpack(pBuffer, pBuffer->GetBuffer(), pBuffer->GetSize());
        pBuffer->Release();
        file = FakeAsyncFileObject::Make("probe.kd", bytes);
        reader = new PhysicalIndexProbe;
        reader->AddRef();
        EXPECT_EQ(reader->Init(0, 0, static_cast<IQZErrorMessages*>(context), owner, file, 0, ulIndexOffset), QZR_OK);
        // Carries the open through its seek and header read, so the reader is Ready before a test
        // positions it.
        file->AnswerAll();
    }
    ~PhysicalProbeRig()
    {
        // Closing comes before the releases, while the owner that CloseDone reports to still
        // exists.
        reader->Close(0);
        reader->Release();
        file->Release();
        owner->Release();
        context->Release();
    }
    PhysicalProbeRig(const PhysicalProbeRig&) = delete;
    PhysicalProbeRig& operator=(const PhysicalProbeRig&) = delete;

    KaldorTestContext* context;
    PhysicalTestOwner* owner;
    FakeAsyncFileObject* file;
    PhysicalIndexProbe* reader;
};

// Stream 0 has packets at 0, 5000 and 10000, and stream 1 has one at 0. The second stream gives
// the index chain a second chunk, which the cycle case needs.
KaldorFileWriter PhysicalThreeKeys()
{
    KaldorFileWriter w;
    w.streams.push_back({KaldorAudioStream(0, 12000), true});
    w.streams.push_back({KaldorAudioStream(1, 12000), true});
    for (uint32_t t : {0u, 5000u, 10000u})
        w.packets.push_back(KaldorPacketOf(0, t, 0x02, 0, KaldorByteVector(4, 1), 1));
    w.packets.push_back(KaldorPacketOf(1, 0, 0x02, 0, KaldorByteVector(4, 2), 1));
    return w;
}

TEST(KaldorPhysicalStreamTest, IndexRecordsChosenForATarget)
{
    struct IndexCase {
        uint32_t target;
        bool firstAtOrAfter;
        size_t packet;
    };
    // Records lie at 0, 5000 and 10000. A target of 7000 stops at 10000: the last before is 5000,
    // packet 1, and the first at or after is 10000, packet 2. A target of 0 is met by the first
    // record with none kept before it, so packet 0 is taken.
    const IndexCase cases[] = {{7000, false, 1}, {7000, true, 2}, {20000, false, 1}, {20000, true, 2},
                               {0, false, 0},    {5000, false, 0}, {4999, false, 0}, {4999, true, 1}};
    // "Last before": a target on a record starts at the one before it; past the last record, at
    // the one before the last.
    KaldorFileWriter w = PhysicalThreeKeys();
    // Written before the loop because indexChunks and packetOffsets are positions in these bytes.
    const KaldorByteVector bytes = w.Write();
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + (c.firstAtOrAfter ? " first at or after" : " last before"));
        PhysicalProbeRig rig(bytes, w.indexChunks[0].second);
        ASSERT_EQ(rig.owner->calls, std::vector<std::string>{"init 00000000"});
        rig.reader->PositionAt(0, c.target, c.firstAtOrAfter);
        rig.file->AnswerAll();
        EXPECT_EQ(rig.owner->calls.back(), "seek 00000000");
        // The seek to the packet is the last one of a search, so its offset tells which record was
        // taken.
        EXPECT_EQ(rig.file->m_seeks.back(), w.packetOffsets[c.packet]);
    }
}

TEST(KaldorPhysicalStreamTest, BadPacketsAndIndexChainsEndTheStream)
{
    // change edits the description before the file is written, and damage edits the finished
    // bytes, where the chunk offsets are known.
    struct ChainCase {
        const char* name;
        std::function<void(KaldorFileWriter&)> change;
        std::function<void(KaldorByteVector&, const KaldorFileWriter&)> damage;
        uint16_t stream;
        std::vector<std::string> expected;
    };
    const std::vector<ChainCase> cases = {
        {"plain", {}, {}, 0, {"seek 00000000", "packet 0", "packet 5000"}},
        {"version 0 packet", [](KaldorFileWriter& w) { w.packets[1].version = 0; }, {}, 0,
         {"seek 00000000", "packet 0", "done"}},
        {"length below the header", [](KaldorFileWriter& w) { w.packets[1].lengthOverride = 5; }, {}, 0,
         {"seek 00000000", "packet 0", "done"}},
        {"payload above the cap",
         [](KaldorFileWriter& w) {
             // 40000 plus the 13 header bytes still fits the 16-bit length, so the packet is
             // refused for its size and not because the length wrapped.
             w.packets[1].payload.assign(40000, 3);
             w.packets[1].lengthOverride = uint16_t(40000 + 13);
         },
         {}, 0,
         {"seek 00000000", "packet 0", "done"}},
        // No index of the stream: the chain ends.
        {"no index", {}, {}, 5, {"seek 80040081"}},
        {"index cycle", {}, [](KaldorByteVector& file, const KaldorFileWriter& w) {
             // Links the second chunk back to the first. A search for stream 5 passes both, meets
             // the first offset again and fails with 80004005, where the unbroken chain ends in
             // 80040081.
             KaldorSetNextIndex(file, w.indexChunks[1].second, w.indexChunks[0].second);
         }, 5, {"seek 80004005"}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        KaldorFileWriter w = PhysicalThreeKeys();
        if (c.change)
            c.change(w);
        KaldorByteVector bytes = w.Write();
        if (c.damage)
            c.damage(bytes, w);
        PhysicalProbeRig rig(bytes, w.indexChunks[0].second);
        // Drops the "init" entry, so the expected lists begin with the seek.
        rig.owner->calls.clear();
        rig.reader->PositionAt(c.stream, 0, false);
        rig.file->AnswerAll();
        // Asks for at most two packets and stops after "done". The searches for stream 5 found no
        // position, so no packet is asked for there.
        for (int i = 0; i < 2 && rig.reader->State() == CPhysicalStream::PSStateReady &&
                        rig.owner->calls.back() != "done" && c.stream == 0;
             ++i) {
            rig.reader->GetPacket(0, 0);
            rig.file->AnswerAll();
        }
        EXPECT_EQ(rig.owner->calls, c.expected);
    }
}

}  // namespace
