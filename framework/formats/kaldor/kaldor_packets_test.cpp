/*
 * Checks how a Kaldor file format delivers packets, seeks, reports download progress, picks a
 * bit-rate file from a directory and answers resend questions. Each test builds file bytes in
 * memory, gives them to a pool harness and drives the format by hand. Requests are queued on the
 * format, pumping the pool lets the answers through, and the recorded response is then compared
 * with an expected list. Opening comes before headers, and headers before packets. The
 * logical-stream tests also subscribe each stream before the first packet request.
 */
#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_open_harness.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_packet.h"

namespace {

using PacketsTimes = std::vector<std::pair<uint16_t, uint32_t>>;

KaldorMdprFields PacketsPhysical(uint16_t number)
{
    KaldorMdprFields m;
    m.streamNumber = number;
    m.maxBitRate = m.avgBitRate = 8000;
    m.mimeType = "application/x-qj-imagemap";
    m.duration = 5000;
    return m;
}

// Two logical streams (numbers 2 and 3), each over one physical stream (0 with the times a,
// 1 with the times b); payloads are 'A' or 'B'.
KaldorMultiRateFile PacketsTwoLogical(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    KaldorMultiRateFile f;
    f.physical = {PacketsPhysical(0), PacketsPhysical(1)};
    // The packets are added stream by stream, not by time, so any time order in what is delivered
    // comes from the format.
    for (size_t i = 0; i < a.size(); ++i)
        f.packets.push_back(KaldorPacketOf(0, a[i], 0x03, 0, KaldorBytes().U8('A').Bytes(), 1));
    for (size_t i = 0; i < b.size(); ++i)
        f.packets.push_back(KaldorPacketOf(1, b[i], 0x03, 0, KaldorBytes().U8('B').Bytes(), 1));
    for (uint16_t s = 0; s < 2; ++s) {
        KaldorMultiRateFile::Logical l;
        // The logical MDPRs take the numbers after the physical ones: s = 0 gives 2 and s = 1
        // gives 3.
        l.mdpr.streamNumber = uint16_t(2 + s);
        l.mdpr.mimeType = "logical-application/x-qj-multirate-imagemap";
        l.mdpr.duration = 5000;
        l.record.physicalStreams = {s};
        // Rule 0 is the one entry here and leads to physical stream s, which is why the tests
        // subscribe with rule 0.
        l.record.ruleToPhysical = {s};
        l.record.properties = {KaldorStringProperty("ASMRuleBook", "#1;")};
        f.logical.push_back(l);
    }
    return f;
}

// Opens the file, takes the headers and subscribes both logical streams.
void PacketsStart(KaldorPoolHarness& h)
{
    // The ASSERT macros return from the function they stand in, so this helper has to return void.
    ASSERT_EQ(h.Open(), QZR_OK);
    // The file holds four stream records, but just the two logical ones count. The calls below
    // therefore name the streams 0 and 1, not by their MDPR numbers 2 and 3.
    ASSERT_EQ(h.format->StreamCount(), 2);
    h.Headers();
    ASSERT_EQ(h.format->Subscribe(0, 0), QZR_OK);
    ASSERT_EQ(h.format->Subscribe(1, 0), QZR_OK);
}

TEST(KaldorPacketsTest, LogicalStreamsAreMergedInTimeOrder)
{
    struct PacketsMergeCase {
        std::vector<uint32_t> a;
        std::vector<uint32_t> b;
        PacketsTimes expected;
    };
    // With {100, 300} and {200} the order is 100 from stream 0, 200 from stream 1, then 300 from
    // stream 0. The last case gives stream 0 no packets at all, and it must not hold up stream 1.
    const PacketsMergeCase cases[] = {
        // Equal times: the lower stream first.
        {{40, 80}, {40, 80}, {{0, 40}, {1, 40}, {0, 80}, {1, 80}}},
        {{100, 300}, {200}, {{0, 100}, {1, 200}, {0, 300}}},
        {{500}, {100, 200, 300}, {{1, 100}, {1, 200}, {1, 300}, {0, 500}}},
        {{}, {100, 200}, {{1, 100}, {1, 200}}},
    };
    for (const PacketsMergeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        KaldorPoolHarness h(PacketsTwoLogical(c.a, c.b).Write());
        PacketsStart(h);
        h.Play();
        EXPECT_EQ(h.Delivered(), c.expected);
        // A stream without packets has to be reported as done too, or the engine would go on
        // waiting for it.
        EXPECT_TRUE(h.IsDone(0) && h.IsDone(1));
        // The streams are 0 and 1, so 2 is the first number out of range.
        EXPECT_EQ(h.format->GetPacket(2), QZR_UNEXPECTED);
    }
}

TEST(KaldorPacketsTest, AStreamAskingOutOfTurnWaitsForTheEarlierOne)
{
    KaldorPoolHarness h(PacketsTwoLogical({100, 300}, {200, 400}).Write());
    PacketsStart(h);
    // Priming: the first request fetches one packet of each stream; the earliest goes out.
    EXPECT_EQ(h.format->GetPacket(1), QZR_OK);
    h.pool.Pump();
    // Nothing comes yet because the earliest packet, 100, belongs to stream 0, which has not
    // asked. Stream 1's own first packet is at 200.
    EXPECT_TRUE(h.response.packets.empty());
    EXPECT_EQ(h.format->State(), CKaldorFileFormat::KDStateReady);
    // Stream 1 waits behind stream 0's earlier packet; stream 0's request lets both out.
    EXPECT_EQ(h.format->GetPacket(1), QZR_OK);
    h.pool.Pump();
    EXPECT_TRUE(h.response.packets.empty());
    h.format->GetPacket(0);
    h.pool.Pump();
    // Stream 0's single request frees 100, and that in turn lets stream 1's waiting request be
    // answered with 200.
    EXPECT_EQ(h.Delivered(), (PacketsTimes{{0, 100}, {1, 200}}));

    // A refused packet stops the flow until the engine asks again.
    h.response.packetAnswer = QZR_FAIL;
    h.format->GetPacket(1);
    h.format->GetPacket(0);
    h.pool.Pump();
    // The calls are 100, 200 and the refused 300. Stream 1 had asked as well, but its 400 is not
    // offered after the refusal.
    EXPECT_EQ(h.response.packetCalls, 3u);
    h.response.packetAnswer = QZR_OK;
    h.format->GetPacket(1);
    h.pool.Pump();
    // Stream 1 alone asked again, and 300 stands in the list once: the refusal does not bring it a
    // second time.
    EXPECT_EQ(h.Delivered(), (PacketsTimes{{0, 100}, {1, 200}, {0, 300}, {1, 400}}));
}

TEST(KaldorPacketsTest, SeeksPrimeTheStreamsAgain)
{
    KaldorPoolHarness h(PacketsTwoLogical({0, 1000, 2000}, {0, 1000, 2000, 3000, 4000}).Write());
    PacketsStart(h);
    h.Play();
    // Three packets of stream 0 and five of stream 1.
    EXPECT_EQ(h.response.packets.size(), 8u);
    // Each stream starts at its last index record before the target; when its records end
    // before the target, at the one before its last.
    EXPECT_EQ(h.SeekTo(1500), QZR_OK);
    EXPECT_EQ(h.format->State(), CKaldorFileFormat::KDStateSeekDone);
    h.Play();
    // The last record before 1500 is the one at 1000 in both streams, so both begin there and the
    // packets at 0 are left out.
    EXPECT_EQ(h.Delivered(), (PacketsTimes{{0, 1000}, {1, 1000}, {0, 2000}, {1, 2000}, {1, 3000}, {1, 4000}}));
    EXPECT_EQ(h.SeekTo(3500), QZR_OK);
    h.Play();
    // Stream 0's records end at 2000, before 3500, so it begins at 1000, the one before its last.
    // Stream 1 has a record at 3000 and begins there.
    EXPECT_EQ(h.Delivered(), (PacketsTimes{{0, 1000}, {0, 2000}, {1, 3000}, {1, 4000}}));
    // A target exactly on a record starts at the record before it.
    EXPECT_EQ(h.SeekTo(2000), QZR_OK);
    h.Play();
    EXPECT_EQ(h.Delivered(), (PacketsTimes{{0, 1000}, {1, 1000}, {0, 2000}, {1, 2000}, {1, 3000}, {1, 4000}}));
    // SeekTo clears the done list, so this shows that both streams ended again after the last
    // seek.
    EXPECT_TRUE(h.IsDone(0) && h.IsDone(1));
}

TEST(KaldorPacketsTest, AFailedSeekOfBothStreamsIsReportedOnce)
{
    KaldorPoolHarness h(PacketsTwoLogical({0, 1000, 2000}, {0, 1000, 2000}).Write());
    // Every reader's fourth seek fails (DATA, INDX and the record of the start, then the
    // INDX of the engine's seek).
    h.pool.failingSeek = 4;
    PacketsStart(h);
    // Two packets are taken first, so the seek meets streams that are already running.
    h.Play(2);
    EXPECT_EQ(h.SeekTo(2000), QZR_FAIL);
    // Both readers fail, yet the engine must hear of one seek with one answer, so the list has to
    // hold exactly one entry.
    EXPECT_EQ(h.response.seeks, std::vector<QZRESULT>{QZR_FAIL});
}

TEST(KaldorPacketsTest, ProgressiveDownloadDurationsAndObservers)
{
    const KaldorByteVector bytes = KaldorAVWriter(2000).Write();
    const uint32_t size = uint32_t(bytes.size());
    KaldorPoolHarness h(bytes);
    KaldorRecordingObserver observer;
    EXPECT_EQ(h.format->AddObserver(&observer), QZR_OK);
    EXPECT_EQ(h.format->AddObserver(&observer), QZR_OK);
    EXPECT_EQ(h.format->AddObserver(nullptr), QZR_INVALID_PARAMETER);
    // The second AddObserver succeeds without taking another reference, so one RemoveObserver is
    // enough to let go.
    EXPECT_EQ(observer.m_refs, 1u);
    ASSERT_EQ(h.Open(), QZR_OK);
    // The format watches its file object and passes on what it hears.
    ASSERT_EQ(h.file->observers.size(), 1u);
    // Calling this pointer plays the part of the file system reporting on its download.
    IQZPDStatusObserver* pFromFile = h.file->observers[0];
    pFromFile->SrcClaimsSeekSupport(nullptr, true);
    pFromFile->OnDownloadPause(nullptr);
    pFromFile->OnDownloadResume(nullptr);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"seekable", "pause", "resume"}));
    EXPECT_EQ(h.format->SetStatusUpdateGranularityMsec(250), QZR_OK);
    EXPECT_EQ(h.file->granularity, 250u);
    observer.calls.clear();

    uint32_t ulDuration = 0;
    EXPECT_EQ(h.format->ConvertFileOffsetToDur(0xFFFFFFFF, size, ulDuration), QZR_INVALID_PARAMETER);
    // On failure the duration is set to 0xFFFFFFFF, the value for unknown, and not left at its old
    // 0.
    EXPECT_EQ(ulDuration, 0xFFFFFFFFu);
    // The index table fills as the packets are read.
    h.Headers();
    h.Play();
    EXPECT_EQ(h.format->ConvertFileOffsetToDur(size / 2, size, ulDuration), QZR_OK);
    EXPECT_GT(ulDuration, 0u);
    EXPECT_LT(ulDuration, 2000u);
    // Kept so that the duration for the whole file can be compared with the one for half of it.
    const uint32_t ulHalf = ulDuration;
    EXPECT_EQ(observer.calls, std::vector<std::string>{"progress " + std::to_string(ulHalf) + " " + std::to_string(size / 2)});
    observer.calls.clear();
    // This call also makes the total of 2000 known to the format, which the completion report
    // further down relies on.
    EXPECT_EQ(h.format->GetFileDuration(size, ulDuration), QZR_OK);
    EXPECT_EQ(ulDuration, 2000u);
    EXPECT_EQ(observer.calls, std::vector<std::string>{"total 2000"});
    observer.calls.clear();
    // The whole file: the total and the completion, once.
    EXPECT_EQ(h.format->ConvertFileOffsetToDur(size, size, ulDuration), QZR_OK);
    EXPECT_GE(ulDuration, ulHalf);
    const std::string progress = "progress " + std::to_string(ulDuration) + " " + std::to_string(size);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{progress, "total 2000", "complete"}));
    observer.calls.clear();
    EXPECT_EQ(h.format->ConvertFileOffsetToDur(size, size, ulDuration), QZR_OK);
    pFromFile->OnDownloadComplete(nullptr);
    pFromFile->OnTotalDurChanged(nullptr, 2000);
    // The total and the completion have been reported once, so neither the repeated conversion nor
    // the file's own two notices bring them again. Just the progress of the conversion is added.
    EXPECT_EQ(observer.calls, std::vector<std::string>{progress});

    // The observer is declared after the harness and so is destroyed before it. It has to be
    // removed while it still exists.
    EXPECT_EQ(h.format->RemoveObserver(&observer), QZR_OK);
    EXPECT_EQ(observer.m_refs, 0u);
    pFromFile->OnDownloadPause(nullptr);
    // The pause reached the format but no observer, so the one progress entry from before is still
    // alone.
    EXPECT_EQ(observer.calls.size(), 1u);
    h.format->Close();
    // Close must take the format off its file's list, or the file would go on calling it.
    EXPECT_TRUE(h.file->observers.empty());

    // Without a known total the end of the file reports it as unknown.
    KaldorPoolHarness unknown(bytes);
    KaldorRecordingObserver atEnd;
    unknown.format->AddObserver(&atEnd);
    ASSERT_EQ(unknown.Open(), QZR_OK);
    unknown.Headers();
    unknown.Play();
    EXPECT_EQ(unknown.format->ConvertFileOffsetToDur(size, size, ulDuration), QZR_OK);
    ASSERT_EQ(atEnd.calls.size(), 3u);
    // 4294967295 is 0xFFFFFFFF. GetFileDuration was not called on this format, so no total was
    // known at the end.
    EXPECT_EQ(atEnd.calls[1], "total 4294967295");
    EXPECT_EQ(atEnd.calls[2], "complete");
    unknown.format->RemoveObserver(&atEnd);
}

TEST(KaldorPacketsTest, DurationsOfAFileOfLogicalStreamsAreUnsupported)
{
    KaldorPoolHarness h(PacketsTwoLogical({0, 1000}, {0}).Write());
    KaldorRecordingObserver observer;
    h.format->AddObserver(&observer);
    ASSERT_EQ(h.Open(), QZR_OK);
    uint32_t ulDuration = 0;
    EXPECT_EQ(h.format->ConvertFileOffsetToDur(500, 1000, ulDuration), QZR_SE_DATATYPE_UNSUPPORTED);
    EXPECT_EQ(h.format->GetFileDuration(1000, ulDuration), QZR_SE_DATATYPE_UNSUPPORTED);
    // Both calls refuse a file with logical streams, and the output is set to unknown rather than
    // left at 0.
    EXPECT_EQ(ulDuration, 0xFFFFFFFFu);
    EXPECT_TRUE(observer.calls.empty());
    // Nothing reports before the packets fill a table.
    KaldorPoolHarness early(KaldorAVWriter(2000).Write());
    ASSERT_EQ(early.Open(), QZR_OK);
    early.format->AddObserver(&observer);
    // The file is open, but no packet has been read, so there is no table to turn an offset into a
    // time.
    EXPECT_EQ(early.format->ConvertFileOffsetToDur(10, 1000, ulDuration), QZR_FAIL);
    // The duration of the whole file does not need the packets and is answered all the same.
    EXPECT_EQ(early.format->GetFileDuration(1000, ulDuration), QZR_OK);
    early.format->RemoveObserver(&observer);
    h.format->RemoveObserver(&observer);
}

// The directory "media/clip" with the given entries, each a plain Auvela file or a Kaldor
// file, and bit-rate variants named after "clip.200" and "clip.400" (or the given base).
struct PacketsVariantCase {
    const char* what;
    std::vector<std::string> entries;
    // The text of the "Bandwidth" request header, in bits per second; 800 of them go to one unit
    // of a file's suffix.
    const char* bandwidth;
    bool plainFiles;
    QZRESULT expectedInit;
    // The full name of the first file opened, or "" when no file may be opened.
    const char* openedFile;
    bool plainAudio;
    const char* base = "clip";
    QZRESULT dirInit = QZR_OK;
    bool readDirFails = false;
    // Counted from 1, so 0 lets every open succeed.
    size_t failingInit = 0;
};

TEST(KaldorPacketsTest, BitRateVariantsOfADirectory)
{
    // Bandwidth 320000 allows suffixes up to 320000 / 800 = 400, so candidate 1 (400) just fits.
    // Bandwidth 80000 allows 100, which no candidate meets, and the smallest fallback, 150, is
    // taken. In "a later candidate" 300 becomes the fallback; 350 is larger, goes on to candidate
    // 1 and fits.
    const PacketsVariantCase cases[] = {
        // clip.300 is above candidate 0 (200) and becomes the fallback, which ends its walk;
        // clip.150 fits candidate 0 (150 <= 200 <= 320000 / 800).
        {"best fit", {"clip.300", "clip.150"}, "320000", true, QZR_OK, "media/clip/clip.150", true},
        {"the smallest fallback", {"clip.300", "clip.250"}, "320000", true, QZR_OK, "media/clip/clip.250", true},
        {"too little bandwidth", {"clip.300", "clip.150"}, "80000", true, QZR_OK, "media/clip/clip.150", true},
        // Not the fallback: the walk goes on to candidate 1 (400).
        {"a later candidate", {"clip.300", "clip.350"}, "320000", true, QZR_OK, "media/clip/clip.350", true},
        // A container file refused by the plain reader is read again as a container.
        {"refused as plain audio", {"clip.150"}, "320000", false, QZR_OK, "media/clip/clip.150", false},
        {"plain audio fails", {"clip.150"}, "320000", true, QZR_FAIL, "media/clip/clip.150", true, "clip", QZR_OK,
         false, 1},
        {"container name", {"qjtw.150", "..", "readme"}, "320000", false, QZR_OK, "media/clip/qjtw.150", false, "qjtw"},
        {"no entry", {"readme", "other.100"}, "320000", false, QZR_FAIL, "", false},
        {"no listing", {"clip.150"}, "320000", false, QZR_FAIL, "", false, "clip", QZR_FAIL},
        {"unreadable listing", {"clip.150"}, "320000", false, QZR_FAIL, "", false, "clip", QZR_OK, true},
    };
    const KaldorByteVector plain = KaldorPlainAuvelaV3(1, 2, 120000, KaldorByteVector(480, 7), {"t", "a", "c", ""});
    for (const PacketsVariantCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made empty, since the pool has to know the directory and its files before Start looks up
        // the name.
        KaldorPoolHarness h;
        h.pool.directories["media/clip"] = c.entries;
        h.pool.dirInitStatus = c.dirInit;
        h.pool.readDirFails = c.readDirFails;
        h.pool.failingInit = c.failingInit;
        // Within a case every entry has the same content, so the choice can depend on the names
        // alone.
        for (const std::string& entry : c.entries)
            h.pool.files["media/clip/" + entry] = c.plainFiles ? plain : KaldorAVWriter(1000).Write();
        h.Start("media/clip");
        h.SetRequestHeaders({{"Bandwidth", c.bandwidth}});
        IQZValues* pInfo = nullptr;
        CreateValuesCCF(pInfo, static_cast<IQZErrorMessages*>(h.context));
        pInfo->SetPropertyULONG32("CodecCount", 3);
        const std::string base = c.base;
        // CodecCount is 3 but Codec.002 is not set, so the list also has an entry that is not
        // complete.
        const std::pair<const char*, std::string> variants[] = {{"Codec.000", "cook"},
                                                                {"File.000", base + ".200"},
                                                                {"Codec.001", "cook"},
                                                                {"File.001", base + ".400"},
                                                                {"File.002", base + ".999"}};
        for (const auto& [name, value] : variants)
            SetBufferPropertyCCF(pInfo, name, reinterpret_cast<const uint8_t*>(value.c_str()), uint32_t(value.size() + 1),
                                 static_cast<IQZErrorMessages*>(h.context));
        EXPECT_EQ(h.format->SetBandwidthInfo(pInfo), QZR_OK);
        // The test gives up its reference before Open, so the format cannot count on the test to
        // keep the values alive.
        pInfo->Release();
        EXPECT_EQ(h.Open(), c.expectedInit);
        EXPECT_EQ(h.format->IsPlainAudio(), c.plainAudio);
        std::vector<std::string> opened;
        for (FakeAsyncFileObject* pFile : h.pool.opened) {
            const char* pszName = nullptr;
            pFile->GetFilename(pszName);
            opened.push_back(pszName);
        }
        if (*c.openedFile) {
            ASSERT_FALSE(opened.empty());
            // Just the first open is compared, because more files of the pool may be opened after
            // it.
            EXPECT_EQ(opened.front(), c.openedFile);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        if (c.expectedInit == QZR_OK) {
            h.Headers();
            EXPECT_EQ(KaldorHeaderNumber(h.FileHeader(), "StreamCount"), c.plainAudio ? 1u : 2u);
        }
        // Plain audio's second stream carries events that are resent live.
        EXPECT_EQ(h.format->IsLiveResendRequired(1), c.plainAudio);
    }
}

// The caller owns the one reference of the packet it gets. An empty payload gives a packet with a
// buffer of size 0.
IQZPacket* PacketsResendPacket(uint16_t unStream, const KaldorByteVector& payload)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(payload.data(), uint32_t(payload.size()));
    IQZPacket* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->Set(pBuffer, 0, unStream, 0x02, 0);
    pBuffer->Release();
    return pPacket;
}

TEST(KaldorPacketsTest, ResendAnswersByStreamType)
{
    struct PacketsResendCase {
        const char* mime;
        bool resend;
        KaldorByteVector payload;
        uint32_t duration;
    };
    // Event payloads: two bytes, then start and end in units of 100 ms; any other packet is
    // taken as an image map.
    const KaldorByteVector event = KaldorBytes().U16(0).U32(10).U32(30).Bytes();
    const uint16_t rect[4] = {0, 0, 100, 100};
    KaldorImageMapRegion region;
    region.start = region.end = 0xFFFFFFFF;
    region.coords = {0, 0, 10, 10};
    const KaldorByteVector map = KaldorImageMapPacket(1, 1000, 5000, rect, {region});
    // The upper-case row shows that case does not matter, and the "-extra" row that the whole type
    // must match. That row's event bytes are then read as an image map, which fails and gives
    // 0xFFFFFFFF. The map from 1000 to 5000 gives 4000, even for a type that needs no resend.
    const PacketsResendCase cases[] = {
        {"syncMM/x-qj-vistrel", true, event, 2000},
        {"SYNCMM/X-QJ-VISTREL", true, event, 2000},
        {"application/x-qj-tallivo-encrypted", true, KaldorByteVector(event.begin(), event.end() - 1), 0},
        {"application/x-qj-tallivo", true, {}, 0},
        {"syncMM/x-qj-vistrel-extra", false, event, 0xFFFFFFFF},
        {"application/x-qj-imagemap", true, map, 4000},
        {"video/x-qj-vistrel", false, map, 4000},
    };
    for (const PacketsResendCase& c : cases) {
        SCOPED_TRACE(c.mime);
        KaldorFileWriter w = KaldorAVWriter(1000);
        w.streams[1].mdpr.mimeType = c.mime;
        // The type-specific bytes belong to the type that was just replaced.
        w.streams[1].mdpr.typeSpecific.clear();
        KaldorPoolHarness h(w.Write());
        ASSERT_EQ(h.Open(), QZR_OK);
        // The types are kept when the file header is made.
        EXPECT_FALSE(h.format->IsLiveResendRequired(1));
        h.Headers();
        EXPECT_EQ(h.format->IsLiveResendRequired(1), c.resend);
        EXPECT_FALSE(h.format->IsLiveResendRequired(0));
        // A stream number the file does not have is answered with false.
        EXPECT_FALSE(h.format->IsLiveResendRequired(7));
        IQZPacket* pPacket = PacketsResendPacket(1, c.payload);
        // No case expects 1, so an output that was never written would show.
        uint32_t ulDuration = 1;
        EXPECT_EQ(h.format->GetResendDuration(pPacket, ulDuration), QZR_OK);
        EXPECT_EQ(ulDuration, c.duration);
        uint32_t ulRate = 0;
        EXPECT_EQ(h.format->GetResendBitrate(1, ulRate), QZR_OK);
        EXPECT_EQ(ulRate, 100u);
        IQZPacket* pResend = nullptr;
        EXPECT_EQ(h.format->FormResendPacket(pPacket, pResend), QZR_OK);
        // The same packet comes back with a reference of its own, hence the two releases below.
        EXPECT_EQ(pResend, pPacket);
        pResend->Release();
        pPacket->Release();
        EXPECT_EQ(h.format->GetResendDuration(nullptr, ulDuration), QZR_OK);
        // A null packet is not an error; it has a duration of 0.
        EXPECT_EQ(ulDuration, 0u);
    }
}

}  // namespace
