// Repeats of a track on its source entries (requests appended to the primary's repeat list,
// the durations told to the advise sink, the hand-over between the two entries, seeks into
// another repetition) and the entry's alternate URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_entry_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/fake_persistent_renderer.h"

namespace {

using engine_test::AudioVideoScript;
using engine_test::RecordingRendererAdviseSink;
using engine_test::ScriptedProperty;
using engine_test::SourceEntryTest;

// Builds entries with scripted sources and sets their fields directly, so the repeat logic runs
// without a real player or stream. Most tests append requests to a primary entry, some add a twin
// by hand, and then they check cursors, offsets and the sink's log.
class RepeatsTest : public SourceEntryTest {
protected:
    void SetUp() override
    {
        SourceEntryTest::SetUp();
        sink = new RecordingRendererAdviseSink;
        // The fixture's own reference, given back at the end of TearDown so the log stays readable
        // throughout a test.
        sink->AddRef();
    }
    void TearDown() override
    {
        // Request values are released before the base fixture is torn down, the sink only after
        // it.
        for (IQZValues* values : made)
            values->Release();
        SourceEntryTest::TearDown();
        sink->Release();
    }
    // An entry of track 0 whose source plays a clip of the length from the delay, telling
    // the test's advise sink.
    SourceInfo* Track(uint32_t ulClipMs, uint32_t ulDelay = 0)
    {
        SourceInfo* entry = MakeEntry(AudioVideoScript());
        entry->m_pSource->m_ulDelay = ulDelay;
        entry->m_pSource->m_ulClipDuration = ulClipMs;
        // The source's total duration includes the delay, whereas the clip duration does not.
        entry->m_pSource->m_ulDuration = ulDelay + ulClipMs;
        entry->m_pRendererAdviseSink = sink;
        // The pointer is assigned directly, so the entry's reference has to be counted by hand.
        sink->AddRef();
        return entry;
    }
    IQZValues* Request(std::vector<ScriptedProperty> properties)
    {
        IQZValues* values = engine_test::MakeScriptedValues(platform, properties);
        // Kept until TearDown, so tests can pass the result straight into a call without releasing
        // it.
        made.push_back(values);
        return values;
    }
    // The delays of the repeat list's elements.
    static std::vector<uint32_t> Delays(SourceInfo* pEntry)
    {
        std::vector<uint32_t> delays;
        // No list gives an empty vector, the same as a list without elements.
        if (CQZSimpleList* list = pEntry->GetRepeatList()) {
            for (auto it = list->Begin(); it != list->End(); ++it)
                delays.push_back(static_cast<SourceInfo::RepeatElement*>(*it)->delay);
        }
        return delays;
    }
    // The twin of the primary entry, as the player makes it: at the primary's next element.
    SourceInfo* Twin(SourceInfo* pPrimary)
    {
        SourceInfo* twin = MakeEntry(AudioVideoScript());
        // Only the bounded bit is carried over; standby and seek bits belong to each entry alone.
        twin->m_unRepeatBits = static_cast<uint8_t>(pPrimary->m_unRepeatBits & SourceInfo::REPEAT_BOUNDED);
        twin->m_ulRepeatPeriod = pPrimary->m_ulRepeatPeriod;
        twin->m_ulMaxDuration = pPrimary->m_ulMaxDuration;
        // Needs a primary with at least one request appended, because before that it has no cursor
        // to step from.
        twin->m_repeatCursor = pPrimary->m_repeatCursor->next;
        twin->m_pSource->m_ulClipDuration = pPrimary->m_pSource->m_ulClipDuration;
        // The link is made in both directions, as DoAdjustSeek goes from the chosen entry back to
        // its peer.
        twin->m_pPeer = pPrimary;
        pPrimary->m_pPeer = twin;
        return twin;
    }
    static uint32_t CursorDelay(SourceInfo* pEntry)
    {
        return static_cast<SourceInfo::RepeatElement*>(pEntry->m_repeatCursor->item)->delay;
    }

    RecordingRendererAdviseSink* sink = nullptr;
    std::vector<IQZValues*> made;
};

TEST_F(RepeatsTest, ARequestAfterTheLastRepetitionIsAppendedAndItsDurationTold)
{
    SourceInfo* entry = Track(4000, 1000);
    // A missing id and a missing delay are each refused before the list or the sink is touched.
    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"Delay", 6000}})), QZR_UNEXPECTED);
    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"id", 0, "r"}})), QZR_UNEXPECTED);
    // Not after the track's own delay: nothing appended.
    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 1000}})), QZR_OK);
    EXPECT_FALSE(entry->HasRepeatList());
    EXPECT_TRUE(sink->log.empty());

    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 6000}})), QZR_OK);
    // One request yields two elements, since the track's own play at 1000 is put in front.
    EXPECT_EQ(Delays(entry), (std::vector<uint32_t>{1000, 6000}));
    // Equal to the last delay: nothing appended.
    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 6000}})), QZR_OK);
    EXPECT_EQ(Delays(entry), (std::vector<uint32_t>{1000, 6000}));
    // A single line, although four requests carried an id: the one without a delay failed, and the
    // two that were not later returned before the sink was told.
    EXPECT_EQ(sink->log, (std::vector<std::string>{"RepeatedTrackDurationSet r 4000"}));
    // The last delay 6000 plus the clip's 4000, with no offset.
    EXPECT_EQ(entry->GetActiveDuration(), 10000u);
    EXPECT_EQ(CursorDelay(entry), 1000u);
}

TEST_F(RepeatsTest, AMaximumDurationOf0AppendsNothingButIsStillTold)
{
    // The explicit zeros are what is tested: a request lacking both values would be appended with
    // the clip's length.
    SourceInfo* entry = Track(4000);
    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 5000}, {"maxduration", 0}})), QZR_OK);
    EXPECT_FALSE(entry->HasRepeatList());
    EXPECT_EQ(entry->AppendRepeatRequest(0, Request({{"id", 0, "q"}, {"Delay", 5000}, {"Duration", 0}})), QZR_OK);
    EXPECT_FALSE(entry->HasRepeatList());
    EXPECT_EQ(sink->log, (std::vector<std::string>{"RepeatedTrackDurationSet r 0", "RepeatedTrackDurationSet q 0"}));
}

TEST_F(RepeatsTest, BoundedRepeatsTellTheirDurationAndEndAtTheirMaximum)
{
    SourceInfo* indefinite = Track(4000);
    indefinite->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 5000}, {"repeatTag", 3}}));
    // Tag 3 without a maximum tells the largest 32-bit number together with the indefinite flag.
    EXPECT_EQ(sink->log.back(), "RepeatedTrackDurationSet r 4294967295 indefinite");
    EXPECT_TRUE(indefinite->m_unRepeatBits & SourceInfo::REPEAT_BOUNDED);
    // The gap from the track's own delay 0 to 5000.
    EXPECT_EQ(indefinite->m_ulRepeatPeriod, 5000u);

    SourceInfo* bounded = Track(4000);
    bounded->AppendRepeatRequest(0, Request({{"id", 0, "s"}, {"Delay", 5000}, {"repeatTag", 2}, {"maxduration", 3000}}));
    // The sink hears the requested 3000, while the entry stores 7000 because the first play of
    // 4000 is added.
    EXPECT_EQ(sink->log.back(), "RepeatedTrackDurationSet s 3000");
    EXPECT_EQ(bounded->m_ulMaxDuration, 7000u);
    EXPECT_EQ(bounded->GetActiveDuration(), 7000u);
    auto* second = static_cast<SourceInfo::RepeatElement*>(bounded->GetRepeatList()->GetTail());
    // The clip's 4000 is cut down to the maximum of 3000.
    EXPECT_EQ(second->duration, 3000u);
    EXPECT_FALSE(bounded->AreRepeatsOver());
    // Stretching the clip moves the source's end to 7000, exactly the maximum after the first
    // delay of 0; reaching it is enough to be over.
    bounded->m_pSource->m_ulClipDuration = 7000;
    EXPECT_TRUE(bounded->AreRepeatsOver());
}

// Plays through delays 0, 2000 and 4000 with the entries taking turns. Calling HandOverRepeat on
// the entry that has just taken over stands in for its time sync, so the standby bit is set by
// hand before each call.
TEST_F(RepeatsTest, ThreeRepetitionsAreHandedOverBetweenTheTwoEntries)
{
    SourceInfo* primary = Track(1000);
    primary->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 2000}}));
    primary->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 4000}}));
    SourceInfo* twin = Twin(primary);
    // The primary plays the first repetition, its twin waits prepared for the second.
    EXPECT_FALSE(primary->AreRepeatsOver());

    // The twin took over: the primary stands by and is prepared for the third.
    primary->m_unRepeatBits |= SourceInfo::REPEAT_PEER_STANDING_BY;
    twin->HandOverRepeat();
    // The twin's cursor stands at 2000, so the primary is moved on two elements, from 0 to 4000.
    EXPECT_EQ(CursorDelay(primary), 4000u);
    EXPECT_EQ(primary->m_pSource->m_ulDelay, 4000u);
    EXPECT_NE(std::find(SourceOf(primary)->log.begin(), SourceOf(primary)->log.end(), "ReSetup"),
              SourceOf(primary)->log.end());
    EXPECT_FALSE(primary->m_unRepeatBits & SourceInfo::REPEAT_PEER_STANDING_BY);
    EXPECT_FALSE(twin->AreRepeatsOver());

    // The primary took over again for the last repetition: no more preparation.
    twin->m_unRepeatBits |= SourceInfo::REPEAT_PEER_STANDING_BY;
    primary->HandOverRepeat();
    // The cursor is on the tail and the repeat is unbounded, so nothing follows and the twin was
    // only reset.
    EXPECT_TRUE(primary->AreRepeatsOver());
    EXPECT_FALSE(primary->KeepSourceActive());
    // Each hand-over reports the start of its track, including the last one, which had nothing to
    // prepare.
    EXPECT_EQ(host->Count("GroupTrackStarted 0 0 1"), 2);
}

// With a clip of 1000 the last repetition ends at 3000, and each cycle of 4000 moves that to 7000,
// 11000 and 15000. The third is the first to reach 14500, hence an offset of 12000. The first
// repetition then ends at 13000, too early, so the second is taken.
TEST_F(RepeatsTest, ABoundedRepeatSoughtSeveralCyclesAheadMovesItsOffsetOneCycleAtATime)
{
    SourceInfo* primary = Track(1000);
    primary->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 2000}, {"repeatTag", 2}}));
    SourceInfo* twin = Twin(primary);
    // One cycle: the period 2000 and the 2000 between the first and the last delay.
    SourceInfo* chosen = primary->DoAdjustSeek(14500);
    EXPECT_EQ(chosen, twin);
    EXPECT_EQ(twin->m_ulRepeatOffset, 12000u);
    EXPECT_EQ(primary->m_ulRepeatOffset, 12000u);
    EXPECT_EQ(CursorDelay(twin), 2000u);
    // The element's delay 2000 plus the offset 12000; the sought time lies 500 into that clip.
    EXPECT_EQ(twin->m_pSource->m_ulDelay, 14000u);
    EXPECT_TRUE(twin->m_unRepeatBits & SourceInfo::REPEAT_BEGIN_AFTER_SEEK);
    EXPECT_EQ(twin->m_ulSeekTarget, 14500u);
    EXPECT_TRUE(twin->m_ulState & SourceInfo::STATE_WAITING_FOR_RESUME);
    EXPECT_TRUE(primary->m_unRepeatBits & SourceInfo::REPEAT_PEER_STANDING_BY);
    // Three cycles were crossed, but the player is told only once.
    EXPECT_EQ(host->Count("AdjustPresentationTime"), 1);
}

// Period and both delays are 0, so adding cycles would never bring 50000 nearer. The test
// finishing at all shows that the loops are skipped for such a cycle.
TEST_F(RepeatsTest, ABoundedRepeatWithACycleOf0LeavesItsOffsetAlone)
{
    SourceInfo* primary = Track(1000);
    primary->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 2000}, {"repeatTag", 2}}));
    // A repeat list whose cycle comes to nothing.
    primary->m_ulRepeatPeriod = 0;
    static_cast<SourceInfo::RepeatElement*>(primary->GetRepeatList()->GetTail())->delay = 0;
    SourceInfo* twin = Twin(primary);
    twin->m_ulRepeatPeriod = 0;
    SourceInfo* chosen = primary->DoAdjustSeek(50000);
    // The repeat is bounded, so a time past its end still moves to the twin; an unbounded one
    // would keep its entry.
    EXPECT_EQ(chosen, twin);
    EXPECT_EQ(twin->m_ulRepeatOffset, 0u);
    EXPECT_EQ(host->Count("AdjustPresentationTime"), 0);
}

TEST_F(RepeatsTest, ASeekInsideTheRepetitionPlayingKeepsItsEntry)
{
    SourceInfo* primary = Track(1000);
    primary->AppendRepeatRequest(0, Request({{"id", 0, "r"}, {"Delay", 2000}}));
    // Without a peer DoAdjustSeek returns at once, and the test would pass without reaching the
    // range check.
    Twin(primary);
    // 500 lies between the clip's start at 0 and its end at 1000.
    EXPECT_EQ(primary->DoAdjustSeek(500), primary);
    EXPECT_FALSE(primary->m_unRepeatBits & SourceInfo::REPEAT_BEGIN_AFTER_SEEK);
}

TEST_F(RepeatsTest, AlternateURLsComeBackInTheOrderAdded)
{
    SourceInfo* entry = Track(1000);
    IQZBuffer* url = nullptr;
    uint32_t ulType = 0;
    // An empty list fails instead of returning a null URL.
    EXPECT_EQ(entry->GetAltURL(url, ulType), QZR_FAIL);
    EXPECT_EQ(entry->AddToAltURLList(nullptr, 0), QZR_FAIL);
    for (const char* pszURL : {"rtsp://a.example/x", "http://b.example/x", "rtsp://c.example/x"}) {
        IQZBuffer* buffer = nullptr;
        CreateStringBufferCCF(buffer, pszURL, platform);
        entry->AddToAltURLList(buffer, pszURL[0] == 'h' ? 1 : 0);
        // The test drops its own reference straight away, so the URLs read back below depend on
        // the one the entry keeps.
        buffer->Release();
    }
    std::vector<std::string> urls;
    // Each successful call takes a URL off the list and hands the caller a reference to release;
    // the loop ends when the list is empty.
    while (QZ_SUCCEEDED(entry->GetAltURL(url, ulType))) {
        urls.push_back(reinterpret_cast<const char*>(url->GetBuffer()) + std::string(" ") + std::to_string(ulType));
        url->Release();
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"rtsp://a.example/x 0", "http://b.example/x 1", "rtsp://c.example/x 0"}));
    EXPECT_FALSE(entry->HasAltURL());
}

} // namespace
