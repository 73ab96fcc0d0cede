/*
 * Drives the format object through fake responses, contexts and file objects. Most tests build a
 * file in memory with a KaldorFileWriter, hand the bytes to a KaldorOpenHarness, open it and
 * compare the returned status with what the response recorded. Faults in the bytes come from
 * writer fields changed before Write(), while file-system behaviour comes from options and members
 * of the fake file object, set before the open. A format object opens once, so the table-driven
 * tests build a new harness for each case.
 */
#include "framework/formats/kaldor/kaldor_file_format.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_open_harness.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_file_system_manager.h"

namespace {

// Starts from the KaldorAVWriter(2000) file and lets the caller alter any writer field just before
// the bytes are produced. An empty std::function tests false, so the default argument yields the
// unchanged file. That file delivers 40 packets, 20 of them from audio stream 1, and the packet
// counts expected in later tests rest on these figures.
KaldorByteVector KaldorFormatAV(const std::function<void(KaldorFileWriter&)>& change = {})
{
    KaldorFileWriter w = KaldorAVWriter(2000);
    if (change)
        change(w);
    return w.Write();
}

TEST(KaldorFileFormatTest, IdentityAndInterfaces)
{
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(KDFF_QZCREATEINSTANCE(&pUnknown), QZR_OK);
    EXPECT_EQ(KDFF_QZCREATEINSTANCE(nullptr), QZR_FAIL);
    // The cast goes down through IQZPlugin because the object has several interface bases.
    // static_cast checks nothing at run time, so this holds only as long as the factory hands out
    // the IUnknown that belongs to the IQZPlugin base.
    auto* pFormat = static_cast<CKaldorFileFormat*>(static_cast<IQZPlugin*>(pUnknown));
    bool bMultiple = false;
    const char* pszDescription = nullptr;
    const char* pszCopyright = nullptr;
    const char* pszURL = nullptr;
    uint32_t ulVersion = 0;
    EXPECT_EQ(pFormat->GetPluginInfo(bMultiple, pszDescription, pszCopyright, pszURL, ulVersion), QZR_OK);
    EXPECT_TRUE(bMultiple);
    EXPECT_STREQ(pszDescription, "Tessolan Kaldor File Format Plugin");
    EXPECT_EQ(ulVersion, 0xA0000000u);
    const char** ppMimes = nullptr;
    const char** ppExtensions = nullptr;
    const char** ppNames = nullptr;
    EXPECT_EQ(pFormat->GetFileFormatInfo(ppMimes, ppExtensions, ppNames), QZR_OK);
    EXPECT_STREQ(ppMimes[1], "application/x-qj-kaldor");
    EXPECT_STREQ(ppMimes[7], "application/x-selvorn-stream");
    // The lists end with a null entry, so a null at index 8 means eight MIME types at 0 to 7.
    // Adding a type moves the terminator and this index with it; the extension list works the same
    // way, with thirteen entries.
    EXPECT_EQ(ppMimes[8], nullptr);
    EXPECT_STREQ(ppExtensions[2], "kdd");
    EXPECT_EQ(ppExtensions[13], nullptr);
    // The "kdd" extension is accepted, as index 2 of the extension list shows, but it must not
    // appear in the first display name.
    EXPECT_EQ(std::strstr(ppNames[0], "kdd"), nullptr);
    for (const GUID* iid : {&IID_IQZFileFormatObject, &IID_IQZPendingStatus, &IID_IQZASMSource, &IID_IQZAdvise,
                            &IID_IQZPlaybackVelocity, &IID_IQZContentRecordability, &IID_IQZThreadSafeMethods,
                            &IID_IQZInterruptSafe}) {
        IUnknown* pOut = nullptr;
        EXPECT_EQ(pUnknown->QueryInterface(*iid, reinterpret_cast<void**>(&pOut)), QZR_OK);
        if (pOut)
            pOut->Release();
    }
    // No time-offset handler while the video layer has none to give.
    void* pHandler = reinterpret_cast<void*>(1);
    // The pointer starts out non-null so that the check after this call proves the failed query
    // cleared it.
    EXPECT_EQ(pUnknown->QueryInterface(IID_IQZPacketTimeOffsetHandler, &pHandler), QZR_NOINTERFACE);
    EXPECT_EQ(pHandler, nullptr);
    EXPECT_EQ(pFormat->IsThreadSafe(), 5u);
    // Without InitPlugin there is no open.
    KaldorTestResponse response;
    EXPECT_EQ(pFormat->InitFileFormat(nullptr, &response, nullptr), QZR_UNEXPECTED);
    pUnknown->Release();
}

TEST(KaldorFileFormatTest, FileHeaderIdsAndVersions)
{
    // Versions 0 and 1 are accepted in both fields. Each failing row raises just one field to 2,
    // so each of the two version checks is exercised alone.
    struct HeaderCase {
        const char* id;
        uint16_t objectVersion;
        uint32_t fileVersion;
        QZRESULT expected;
    };
    const HeaderCase cases[] = {{".KDF", 0, 0, QZR_OK}, {".KDS", 1, 1, QZR_OK}, {".KDS", 0, 0, QZR_OK},
                                {".KDF", 2, 0, QZR_INVALID_FILE}, {".KDF", 0, 2, QZR_INVALID_FILE}};
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.objectVersion) + "/" + std::to_string(c.fileVersion));
        KaldorOpenHarness h(KaldorFormatAV([&](KaldorFileWriter& w) {
            w.fileType = c.id;
            w.objectVersion = c.objectVersion;
            w.fileVersion = c.fileVersion;
        }));
        EXPECT_EQ(h.Open(), c.expected);
        // A failed open must still answer the response, and exactly once.
        EXPECT_EQ(h.response.inits.size(), 1u);
        if (c.expected == QZR_OK) {
            h.ReadPackets();
            EXPECT_EQ(h.response.packets.size(), 40u);
        }
    }
}

TEST(KaldorFileFormatTest, StreamNumbersStayWithinTheSlotsOfTheFileVersion)
{
    // Version 0 numbers its streams without gaps, so four streams allow 0 to 3 and 4 is refused.
    // Version 1 allows gaps up to the limit: 2 x 4 - 3 = 5 passes and 6 is refused.
    struct SlotCase {
        uint32_t fileVersion;
        uint16_t highest;
        QZRESULT expected;
    };
    // Four streams: version 1 allows numbers up to 2 x 4 - 3.
    const SlotCase cases[] = {{1, 5, QZR_OK}, {1, 6, QZR_UNEXPECTED}, {0, 3, QZR_OK}, {0, 4, QZR_UNEXPECTED}};
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileVersion) + " " + std::to_string(c.highest));
        KaldorFileWriter w;
        w.fileVersion = c.fileVersion;
        // Three numbers stay fixed and only the last varies, so the version 1 case that opens has
        // the streams 0, 1, 2 and 5.
        for (uint16_t number : {uint16_t(0), uint16_t(1), uint16_t(2), c.highest})
            w.streams.push_back({KaldorAudioStream(number, 1000), true});
        // The highest stream gets the earlier packet (time 0 against 100), which is why it is
        // expected first among the delivered packets.
        w.packets.push_back(KaldorPacketOf(c.highest, 0, 0x02, 0, {1}));
        w.packets.push_back(KaldorPacketOf(1, 100, 0x02, 0, {1}));
        KaldorOpenHarness h(w.Write());
        EXPECT_EQ(h.Open(), c.expected);
        if (c.expected != QZR_OK)
            continue;
        EXPECT_EQ(h.format->StreamCount(), 4);
        h.ReadPackets();
        // The highest number is the last stream index.
        ASSERT_EQ(h.response.packets.size(), 2u);
        // Packets carry the stream's index, not its number in the file: among 0, 1, 2 and 5,
        // number 5 has index 3.
        EXPECT_EQ(h.response.packets[0].stream, 3);
        EXPECT_EQ(h.response.packets[1].stream, 1);
    }
}

// Describes a logical stream whose record travels as type-specific data; the remaining fields keep
// the writer's defaults.
KaldorMdprFields KaldorFormatLogical(uint16_t number, const std::string& mime, const KaldorByteVector& record)
{
    KaldorMdprFields f;
    f.streamNumber = number;
    f.mimeType = mime;
    f.typeSpecific = record;
    return f;
}

TEST(KaldorFileFormatTest, UnreadableHeadersAreReportedWithTheFileName)
{
    // Names both physical streams of the audio/video file. Over a linear file system this logical
    // stream ends the open, whereas the list with only the audio stream in a later test opens.
    KaldorLogicalStreamFields listsBoth;
    listsBoth.physicalStreams = {0, 1};
    // The same eight bytes serve two cases. The MIME type decides which parser meets them, and so
    // whether the open ends with QZR_INVALID_FILE (logical stream) or QZR_FAIL (file info).
    const KaldorByteVector corruptRecord = KaldorBytes().U32(20).U16(0).U16(9).Bytes();
    // The code is expected twice: as the status of the open and in the single error report. The
    // text is compared in full, so spacing such as the double blank after "Format:" counts.
    struct MessageCase {
        const char* name;
        std::function<void(KaldorFileWriter&)> change;
        bool linear;
        std::string fileName;
        QZRESULT code;
        std::string text;
    };
    const MessageCase cases[] = {
        {"media properties version", [](KaldorFileWriter& w) { w.streams[1].mdpr.objectVersion = 1; }, false,
         "movie.kd", QZR_INVALID_VERSION,
         "Kaldor File Format:  Invalid MediaProperties header in file \"movie.kd\".  The file is unreadable."},
        // The stream name's length is raised past the end of the chunk.
        {"media properties cut short", [](KaldorFileWriter& w) { w.streams[1].mdpr.name = "CUT-HERE"; }, false, "movie.kd", QZR_PARSE_ERROR,
         "Kaldor File Format:  Invalid MediaProperties header in file \"movie.kd\".  The file is unreadable."},
        {"logical stream record",
         [&](KaldorFileWriter& w) { w.streams.push_back({KaldorFormatLogical(2, "logical-audio/x-qj-auvela", corruptRecord), false}); },
         false, "movie.kd", QZR_INVALID_FILE, "Kaldor File Format: Corrupt Media File \"movie.kd\". The file is unreadable."},
        {"file info record",
         [&](KaldorFileWriter& w) { w.streams.push_back({KaldorFormatLogical(2, "logical-fileinfo", corruptRecord), false}); },
         false, "movie.kd", QZR_FAIL,
         "Kaldor File Format:  Invalid logical file header in file \"movie.kd\".  The file is unreadable."},
        {"linear file system",
         [&](KaldorFileWriter& w) {
             w.streams.push_back({KaldorFormatLogical(2, "logical-video/x-qj-vistrel", KaldorLogicalStreamRecord(listsBoth)), false});
         },
         true, "", QZR_KALDOR_LINEAR_UNSUPPORTED,
         "Kaldor File Format:  File \" \" does not support playback over linear file systems (e.g. HTTP 1.0)."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        KaldorFileWriter w = KaldorAVWriter(1000);
        c.change(w);
        KaldorByteVector bytes = w.Write();
        const std::string cut = "CUT-HERE";
        // The byte just before the name holds its length. Writing 255 over the true length of 8
        // makes the name run past its chunk. The marker occurs in one case only; in the others the
        // search fails and the bytes stay as written.
        auto at = std::search(bytes.begin(), bytes.end(), cut.begin(), cut.end());
        if (at != bytes.end())
            *(at - 1) = 0xFF;
        KaldorOpenHarness h(bytes, {}, c.fileName);
        h.file->m_bLinear = c.linear;
        EXPECT_EQ(h.Open(), c.code);
        // This stops the test unless there is exactly one report, as the lines below index the
        // first element.
        ASSERT_EQ(h.context->reports.size(), 1u);
        EXPECT_EQ(h.context->reports[0].severity, 1);
        EXPECT_EQ(h.context->reports[0].code, c.code);
        EXPECT_EQ(h.context->reports[0].text, c.text);
    }
}

// The format takes file objects from the file-system manager, never directories: a directory
// offered to it through its manager-response face is refused.
TEST(KaldorFileFormatTest, ADirectoryObjectIsRefused)
{
    KaldorOpenHarness h(KaldorFormatAV());
    auto* pResponse = QZQueryAs<IQZFileSystemManagerResponse>(static_cast<IQZPlugin*>(h.format),
                                                               IID_IQZFileSystemManagerResponse);
    ASSERT_NE(pResponse, nullptr);
    // The harness has not been opened, and the offered object and status are both good, so the
    // refusal depends on neither the format's state nor a failure status.
    EXPECT_EQ(pResponse->DirObjectReady(QZR_OK, static_cast<IQZFileObject*>(h.file)), QZR_NOTIMPL);
    pResponse->Release();
}

// A file system's file object need not offer the advice face of its own: its advice is one of
// its file-object operations.
TEST(KaldorFileFormatTest, TheFileObjectsOwnAdviceMarksALinearFileSystem)
{
    FakeAsyncFileObject::Options noAdviceFace;
    noAdviceFace.offersAdvise = false;
    KaldorOpenHarness h(KaldorFormatAV(), noAdviceFace);
    h.file->m_bLinear = true;
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_TRUE(h.format->IsLinearFileSystem());
}

TEST(KaldorFileFormatTest, LogicalStreamsOverALinearFileSystemReadThePhysicalStreams)
{
    // The logical stream added below is stream 2, next to the physical streams 0 and 1.
    KaldorLogicalStreamFields audioOnly;
    // The audio stream belongs to the logical stream; 40 is no stream of the file.
    audioOnly.physicalStreams = {1, 40};
    const KaldorByteVector file = KaldorFormatAV([&](KaldorFileWriter& w) {
        w.streams.push_back({KaldorFormatLogical(2, "logical-audio/x-qj-auvela", KaldorLogicalStreamRecord(audioOnly)), false});
    });
    KaldorOpenHarness linear(file);
    linear.file->m_bLinear = true;
    ASSERT_EQ(linear.Open(), QZR_OK);
    EXPECT_TRUE(linear.format->IsLinearFileSystem());
    // Only the logical stream is counted, so the audio packets, stream 1 in the file, come out as
    // stream 0.
    EXPECT_EQ(linear.format->StreamCount(), 1);
    linear.ReadPackets();
    EXPECT_EQ(linear.response.packets.size(), 20u);
    for (const auto& p : linear.response.packets)
        EXPECT_EQ(p.stream, 0);
    // A linear file system reads no index.
    EXPECT_EQ(linear.SeekTo(1250), QZR_OK);
    // The first packet after the seek is the one at 1000, ahead of the 1250 asked for: a seek here
    // may deliver packets earlier than its target.
    linear.ReadPackets(1);
    EXPECT_EQ(linear.Delivered(), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 1000}}));

    // Elsewhere the logical streams read the file; this one names a physical stream (40) that
    // the file does not have.
    KaldorOpenHarness random(file);
    EXPECT_EQ(random.Open(), QZR_UNEXPECTED);
}

TEST(KaldorFileFormatTest, PlainAudioFilesGoToThePlainReader)
{
    const KaldorByteVector plain = KaldorPlainAuvelaV3(1, 2, 120000, KaldorByteVector(480, 7), {"t", "a", "c", ""});
    // A file object that cannot tell its size must give the same results as one that can.
    for (bool bSizeKnown : {true, false}) {
        SCOPED_TRACE(bSizeKnown);
        FakeAsyncFileObject::Options options;
        options.sizeKnown = bSizeKnown;
        KaldorOpenHarness h(plain, options);
        EXPECT_EQ(h.Open(), QZR_OK);
        EXPECT_TRUE(h.format->IsPlainAudio());
        // For plain audio the header calls are passed on to the plain reader before the format
        // looks at its own state.
        EXPECT_EQ(h.format->GetFileHeader(), QZR_OK);
        ASSERT_EQ(h.response.fileHeaders.size(), 1u);
        EXPECT_EQ(KaldorHeaderNumber(h.response.fileHeaders[0].values.get(), "StreamCount"), 1u);
        EXPECT_EQ(h.format->GetStreamHeader(0), QZR_OK);
        // The plain reader's packets reach the engine's response straight.
        EXPECT_EQ(h.format->GetPacket(0), QZR_OK);
        h.file->AnswerAll();
        EXPECT_EQ(h.Delivered(), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}}));
        // The seek lands on a packet at or before the time asked for: 130 gives the packet at 120.
        EXPECT_EQ(h.format->Seek(130), QZR_OK);
        h.file->AnswerAll();
        EXPECT_EQ(h.response.seeks, std::vector<QZRESULT>{QZR_OK});
        EXPECT_EQ(h.format->GetPacket(0), QZR_OK);
        h.file->AnswerAll();
        ASSERT_EQ(h.response.packets.size(), 2u);
        EXPECT_EQ(h.response.packets[1].time, 120u);
        // The file has one stream, yet a subscription with 9 and 9 succeeds for plain audio.
        EXPECT_EQ(h.format->Subscribe(9, 9), QZR_OK);
    }
}

TEST(KaldorFileFormatTest, OpenFailures)
{
    // initStatus is what the fake file object answers when it is initialised. QZR_DOC_MISSING
    // comes back unchanged, while a general QZR_FAIL is turned into QZR_INVALID_FILE. The other
    // rows let the file open and fail on its contents; a stream count of 3, for example, fails
    // because the file has just two MDPR chunks.
    struct FailureCase {
        const char* name;
        KaldorByteVector bytes;
        QZRESULT initStatus;
        QZRESULT expected;
    };
    KaldorPropFields oldProp;
    oldProp.objectVersion = 1;
    const FailureCase cases[] = {
        {"file missing", KaldorFormatAV(), QZR_DOC_MISSING, QZR_DOC_MISSING},
        {"file not opened", KaldorFormatAV(), QZR_FAIL, QZR_INVALID_FILE},
        {"no PROP", KaldorBytes().Raw(KaldorFileHeaderChunk()).Raw(KaldorChunk("JUNK", {1})).Bytes(), QZR_OK, QZR_FAIL},
        {"PROP of version 1", KaldorBytes().Raw(KaldorFileHeaderChunk()).Raw(KaldorPropChunk(oldProp)).Bytes(), QZR_OK,
         QZR_INVALID_FILE},
        {"no streams", KaldorFormatAV([](KaldorFileWriter& w) { w.streamCountOverride = 0; }), QZR_OK, QZR_INVALID_FILE},
        {"missing MDPR", KaldorFormatAV([](KaldorFileWriter& w) { w.streamCountOverride = 3; }), QZR_OK, QZR_FAIL},
        // The stream reader's open scan meets a packet of version 1.
        {"reader fails", KaldorFormatAV([](KaldorFileWriter& w) { w.packets[0].version = 1; }), QZR_OK, QZR_FAIL},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        KaldorOpenHarness h(c.bytes);
        h.file->m_initStatus = c.initStatus;
        EXPECT_EQ(h.Open(), c.expected);
        EXPECT_EQ(h.response.inits.size(), 1u);
    }
    // One open per object.
    KaldorOpenHarness h(KaldorFormatAV());
    ASSERT_EQ(h.Open(), QZR_OK);
    EXPECT_EQ(h.format->InitFileFormat(nullptr, &h.response, h.file), QZR_UNEXPECTED);
}

TEST(KaldorFileFormatTest, ContentAdviceAndVelocity)
{
    KaldorOpenHarness h(KaldorFormatAV([](KaldorFileWriter& w) {
        w.content = std::vector<std::string>{"Title", "", "(c)", ""};
        w.prop.flags = 0x0102;
    }));
    ASSERT_EQ(h.Open(), QZR_OK);
    ASSERT_NE(h.format->Content(), nullptr);
    // The title is a pointer with a length, so the string is built from both rather than read up
    // to a NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.format->Content()->title), h.format->Content()->title_len),
              "Title");
    EXPECT_EQ(h.format->FileFlags(), 0x0102);
    EXPECT_EQ(h.format->Advise(QZ_ADVISE_LINEAR), QZR_OK);
    // QZ_ADVISE_LINEAR is accepted for this file, but another advice value fails.
    EXPECT_EQ(h.format->Advise(2), QZR_FAIL);
    h.format->SetVelocity(-100, true, false);
    EXPECT_EQ(h.format->GetVelocity(), -100);
    EXPECT_TRUE(h.format->GetKeyFrameMode());
    h.format->CloseVelocityControl();
    // Closing velocity control puts the velocity back to 100, whatever was set before.
    EXPECT_EQ(h.format->GetVelocity(), 100);
    uint8_t marker = 0;
    h.format->SetContentMarker(1);
    h.format->GetContentMarker(marker);
    EXPECT_EQ(marker, 1);

    // The linear advice needs an index: the same request that succeeded above fails for a file
    // written without one.
    KaldorOpenHarness noIndex(KaldorFormatAV([](KaldorFileWriter& w) { w.writeIndex = false; }));
    ASSERT_EQ(noIndex.Open(), QZR_OK);
    EXPECT_EQ(noIndex.format->Advise(QZ_ADVISE_LINEAR), QZR_FAIL);
}

TEST(KaldorFileFormatTest, CloseWithARequestInFlight)
{
    FakeAsyncFileObject::Options later;
    later.answerLater = true;
    KaldorOpenHarness h(KaldorFormatAV(), later);
    // The two init calls are made directly so that the test decides how many file requests are
    // answered.
    ASSERT_EQ(h.format->InitPlugin(static_cast<IQZErrorMessages*>(h.context)), QZR_OK);
    ASSERT_EQ(h.format->InitFileFormat(nullptr, &h.response, h.file), QZR_OK);
    // Six answers must leave the open unfinished. If the open came to need fewer, it would
    // complete here and the check for no init reports would fail.
    for (int i = 0; i < 6; ++i)
        h.file->AnswerNext();
    EXPECT_EQ(h.format->Close(), QZR_OK);
    // Answers arriving after Close() must not reach the response, whose reference must be gone by
    // then.
    h.file->AnswerAll();
    EXPECT_TRUE(h.response.inits.empty());
    EXPECT_EQ(h.response.m_refs, 0u);
    EXPECT_GE(h.file->m_closeCount, 1);
}

}  // namespace
