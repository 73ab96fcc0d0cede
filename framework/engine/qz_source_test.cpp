// The source base: headers and stream records, event times, clip times and resuming a
// source held back by its delay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_url.h"

namespace engine_test {
namespace {

// Runs a scripted source through header delivery and checks the stream records, clip times and
// state bits that result. The clip time tests set play times and entry fields before
// DeliverHeaders, since the times are worked out while the headers come in; UpdatePlayTimes,
// UpdateDuration and TryResume then act on that state. Results are read from the source's members,
// from the stream headers it writes back to, and from the logs of source and host. HeaderNumber
// reads one such header value and gives 0xFFFFFFFF when it is missing, so an absent value cannot
// pass for 0.
uint32_t HeaderNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t value = 0;
    return QZ_SUCCEEDED(pHeader->GetPropertyULONG32(pszName, value)) ? value : 0xFFFFFFFF;
}

using SourceHeadersTest = SourceTest;

// A repeated stream number fails the delivery, yet what came before it stays usable: the first two
// records and the totals made from them are intact.
TEST_F(SourceHeadersTest, StreamRecordsAreMadePerHeaderAndADuplicateNumberReachesThePlayer)
{
    SourceScript script;
    script.fileHeader = {{"StreamCount", 2}, {"Duration", 30000}};
    script.streamHeaders = {
        StreamHeader(1, "audio/x-test", {{"Preroll", 2500}, {"AvgBitRate", 64000}, {"Duration", 40000}}),
        StreamHeader(2, "video/x-test", {{"AvgBitRate", 300000}}),
        StreamHeader(1, "audio/x-other"),
    };
    ScriptedTestSource* source = MakeSource(script);
    // The failure comes from the third header, whose number 1 is already taken.
    EXPECT_EQ(source->DeliverHeaders(), QZR_FAIL);

    EXPECT_EQ(source->GetStreamTable()->GetCount(), 2);
    EXPECT_EQ(host->Count("ReportError 0x80070057"), 1);
    EXPECT_EQ(source->m_lastError, QZR_INVALID_PARAMETER);
    // The first record of number 1 stays.
    STREAM_INFO* first = source->LookupStreamInfo(1);
    ASSERT_NE(first, nullptr);
    IQZBuffer* mime = nullptr;
    ASSERT_EQ(first->header->GetPropertyCString("MimeType", mime), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(mime->GetBuffer()), "audio/x-test");
    mime->Release();

    // A header without "Preroll" counts as 1000 ms; the largest preroll, rates and durations add up.
    EXPECT_EQ(source->m_ulMaxPreroll, 2500u);
    // 64000 + 300000; the refused third header adds nothing.
    EXPECT_EQ(source->m_ulTotalAvgBitRate, 364000u);
    // Durations are not summed: the longest one counts, here stream 1's 40000 over the file
    // header's 30000.
    EXPECT_EQ(source->m_ulDuration, 40000u);
    EXPECT_EQ(source->LookupStreamInfo(2)->bufferingState.preroll, 1000u);
    EXPECT_EQ(source->LookupStreamInfo(1)->streamNumber, 1);
    // The count given by the file header, although three stream headers were delivered.
    EXPECT_EQ(source->m_ulStreamCount, 2u);
}

// The header callbacks return QZR_OK even when something is wrong. The error travels through the
// host's ReportError and m_lastError instead, so a caller cannot rely on the return value.
TEST_F(SourceHeadersTest, MissingHeaderAndFailingStatusAreReported)
{
    ScriptedTestSource* source = MakeSource({});
    // A good status with a null header is an error as well.
    EXPECT_EQ(source->OnStreamHeader(QZR_OK, nullptr), QZR_OK);
    EXPECT_EQ(source->OnFileHeader(QZR_INVALID_FILE, nullptr), QZR_OK);
    EXPECT_EQ(source->OnStreamDone(QZR_OK, 1), QZR_OK);
    // One report for the missing header and one for the failing status; the finished stream adds
    // none. The later of the two errors is the one kept.
    EXPECT_EQ(host->Count("ReportError"), 2);
    EXPECT_EQ(source->m_lastError, QZR_INVALID_FILE);
}

// Not being seekable is a notice and no error: it goes out through Report, m_lastError stays
// QZR_OK and initialisation completes.
TEST_F(SourceHeadersTest, NonSeekableIsReportedAndTheSourceStaysPlayable)
{
    SourceScript script;
    script.fileHeader = {{"NonSeekable", 1}};
    // Stream number 0 is a valid number like any other.
    script.streamHeaders = {StreamHeader(0, "audio/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    EXPECT_EQ(source->DeliverHeaders(), QZR_OK);
    EXPECT_TRUE(Logged(host->log, "Report 6 0x80040FCC 0 content not seekable"));
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_NON_SEEKABLE);
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_FILE_HEADER_DONE);
    EXPECT_TRUE(source->IsInitialized());
    EXPECT_EQ(source->m_lastError, QZR_OK);
}

// The meta information is merged from two places, and for a name that is in both the URL's option
// counts.
TEST_F(SourceHeadersTest, UrlOptionsWinOverTheFileHeaderInTheMetaInformation)
{
    SourceScript script;
    script.fileHeader = {{"Title", 0, "Header title", true},
                         {"Author", 0, "Header author", true},
                         {"Keywords", 0, "one,two"}};
    ScriptedTestSource* source = MakeSource(script);
    // The URL must be set before the headers are delivered, as the merge happens then. Its title
    // is stored decoded, with %20 as a blank.
    source->SetURL(new CQZURL("http://example.test/clip.qjm?Title=Url%20title", platform));
    source->DeliverHeaders();
    EXPECT_TRUE(Logged(host->log, "UpdateMetaInfo Title=Url title Author=Header author Keywords=one,two"))
        << ::testing::PrintToString(host->log);
}

// The stream's property sets the source's own flag in either case, but the host is told just when
// the presentation has no duration yet.
TEST_F(SourceHeadersTest, SubordinateLifetimeIsMarkedWhileThePresentationHasNoDuration)
{
    struct Case {
        uint32_t presentationDuration;
        int marks;
    };
    for (const Case& c : {Case{0, 1}, Case{5000, 0}}) {
        // The host is shared by both rows, so its log is emptied to count the marks of this row
        // alone.
        host->log.clear();
        host->presentationDuration = c.presentationDuration;
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"HasSubordinateLifetime", 1}})};
        ScriptedTestSource* source = MakeSource(script);
        source->DeliverHeaders();
        EXPECT_EQ(host->Count("SetSubordinateLifetimeStream"), c.marks);
        // The flag does not depend on the presentation's duration, so it is checked for both rows.
        EXPECT_NE(source->m_ulSourceFlags2 & 0x2, 0u);
    }
}

// The argument is a position in the table and not a stream number: position 1 is the second
// header, which has number 5.
TEST_F(SourceHeadersTest, StreamHeaderInfoFollowsTableOrder)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(3, "audio/x-test"), StreamHeader(5, "video/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    IQZValues* header = nullptr;
    ASSERT_EQ(source->GetStreamHeaderInfo(1, header), QZR_OK);
    EXPECT_EQ(HeaderNumber(header, "StreamNumber"), 5u);
    header->Release();
    // Position 2 is one past the end. The call also sets the pointer to null, so the released
    // header from before is not left in it.
    EXPECT_EQ(source->GetStreamHeaderInfo(2, header), QZR_INVALID_PARAMETER);
    EXPECT_EQ(header, nullptr);
}

using SourceEventTimeTest = SourceTest;

// A packet's time becomes player time by taking off the start and adding the delay. The live
// offset is then taken off, and the buffering time is subtracted in forward play or added in
// reverse.
TEST_F(SourceEventTimeTest, PacketTimesBecomeEventTimes)
{
    struct Case {
        const char* what;
        uint32_t packetTime;
        int32_t velocity;
        bool live;
        uint32_t liveOffset;
        uint32_t expected;
    };
    // With start 2000, delay 1000 and buffering 3000, a packet at 5000 gives 5000 - 2000 + 1000 =
    // 4000, then 1000 forward or 7000 in reverse. A live packet at 9000 gives 8000, less the
    // offset 1000 and the buffering 3000, so 4000. An offset of 9000 against 4000 stops at 0, and
    // reverse play then adds its 3000.
    const Case cases[] = {
        {"after the start", 5000, 100, false, 0, 1000},
        {"reverse play adds the buffering", 5000, -100, false, 0, 7000},
        {"before the start", 1500, 100, false, 0, 0},
        {"live offset subtracted", 9000, 100, true, 1000, 4000},
        // Without the guard the offset would wrap t to about 49 days.
        {"live offset above t", 5000, -100, true, 9000, 3000},
        {"live offset above t, forward", 5000, 100, true, 9000, 0},
    };
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    STREAM_INFO* record = source->LookupStreamInfo(1);
    ASSERT_NE(record, nullptr);
    // Set directly in the record to have a known buffering time, whatever the headers would lead
    // to.
    record->bufferingState.minBufferingMs = 3000;
    source->SetPlayTimes(2000, 0, 1000, 0);
    // One source serves all rows, so the live bit has to be cleared as well as set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.live)
            source->SetSourceStateBits(QZSource::STATE_LIVE);
        else
            source->ClearSourceStateBits(QZSource::STATE_LIVE);
        source->m_ulLiveOffset = c.liveOffset;
        EXPECT_EQ(source->CalcEventTime(record, c.packetTime, true, c.velocity), c.expected);
    }
    // The live offset applies only when asked.
    source->SetSourceStateBits(QZSource::STATE_LIVE);
    source->m_ulLiveOffset = 1000;
    // The source is live with an offset of 1000, but the third argument leaves it out: 9000 - 2000
    // + 1000 - 3000 = 5000.
    EXPECT_EQ(source->CalcEventTime(record, 9000, false, 100), 5000u);
}

using SourceClipTimeTest = SourceTest;

// The end time is a position in the clip, the clip duration is the end less the start, and the
// duration adds the delay to that.
TEST_F(SourceClipTimeTest, ClipTimesGiveDurationAndEndTime)
{
    struct Case {
        const char* what;
        // A 0 in end or durationLimit means that none is given.
        uint32_t start, end, delay, durationLimit;
        bool live, liveEndFixed;
        // The limit that the entry sets for repeating; 0 means none.
        uint32_t maxDuration;
        uint32_t expectedDuration, expectedEnd, expectedClipDuration;
    };
    // The stream lasts 40000. With start 2000, delay 1000 and limit 10000 the end is 12000, the
    // clip 10000 and the duration 11000. Of a repeat maximum of 15000 and a limit of 8000 the
    // smaller counts. A live source without a fixed end has no duration at all, and in the live
    // row with a limit of 6000 the start of 5000 plays no part.
    const Case cases[] = {
        {"plain clip", 0, 0, 0, 0, false, false, 0, 40000, 40000, 40000},
        {"clip start", 5000, 0, 0, 0, false, false, 0, 35000, 40000, 35000},
        {"end time given", 0, 20000, 0, 0, false, false, 0, 20000, 20000, 20000},
        {"delay", 0, 0, 3000, 0, false, false, 0, 43000, 40000, 40000},
        {"duration limit", 2000, 0, 1000, 10000, false, false, 0, 11000, 12000, 10000},
        {"repeat maximum", 0, 0, 0, 0, false, false, 15000, 15000, 15000, 15000},
        {"repeat maximum above the limit", 0, 0, 0, 8000, false, false, 15000, 8000, 8000, 8000},
        {"live without a fixed end", 5000, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"live with a duration limit fixes the end", 5000, 0, 0, 6000, true, false, 0, 6000, 6000, 6000},
        {"live with a fixed end", 0, 7000, 0, 0, true, true, 0, 7000, 7000, 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 40000}})};
        ScriptedTestSource* source = MakeSource(script);
        entry.m_ulMaxDuration = c.maxDuration;
        // Play times, the repeat maximum and the live bits must all be set before DeliverHeaders,
        // which applies them.
        source->SetPlayTimes(c.start, c.end, c.delay, c.durationLimit);
        if (c.live)
            source->SetSourceStateBits(QZSource::STATE_LIVE);
        if (c.liveEndFixed)
            source->SetSourceStateBits(QZSource::STATE_LIVE_END_FIXED);
        source->DeliverHeaders();
        EXPECT_EQ(source->m_ulDuration, c.expectedDuration);
        EXPECT_EQ(source->m_ulEndTime, c.expectedEnd);
        EXPECT_EQ(source->m_ulClipDuration, c.expectedClipDuration);
        EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_CLIP_TIMES_APPLIED);
        // The entry is shared by the sources of all rows, so the maximum must not reach the next
        // one.
        entry.m_ulMaxDuration = 0;
    }
}

// The clip times are written back into every stream's header, so a reader of the header sees the
// clip and not the whole stream.
TEST_F(SourceClipTimeTest, StreamHeadersGetTheClipTimes)
{
    SourceScript script;
    // Just the first stream has an end time of its own; the second shows what is taken over from
    // it.
    script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 40000}, {"EndTime", 30000}}),
                            StreamHeader(2, "video/x-test", {{"Duration", 40000}})};
    ScriptedTestSource* source = MakeSource(script);
    source->SetPlayTimes(4000, 0, 2000, 0);
    source->DeliverHeaders();
    // The stream's "EndTime" ends the clip: 30000 - 4000 + 2000.
    EXPECT_EQ(source->m_ulEndTime, 30000u);
    EXPECT_EQ(source->m_ulDuration, 28000u);
    IQZValues* audio = source->LookupStreamInfo(1)->header;
    IQZValues* video = source->LookupStreamInfo(2)->header;
    EXPECT_EQ(HeaderNumber(audio, "TrackStartTime"), 4000u);
    EXPECT_EQ(HeaderNumber(audio, "TrackEndTime"), 30000u);
    // The video header has no "EndTime", but the clip's end applies to it too.
    EXPECT_EQ(HeaderNumber(video, "TrackEndTime"), 30000u);
    // The stream's own 40000 is replaced by the clip's duration, delay included.
    EXPECT_EQ(HeaderNumber(video, "Duration"), 28000u);
    EXPECT_EQ(HeaderNumber(video, "Delay"), 2000u);
    EXPECT_EQ(source->LookupStreamInfo(2)->durationEnd, 28000u);
    // The flag tells a stream that brought its own end time from one that was merely given the
    // clip's.
    EXPECT_TRUE(source->LookupStreamInfo(1)->flags & STREAM_INFO::kEndTimeSet);
    EXPECT_FALSE(source->LookupStreamInfo(2)->flags & STREAM_INFO::kEndTimeSet);
}

// A seek during header delivery is needed when play does not begin at the stream's own beginning
// and the source has not been resumed yet.
TEST_F(SourceClipTimeTest, ASourceNotYetResumedSeeksToItsStart)
{
    struct Case {
        const char* what;
        uint32_t start;
        bool catchUp;
        bool resumed;
        bool seeks;
    };
    // Either a clip start or catch-up is enough to cause the seek. Once the source has been
    // resumed, even a start of 2000 causes none.
    const Case cases[] = {
        {"clip start", 2000, false, false, true},
        {"catch-up", 0, true, false, true},
        {"no start", 0, false, false, false},
        {"already resumed", 2000, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 10000}})};
        ScriptedTestSource* source = MakeSource(script);
        entry.m_bCatchUp = c.catchUp;
        // A new source begins as not resumed, so the bit is cleared to stand for one that is
        // already running.
        if (c.resumed)
            source->ClearSourceStateBits(QZSource::STATE_NOT_RESUMED);
        source->SetPlayTimes(c.start, 0, 0, 0);
        source->DeliverHeaders();
        // The seek goes to time 0 even for a clip start of 2000: the start is not part of the
        // seek's argument.
        EXPECT_EQ(Logged(source->log, "DoSeek 0"), c.seeks);
        entry.m_bCatchUp = false;
    }
}

// UpdatePlayTimes compares the new values with those in force, and leaves times, state and
// position alone when nothing differs.
TEST_F(SourceClipTimeTest, UnchangedPlayTimesDoNothing)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 10000}})};
    ScriptedTestSource* source = MakeSource(script);
    source->SetPlayTimes(1000, 8000, 500, 0);
    source->DeliverHeaders();
    // The delivery has already caused a seek of its own, which must not be mistaken for one from
    // the update.
    source->log.clear();
    // The delivery has set this bit. Clearing it by hand makes it a marker: it returns only if the
    // times are worked out again.
    source->ClearSourceStateBits(QZSource::STATE_CLIP_TIMES_APPLIED);

    IQZValues* same = Values({{"Start", 1000}, {"End", 8000}, {"Delay", 500}});
    EXPECT_EQ(source->UpdatePlayTimes(same), QZR_OK);
    same->Release();
    EXPECT_FALSE(source->GetSourceState() & QZSource::STATE_CLIP_TIMES_APPLIED);
    EXPECT_TRUE(source->log.empty());

    // Just the end differs, 6000 in place of 8000, and that is enough to apply the times again and
    // seek.
    IQZValues* changed = Values({{"Start", 1000}, {"End", 6000}, {"Delay", 500}});
    EXPECT_EQ(source->UpdatePlayTimes(changed), QZR_OK);
    changed->Release();
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_CLIP_TIMES_APPLIED);
    EXPECT_EQ(source->m_ulEndTime, 6000u);
    EXPECT_TRUE(Logged(source->log, "DoSeek 0"));
}

// A long delay makes the source pause right after its headers and wait, so that it does not load
// data long before it is due.
TEST_F(SourceClipTimeTest, ASourceHeldBackByItsDelayResumesAtItsTime)
{
    SourceScript script;
    // The preroll matters here, as it moves the resume time forward: the source needs that much
    // time to fill its buffers.
    script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Preroll", 5000}, {"Duration", 10000}})};
    ScriptedTestSource* source = MakeSource(script);
    source->SetPlayTimes(0, 0, 60000, 0);
    host->currentPlayTime = 0;
    source->DeliverHeaders();
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_HELD_BY_DELAY);
    EXPECT_TRUE(Logged(source->log, "AdjustClipBandwidthStats 0"));
    EXPECT_TRUE(Logged(source->log, "DoPause"));

    // The first try always succeeds once; the hold stays until 60000 - 5000 - 2000.
    EXPECT_TRUE(source->TryResume());
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_HELD_BY_DELAY);
    // One millisecond short of 53000, to pin down the limit exactly; the next step stands right on
    // it.
    host->currentPlayTime = 52999;
    EXPECT_FALSE(source->TryResume());
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_HELD_BY_DELAY);
    host->currentPlayTime = 53000;
    EXPECT_TRUE(source->TryResume());
    EXPECT_FALSE(source->GetSourceState() & QZSource::STATE_HELD_BY_DELAY);
    // The real resume registers the source, and both the source's state and the entry's record
    // that.
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_RESUME_REGISTERED);
    EXPECT_TRUE(entry.m_ulState & SourceInfo::STATE_REGISTERED);
}

// The player's refusal keeps the source waiting, except while it prefetches, when it may go on
// without being registered.
TEST_F(SourceClipTimeTest, TryResumeRefusedByThePlayerHoldsUnlessPrefetching)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 10000}})};
    ScriptedTestSource* source = MakeSource(script);
    source->SetPlayTimes(0, 0, 60000, 0);
    source->DeliverHeaders();
    host->canBeStarted = false;
    // Late enough for the delay: a header without "Preroll" counts as 1000, so the hold would end
    // at 60000 - 1000 - 2000 = 57000. The refusal therefore comes from canBeStarted.
    host->currentPlayTime = 59000;
    EXPECT_FALSE(source->TryResume());
    source->EnterPrefetch(1, 2);
    source->canBeResumed = false;
    // Prefetching lets the call succeed although both the player and the source's own canBeResumed
    // say no.
    EXPECT_TRUE(source->TryResume());
    // The success above is one for prefetching alone; the entry has not been registered for play.
    EXPECT_FALSE(entry.m_ulState & SourceInfo::STATE_REGISTERED);
}

// A new duration normally replaces the source's times and is noted in the entry as an override.
// With a repeat list the source's own times stay and the entry takes the new end.
TEST_F(SourceClipTimeTest, UpdateDurationShortensTheClipUnlessARepeatListCoversIt)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test", {{"Duration", 40000}})};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    EXPECT_EQ(source->UpdateDuration(25000), QZR_OK);
    EXPECT_EQ(source->m_ulDuration, 25000u);
    EXPECT_EQ(source->m_ulEndTime, 25000u);
    EXPECT_EQ(entry.m_ulDurationOverride, 25000u);

    // From here on the entry has a repeat list, so the same call takes the other way.
    entry.m_pRepeatList = new CQZSimpleList;
    EXPECT_EQ(source->UpdateDuration(30000), QZR_OK);
    // Still the value from the first update; the 30000 went to the entry's end time.
    EXPECT_EQ(source->m_ulDuration, 25000u);
    EXPECT_EQ(entry.m_ulEndTime, 30000u);
}

using SourceLifecycleTest = SourceTest;

// Init collects what the source needs from the player and the platform, and the getters show that
// each service was found.
TEST_F(SourceLifecycleTest, InitTakesThePlayersServicesAndPreferences)
{
    // The preference must be there before the source is made, since its value is read during
    // initialisation.
    platform->Preferences()->SetText("MinAudioZinteraPushdown", "250");
    ScriptedTestSource* source = MakeSource({}, 7);
    EXPECT_NE(source->GetPreferences(), nullptr);
    EXPECT_NE(source->GetScheduler(), nullptr);
    EXPECT_NE(source->GetRegistry(), nullptr);
    EXPECT_NE(source->GetBufferManager(), nullptr);
    EXPECT_EQ(source->m_ulRegistryId, 7u);
    EXPECT_EQ(source->m_ulMinAudioZinteraPushdown, 250u);
    // No preference is set for video, so this is the default.
    EXPECT_EQ(source->m_ulMinVideoZinteraPushdown, 90u);
    IUnknown* context = nullptr;
    EXPECT_EQ(source->GetContext(context), QZR_OK);
    EXPECT_EQ(context, static_cast<IUnknown*>(platform));
    // GetContext and GetPlayer add a reference for the caller, which has to be released.
    context->Release();
    IQZPlayer* player = nullptr;
    EXPECT_EQ(source->GetPlayer(player), QZR_OK);
    EXPECT_EQ(player, static_cast<IQZPlayer*>(host));
    player->Release();

    // Made by hand, as it is to be initialised without a player. It therefore needs its own AddRef
    // and Release.
    auto* unplayed = new ScriptedTestSource({});
    unplayed->AddRef();
    EXPECT_EQ(unplayed->Init(nullptr, 0), QZR_INVALID_PARAMETER);
    unplayed->Release();
}

// Group, track and component id are read from the entry at the time of the call, so changes to the
// entry show at once.
TEST_F(SourceLifecycleTest, EntryQueriesAndFlags)
{
    ScriptedTestSource* source = MakeSource({});
    entry.m_unGroupIndex = 3;
    entry.m_unTrackIndex = 4;
    uint16_t index = 0;
    uint32_t id = 0;
    EXPECT_EQ(source->GetGroupIndex(index), QZR_OK);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(source->GetTrackIndex(index), QZR_OK);
    EXPECT_EQ(index, 4);
    // An id of 0 in the entry means that none was given, and the call fails instead of returning
    // it.
    EXPECT_EQ(source->GetPersistentComponentID(id), QZR_FAIL);
    entry.m_ulPersistentComponentId = 12;
    EXPECT_EQ(source->GetPersistentComponentID(id), QZR_OK);
    EXPECT_EQ(id, 12u);

    source->SetFlags(0x3);
    EXPECT_TRUE(source->IsPalomirAllowed());
    EXPECT_TRUE(source->IsSaveAllowed());
    // Without the 0x2 bit Palomir is no longer allowed.
    source->SetFlags(0x1);
    EXPECT_FALSE(source->IsPalomirAllowed());
    EXPECT_EQ(source->GetFlags(), 0x1);

    source->EnterPrefetch(2, 5000);
    EXPECT_TRUE(source->GetSourceState() & QZSource::STATE_PREFETCHING);
    EXPECT_EQ(source->LeavePrefetch(), QZR_OK);
    EXPECT_FALSE(source->GetSourceState() & QZSource::STATE_PREFETCHING);
    // Leaving the prefetch state tells the host, naming the track by the entry's group 3 and track
    // 4.
    EXPECT_EQ(host->Count("PrefetchTrackDone 3 4 0"), 1);

    // Without an entry there is nothing to read, so the queries fail and do not return old values.
    source->SetSourceInfo(nullptr);
    EXPECT_EQ(source->GetGroupIndex(index), QZR_FAIL);
    EXPECT_EQ(source->GetTrackIndex(index), QZR_FAIL);
}

// The host hears about streams that have a record and about no others.
TEST_F(SourceLifecycleTest, GranularityOnlyForStreamsInTheTable)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(2, "video/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    EXPECT_EQ(source->SetGranularity(2, 100), QZR_OK);
    // An unknown stream number is passed over quietly: the call returns QZR_OK, and the host's
    // count of one shows that nothing was forwarded.
    EXPECT_EQ(source->SetGranularity(9, 100), QZR_OK);
    EXPECT_EQ(host->Count("SetGranularity"), 1);
    EXPECT_EQ(host->Count("SetGranularity 2 100"), 1);
}

// SetVelocity takes effect in the source and in the records that exist at that time, so the
// headers are delivered first.
TEST_F(SourceLifecycleTest, VelocityReachesTheStreamRecords)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    EXPECT_EQ(source->SetVelocity(-200, true, true), QZR_OK);
    EXPECT_EQ(source->GetVelocity(), -200);
    EXPECT_TRUE(source->GetKeyFrameMode());
    EXPECT_EQ(source->LookupStreamInfo(1)->GetVelocity(), -200);
    // The key frame mode was switched on together with the velocity but can be switched off alone.
    EXPECT_EQ(source->SetKeyFrameMode(false), QZR_OK);
    EXPECT_FALSE(source->GetKeyFrameMode());
    IQZPlaybackVelocityCaps* caps = nullptr;
    EXPECT_EQ(source->QueryVelocityCaps(caps), QZR_FAIL);
    EXPECT_EQ(source->InitVelocityControl(nullptr), QZR_OK);
    EXPECT_EQ(source->CloseVelocityControl(), QZR_OK);
}

// DoCleanup empties the source but leaves it initialised, while Stop also gives up the entry, the
// buffer manager and the registry key.
TEST_F(SourceLifecycleTest, CleanupAndStopRelease)
{
    IQZRegistry* registry = platform->Registry();
    const uint32_t id = registry->AddComp("SourceKey");
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test"), StreamHeader(2, "video/x-test")};
    ScriptedTestSource* source = MakeSource(script, id);
    source->DeliverHeaders();
    // Streams are made from the delivered headers, so that the cleanup has both streams and
    // records to take away.
    source->MakeStreams();
    // One bit that the cleanup must clear and one that it must leave alone.
    source->SetSourceStateBits(QZSource::STATE_PAUSED | QZSource::STATE_LIVE);
    // The cleanup is expected to set these two again, so they are cleared first; otherwise the
    // checks below would pass without it.
    source->ClearSourceStateBits(QZSource::STATE_INITIAL_BUFFERING | QZSource::STATE_NOT_RESUMED);

    EXPECT_EQ(source->DoCleanup(0), QZR_OK);
    EXPECT_EQ(source->GetStreamCount(), 0);
    EXPECT_TRUE(source->GetStreamTable()->IsEmpty());
    EXPECT_EQ(source->m_unStreamHeaderCount, 0);
    EXPECT_EQ(source->m_ulDuration, 0u);
    EXPECT_EQ(source->GetFileHeader(), nullptr);
    const uint32_t state = source->GetSourceState();
    // Both bits are back as in a new source, so the next start buffers from the beginning and
    // counts as not resumed.
    EXPECT_TRUE(state & QZSource::STATE_INITIAL_BUFFERING);
    EXPECT_TRUE(state & QZSource::STATE_NOT_RESUMED);
    EXPECT_FALSE(state & QZSource::STATE_PAUSED);
    EXPECT_FALSE(state & QZSource::STATE_FILE_HEADER_DONE);
    // Bits outside the cleared set stay.
    EXPECT_TRUE(state & QZSource::STATE_LIVE);
    EXPECT_TRUE(state & QZSource::STATE_INITIALIZED);

    EXPECT_EQ(source->Stop(), QZR_OK);
    EXPECT_EQ(source->GetBufferManager(), nullptr);
    EXPECT_EQ(source->GetSourceInfo(), nullptr);
    // The source forgets its registry id and the key itself is deleted, so GetId finds nothing
    // under that name.
    EXPECT_EQ(source->m_ulRegistryId, 0u);
    EXPECT_EQ(registry->GetId("SourceKey"), 0u);
    // Stop notes the time at which it ran; 0 would mean that it had not been noted.
    EXPECT_NE(source->m_ulStopTick, 0u);
}

} // namespace
} // namespace engine_test
