// The reader's opening, header walk, grouping and header keys over writer-made files, each case
// run with the file object answering inside the call and answering later.
#include <gtest/gtest.h>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/formats/asf/asf_reader_test_fakes.h"

namespace {

// Builds small ASF images in memory, opens each with a reader through AsfReaderTestRun and checks
// the statuses, groups and header values that come back. The helpers return whole ASF objects.
// ReaderRawFile joins them in exactly the order given, which suits malformed headers, while an
// AsfFilePlan takes them as extra header objects beside its own. Header values are read from the
// run's response only after Header or Headers has succeeded. The test parameter goes to the run
// and picks immediate or deferred completions, and the expected results are the same for both.
AsfByteVector ReaderWave(uint16_t tag = 0x161, uint16_t channels = 2, uint32_t rate = 44100, uint32_t avgBytes = 16000)
{
    return AsfWaveFormat(tag, channels, rate, avgBytes, 1487, 16, AsfByteVector(10, 0));
}

AsfByteVector ReaderStreamObject(const std::string& type, uint16_t number, const AsfByteVector& typeSpecific)
{
    return AsfObject(asfguid::kStreamProperties, AsfStreamPropertiesBody(type, number, typeSpecific));
}

// The body is the exclusion type GUID, a 16-bit count and then the stream numbers in the caller's
// order. The numbers {3, 1, 2} give 16 + 2 + 6 = 24 bytes after the object header.
AsfByteVector ReaderExclusion(const std::string& type, const std::vector<uint16_t>& numbers)
{
    AsfBytes body;
    body.Guid(type).U16(uint32_t(numbers.size()));
    for (uint16_t number : numbers)
        body.U16(number);
    return AsfObject(asfguid::kBitrateMutualExclusion, body.Bytes());
}

// A 16-bit count comes first, then one six-byte record for each stream: its number in 16 bits and
// its average bitrate in bits per second in 32 bits.
AsfByteVector ReaderBitrates(const std::vector<std::pair<uint16_t, uint32_t>>& rates)
{
    AsfBytes body;
    body.U16(uint32_t(rates.size()));
    for (const auto& [number, rate] : rates)
        body.U16(number).U32(rate);
    return AsfObject(asfguid::kStreamBitrateProperties, body.Bytes());
}

// A header of the children given (count as written) and an empty Data Object.
AsfByteVector ReaderRawFile(const std::vector<AsfByteVector>& children)
{
    AsfBytes inner;
    for (const AsfByteVector& child : children)
        inner.Raw(child);
    AsfBytes file;
    // The Header Object's own fields are a 24-byte object header, the 32-bit child count and the
    // two reserved bytes 1 and 2. The first child therefore starts at byte 30.
    file.Raw(AsfObject(asfguid::kHeader, AsfBytes().U32(uint32_t(children.size())).U8(1).U8(2).Raw(inner.Bytes()).Bytes()));
    // An empty Data Object is 50 bytes: 24 of object header, the 16-byte file id, a 64-bit packet
    // count of zero and two reserved bytes.
    file.Raw(AsfObject(asfguid::kData, AsfBytes().Guid(asfguid::kFileId).U64(0).U16(0x0101).Bytes()));
    return file.Bytes();
}

AsfByteVector ReaderFileProperties(uint64_t playMs = 10000, uint64_t prerollMs = 3000, uint32_t flags = 2)
{
    AsfFilePropertiesFields fields;
    // The File Properties play duration counts 100 ns units and includes the preroll. The defaults
    // give (10000 + 3000) * 10000 = 130000000, from which a reader has to take the preroll off
    // again to get 10 s.
    fields.playDuration100ns = (playMs + prerollMs) * 10000;
    fields.prerollMs = prerollMs;
    fields.packetSize = 1024;
    fields.flags = flags;
    return AsfObject(asfguid::kFileProperties, AsfFilePropertiesBody(fields));
}

// With no argument the extension is present but holds no objects. That is enough for the header
// walk, while a header without any extension ends as QZR_CORRUPT_FILE in the table below.
AsfByteVector ReaderHeaderExtension(const AsfByteVector& objects = {})
{
    return AsfObject(asfguid::kHeaderExtension, AsfHeaderExtensionBody(objects));
}

class AsfReaderOpenTest : public ::testing::TestWithParam<bool> {};

TEST_P(AsfReaderOpenTest, OpeningAndTheHeaderWalkTable)
{
    const AsfByteVector audio = ReaderStreamObject(asfguid::kAudioMedia, 1, ReaderWave());
    // Opening and the header walk report separately, so each row names both statuses. A row whose
    // opening fails never gets to the header request, and its header status is not compared.
    struct Case {
        const char* name;
        AsfByteVector bytes;
        QZRESULT init;
        QZRESULT header;
        uint64_t readLimit = UINT64_MAX;
    };
    const AsfByteVector dataFirst = AsfObject(asfguid::kData, AsfBytes().Guid(asfguid::kFileId).U64(0).U16(0x0101).Bytes());
    // The third argument overrides the size written into the object header. 23 is one less than
    // the 24 bytes that the object header itself takes, so no valid object can have it.
    const AsfByteVector tooSmall = AsfObject(asfguid::kPadding, {}, 23);
    const AsfByteVector unknown = AsfObject("01020304-0506-0708-090A-0B0C0D0E0F10", AsfByteVector(40, 7));
    // With its object header this padding is 5024 bytes, above the 4096-byte read limit its row
    // sets. The walk has to step over it without asking for its body in one read.
    const AsfByteVector big = AsfObject(asfguid::kPadding, AsfByteVector(5000, 0));
    const Case cases[] = {
        {"data object first", dataFirst, QZR_INVALID_FILE, QZR_NOTIMPL},
        {"object size 23", ReaderRawFile({ReaderFileProperties(), tooSmall, ReaderHeaderExtension(), audio}), QZR_OK, QZR_FAIL},
        {"no header extension", ReaderRawFile({ReaderFileProperties(), audio}), QZR_OK, QZR_CORRUPT_FILE},
        {"two file properties", ReaderRawFile({ReaderFileProperties(), ReaderFileProperties(), ReaderHeaderExtension(), audio}),
         QZR_OK, QZR_FAIL},
        {"no stream", ReaderRawFile({ReaderFileProperties(), ReaderHeaderExtension()}), QZR_OK, QZR_CORRUPT_FILE},
        {"unknown object skipped", ReaderRawFile({ReaderFileProperties(), unknown, ReaderHeaderExtension(), audio}), QZR_OK,
         QZR_OK},
        {"object too large for the file object skipped",
         ReaderRawFile({ReaderFileProperties(), big, ReaderHeaderExtension(), audio}), QZR_OK, QZR_OK, 4096},
        {"object larger than the header skipped",
         ReaderRawFile({ReaderFileProperties(), ReaderHeaderExtension(), audio, AsfObject(asfguid::kPadding, {}, 1ull << 40)}),
         QZR_OK, QZR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsfReaderTestRun run(c.bytes, GetParam());
        // The limit is set before Open so that it already applies to the first read of the file.
        run.m_pFile->m_ullReadLimit = c.readLimit;
        EXPECT_EQ(run.Open(), c.init);
        if (QZ_FAILED(c.init)) {
            // A failed opening leaves the reader closed, and there is no header to ask for.
            EXPECT_EQ(run.m_pReader->GetState(), CASFFileFormatFile::kClosed);
            continue;
        }
        EXPECT_EQ(run.Header(), c.header);
        // Unlike a failed opening, a failed header walk brings the reader back to the ready state,
        // so this holds for the rows with a bad header too.
        EXPECT_EQ(run.m_pReader->GetState(), CASFFileFormatFile::kReady);
        if (c.header == QZR_OK) {
            EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "StreamCount"), 1u);
            // Skipping an object must not carry the reader past the end of the file. A read may
            // start exactly at the end, where an index would be looked for, but not beyond it.
            for (uint64_t position : run.m_pFile->m_reads)
                EXPECT_LE(position, c.bytes.size());
        }
    }
}

TEST_P(AsfReaderOpenTest, AFailedFileInitClosesAndASecondHeaderWalkSucceeds)
{
    const AsfByteVector bytes =
        ReaderRawFile({ReaderFileProperties(), ReaderHeaderExtension(), ReaderStreamObject(asfguid::kAudioMedia, 1, ReaderWave())});
    {
        AsfReaderTestRun run(bytes, GetParam());
        // The status has to be in place before Open, since opening the reader is what initialises
        // the file object.
        run.m_pFile->m_initStatus = QZR_FILE_NOT_FOUND;
        EXPECT_EQ(run.Open(), QZR_FILE_NOT_FOUND);
        EXPECT_EQ(run.m_pReader->GetState(), CASFFileFormatFile::kClosed);
        // The closed reader refuses the request through the return value itself, so no completion
        // has to be pumped here.
        EXPECT_EQ(run.m_pReader->GetFileHeader(), QZR_UNEXPECTED);
    }
    AsfReaderTestRun run(bytes, GetParam());
    ASSERT_EQ(run.Header(), QZR_OK);
    // The first walk's result is already in the response. This request goes straight to the
    // reader, and Pump delivers any deferred completions, after which the status list holds one
    // entry for each of the two walks.
    run.m_pReader->GetFileHeader();
    run.m_pFile->Pump();
    ASSERT_EQ(run.m_pResponse->m_fileHeaderStatus.size(), 2u);
    EXPECT_EQ(run.m_pResponse->m_fileHeaderStatus[1], QZR_OK);
}

TEST_P(AsfReaderOpenTest, StreamsAreGroupedByBitrateExclusions)
{
    struct Case {
        const char* name;
        std::vector<AsfByteVector> exclusions;
        std::vector<std::vector<uint16_t>> groups;
    };
    // The expected groups list their streams by rising bitrate, not by stream number: stream 2 at
    // 32000 comes before stream 1 at 64000. In the last row stream 2 is already taken by the first
    // exclusion, which leaves stream 3 alone in the second, so it forms a group of its own.
    const Case cases[] = {
        {"bitrate 1 and 2, lone 3", {ReaderExclusion(asfguid::kMutexBitrate, {1, 2})}, {{2, 1}, {3}}},
        {"language exclusion makes no group", {ReaderExclusion(asfguid::kMutexLanguage, {1, 2})}, {{1}, {2}, {3}}},
        {"a stream in two exclusions stays in the first",
         {ReaderExclusion(asfguid::kMutexBitrate, {1, 2}), ReaderExclusion(asfguid::kMutexBitrate, {2, 3})},
         {{2, 1}, {3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsfFilePlan plan;
        plan.playDurationMs = 5000;
        for (uint16_t number : {1, 2, 3})
            plan.streams.push_back({asfguid::kAudioMedia, number, ReaderWave()});
        plan.extraHeaderObjects = c.exclusions;
        // All three streams carry the same wave format, so these rates are what sets the order
        // inside a group. Without them nothing would put stream 2 ahead of stream 1.
        plan.extraHeaderObjects.push_back(ReaderBitrates({{1, 64000}, {2, 32000}, {3, 128000}}));
        AsfReaderTestRun run(AsfFile(plan), GetParam());
        ASSERT_EQ(run.Headers(), QZR_OK);
        EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "StreamCount"), c.groups.size());
        // Fatal, because the loop below uses the expected count to index the reader's groups. The
        // sub-stream count is checked the same way before its array is read.
        ASSERT_EQ(run.m_pReader->GetGroupCount(), c.groups.size());
        for (size_t g = 0; g < c.groups.size(); ++g) {
            const CQZStreamInfo* pGroup = run.m_pReader->GetGroup(uint32_t(g));
            ASSERT_EQ(pGroup->m_unSubStreamCount, c.groups[g].size());
            for (size_t k = 0; k < c.groups[g].size(); ++k)
                EXPECT_EQ(pGroup->m_pSubStreams[k].m_unASFStreamNumber, c.groups[g][k]);
        }
    }
}

// Three WMA streams of 32k, 64k and 128k as one group.
AsfByteVector ReaderThreeRateFile(uint32_t flags = 2)
{
    AsfFilePlan plan;
    plan.playDurationMs = 5000;
    // The shift doubles the byte rate with each stream number: 4000, 8000 and 16000 bytes per
    // second, which are 32000, 64000 and 128000 bits per second.
    for (uint16_t number : {1, 2, 3})
        plan.streams.push_back({asfguid::kAudioMedia, number, ReaderWave(0x161, 2, 44100, 4000u << (number - 1))});
    // The numbers are out of rate order on purpose of the check: the reader has to sort the group
    // by bitrate instead of keeping the order of the exclusion.
    plan.extraHeaderObjects = {ReaderExclusion(asfguid::kMutexBitrate, {3, 1, 2})};
    AsfByteVector bytes = AsfFile(plan);
    if (flags != 2) {
        // The flags of the File Properties Object (the first child of the header).
        const size_t at = 30 + 24 + 16 + 8 * 6;
        // The header's 30 bytes, the object header's 24, the file id's 16 and six 64-bit fields
        // put the flags at byte 118. They are a little-endian 32-bit value, so writing the first
        // byte is enough for flags below 256.
        bytes[at] = uint8_t(flags);
    }
    return bytes;
}

TEST_P(AsfReaderOpenTest, RuleBookFlagsAndOpaqueDataOfAThreeRateGroup)
{
    AsfReaderTestRun run(ReaderThreeRateFile(), GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    IQZValues* pHeader = run.StreamHeader(0);
    ASSERT_NE(pHeader, nullptr);
    const std::string book = AsfReaderTestText(pHeader, "ASMRuleBook");
    // Each sub-stream gets two rules, 2k with its bandwidth and 2k + 1 with none, the second
    // depending on the first. The bandwidth ranges meet without a gap or overlap: a range starts
    // at its own rate, except the lowest, which is open downwards, and ends just below the next
    // rate.
    EXPECT_EQ(book,
              "#($Bandwidth < 64000),AverageBandwidth=32000,Priority=5;"
              "#($Bandwidth < 64000),AverageBandwidth=0,Priority=5,OnDepend=\"0\",OffDepend=\"0\";"
              "#($Bandwidth >= 64000) && ($Bandwidth < 128000),AverageBandwidth=64000,Priority=5;"
              "#($Bandwidth >= 64000) && ($Bandwidth < 128000),AverageBandwidth=0,Priority=5,OnDepend=\"2\",OffDepend=\"2\";"
              "#($Bandwidth >= 128000),AverageBandwidth=128000,Priority=5;"
              "#($Bandwidth >= 128000),AverageBandwidth=0,Priority=5,OnDepend=\"4\",OffDepend=\"4\";");
    ASMRuleBook parsed(run.m_pContext->Get(), book.c_str());
    ASSERT_EQ(parsed.GetNumRules(), 6);
    IQZValues* pVariables = nullptr;
    ASSERT_EQ(CreateValuesCCF(pVariables, run.m_pContext->Get()), QZR_OK);
    // 64000 lies exactly on a boundary. It fails "< 64000" and meets ">= 64000", so sub-stream 1
    // is chosen and not sub-stream 0.
    for (const auto& [bandwidth, subStream] : {std::pair{50000, 0}, std::pair{64000, 1}, std::pair{200000, 2}}) {
        SetCStringPropertyCCF(pVariables, "Bandwidth", std::to_string(bandwidth).c_str(), run.m_pContext->Get());
        int32_t subscriptions[6] = {};
        ASSERT_EQ(parsed.GetSubscription(subscriptions, pVariables), QZR_OK);
        // Dividing the rule number by two gives its sub-stream: rules 2 and 3 belong to sub-stream
        // 1. Both rules of the chosen pair must be subscribed and the other four must not.
        for (int rule = 0; rule < 6; ++rule)
            EXPECT_EQ(subscriptions[rule] != 0, rule / 2 == subStream) << bandwidth << " rule " << rule;
    }
    pVariables->Release();
    // A big-endian 16-bit rule count of 6 is followed by one 16-bit value for each rule, 2 for the
    // first rule of a pair and 0 for the second.
    EXPECT_EQ(AsfReaderTestBytes(pHeader, "ASFFlags"),
              (AsfByteVector{0, 6, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(QZASFSetASFFlags(pHeader, run.m_pContext->Get(), 0), QZR_FAIL) << "no flags without sub-streams";
    const AsfByteVector wave = ReaderWave(0x161, 2, 44100, 4000);
    const AsfByteVector opaque = AsfReaderTestBytes(pHeader, "OpaqueData");
    // Two 16-bit counts take 4 bytes and the six 16-bit rule entries 12. Then each of the three
    // sub-streams has a 32-bit length and its type-specific data.
    ASSERT_EQ(opaque.size(), 4 + 12 + 3 * (4 + wave.size()));
    // Read as big-endian 16-bit numbers this is 3 sub-streams, 6 rules and the sub-stream of each
    // rule: 0, 0, 1, 1, 2, 2.
    EXPECT_EQ(AsfByteVector(opaque.begin(), opaque.begin() + 16),
              (AsfByteVector{0, 3, 0, 6, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 2}));
    EXPECT_EQ(AsfByteVector(opaque.begin() + 16, opaque.begin() + 20), (AsfByteVector{0, 0, 0, uint8_t(wave.size())}));
    EXPECT_EQ(AsfByteVector(opaque.begin() + 20, opaque.begin() + 20 + long(wave.size())), wave);
    EXPECT_EQ(AsfReaderTestText(pHeader, "MimeType"), "audio/x-qz-wma");
    // The group reports the rate of its fastest sub-stream, not the sum of 224000, since only one
    // of them plays at a time.
    EXPECT_EQ(AsfReaderTestNumber(pHeader, "AvgBitRate"), 128000u);
    EXPECT_EQ(AsfReaderTestNumber(pHeader, "Channels"), 2u);
    EXPECT_EQ(AsfReaderTestNumber(pHeader, "SamplesPerSecond"), 44100u);
    EXPECT_EQ(AsfReaderTestNumber(pHeader, "Duration"), 5000u);
    EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "Duration"), 5000u);
    EXPECT_NE(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "CreationTime"), 0xDEADBEEFu);
}

AsfByteVector ReaderDescriptor(const std::string& name, uint16_t type, const AsfByteVector& value)
{
    return AsfBytes().U16(AsfUtf16Length(name)).Utf16(name).U16(type).U16(uint32_t(value.size())).Raw(value).Bytes();
}

// Unlike a content descriptor, a metadata record has a stream number, a 32-bit value length and
// all of its lengths ahead of the name.
AsfByteVector ReaderMetadataRecord(uint16_t stream, const std::string& name, uint16_t type, const AsfByteVector& value)
{
    return AsfBytes().U16(0).U16(stream).U16(AsfUtf16Length(name)).U16(type).U32(uint32_t(value.size())).Utf16(name).Raw(value).Bytes();
}

TEST_P(AsfReaderOpenTest, FileAndStreamHeaderKeys)
{
    AsfFilePlan plan;
    plan.playDurationMs = 4000;
    plan.prerollMs = 3000;
    plan.streams = {{asfguid::kAudioMedia, 1, ReaderWave(0x55, 1, 22050, 4000)},
                    {asfguid::kVideoMedia, 2, AsfVideoTypeSpecific(160, 120, "WMV2")},
                    {asfguid::kVideoMedia, 3, AsfVideoTypeSpecific(320, 240, "WMV2")}};
    AsfBytes descriptors;
    // Type 0 is a UTF-16 string and type 3 a DWORD. Only the number is expected under its own name
    // in the file header, and the Title here must not replace the one from the Content Description
    // Object.
    descriptors.U16(3)
        .Raw(ReaderDescriptor("WM/Year", 0, AsfBytes().Utf16("2001").Bytes()))
        .Raw(ReaderDescriptor("WM/TrackNumber", 3, AsfBytes().U32(7).Bytes()))
        .Raw(ReaderDescriptor("Title", 0, AsfBytes().Utf16("ignored").Bytes()));
    AsfBytes content;
    content.U16(AsfUtf16Length("Song")).U16(AsfUtf16Length("Me")).U16(0).U16(0).U16(0).Utf16("Song").Utf16("Me");
    AsfBytes metadata;
    metadata.U16(3)
        .Raw(ReaderMetadataRecord(1, "WM/WMADRCPeakReference", 3, AsfBytes().U32(1234).Bytes()))
        .Raw(ReaderMetadataRecord(1, "WM/WMADRCAverageTarget", 5, AsfBytes().U16(55).Bytes()))
        .Raw(ReaderMetadataRecord(1, "WM/WMADRCPeakTarget", 3, AsfBytes().U16(9).Bytes()));
    AsfExtendedStreamFields video;
    video.streamNumber = 2;
    video.startTimeMs = 0;
    video.endTimeMs = 9000;
    // 400000 units of 100 ns are 40 ms a frame, or 25 frames per second, which the header below
    // gives as 25000000.
    video.averageTimePerFrame100ns = 400000;
    AsfExtendedStreamFields faster = video;
    faster.streamNumber = 3;
    faster.dataBitrate = 128000;
    AsfExtendedStreamFields audio;
    audio.streamNumber = 1;
    audio.startTimeMs = 100;
    audio.endTimeMs = 3100;
    audio.bufferSize = 500;
    audio.initialBufferFullness = 800;
    plan.extraHeaderObjects = {AsfObject(asfguid::kExtendedContentDescription, descriptors.Bytes()),
                               AsfObject(asfguid::kContentDescription, content.Bytes()),
                               AsfObject(asfguid::kMetadata, metadata.Bytes()),
                               ReaderExclusion(asfguid::kMutexBitrate, {2, 3}),
                               ReaderHeaderExtension(AsfBytes()
                                                         .Raw(AsfObject(asfguid::kExtendedStreamProperties,
                                                                        AsfExtendedStreamPropertiesBody(video)))
                                                         .Raw(AsfObject(asfguid::kExtendedStreamProperties,
                                                                        AsfExtendedStreamPropertiesBody(faster)))
                                                         .Raw(AsfObject(asfguid::kExtendedStreamProperties,
                                                                        AsfExtendedStreamPropertiesBody(audio)))
                                                         .Bytes())};
    AsfReaderTestRun run(AsfFile(plan), GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    IQZValues* pFile = run.m_pResponse->m_pFileHeader;
    EXPECT_EQ(AsfReaderTestNumber(pFile, "StreamCount"), 2u);
    EXPECT_EQ(AsfReaderTestText(pFile, "Title"), "Song");
    EXPECT_EQ(AsfReaderTestText(pFile, "Author"), "Me");
    EXPECT_EQ(AsfReaderTestText(pFile, "WM/Year"), "<none>");
    EXPECT_EQ(AsfReaderTestNumber(pFile, "WM/TrackNumber"), 7u);
    EXPECT_EQ(AsfReaderTestNumber(pFile, "Duration"), 4000u);
    EXPECT_EQ(AsfReaderTestNumber(pFile, "IsTessolanDataType"), 0u);

    // Groups made by an exclusion come before lone streams. Video streams 2 and 3 are therefore
    // group 0, and audio stream 1 is group 1 in spite of its lower number.
    IQZValues* pVideo = run.StreamHeader(0);
    ASSERT_NE(pVideo, nullptr);
    EXPECT_EQ(AsfReaderTestText(pVideo, "MimeType"), "video/x-qz-wmv");
    EXPECT_EQ(AsfReaderTestNumber(pVideo, "Width"), 0xDEADBEEFu);
    EXPECT_EQ(AsfReaderTestNumber(pVideo, "FramesPerMSecond"), 25000000u);
    // The span of 9000 ms is above twice the file duration: the file duration.
    EXPECT_EQ(AsfReaderTestNumber(pVideo, "Duration"), 4000u);

    IQZValues* pAudio = run.StreamHeader(1);
    ASSERT_NE(pAudio, nullptr);
    EXPECT_EQ(AsfReaderTestText(pAudio, "MimeType"), "audio/MPEG-ELEMENTARY");
    // The stream's own span, 3100 - 100 ms, is used here because it lies within twice the file
    // duration.
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "Duration"), 3000u);
    // Buffer fullness above the buffer size gives no preroll, not a wrapped one.
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "Preroll"), 0u);
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "Delay"), 100u);
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "Channels"), 1u);
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "DRCPeakReference0"), 1234u);
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "DRCAverageTarget0"), 55u);
    // A DWORD of two bytes is too short: no key.
    EXPECT_EQ(AsfReaderTestNumber(pAudio, "DRCPeakTarget0"), 0xDEADBEEFu);
}

TEST_P(AsfReaderOpenTest, ABroadcastFileHasNoCreationTimeNoDurationAndNoIndexProbe)
{
    // Flags 3 set the broadcast bit beside the seekable bit. Broadcast wins: the file counts as
    // not seekable, and its duration is 0 although the plan says 5000 ms.
    AsfReaderTestRun run(ReaderThreeRateFile(3), GetParam());
    ASSERT_EQ(run.Header(), QZR_OK);
    IQZValues* pFile = run.m_pResponse->m_pFileHeader;
    EXPECT_EQ(AsfReaderTestNumber(pFile, "CreationTime"), 0xDEADBEEFu);
    EXPECT_EQ(AsfReaderTestNumber(pFile, "Duration"), 0u);
    EXPECT_EQ(AsfReaderTestNumber(pFile, "NonSeekable"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Completions, AsfReaderOpenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Deferred" : "Immediate"; });

}  // namespace
