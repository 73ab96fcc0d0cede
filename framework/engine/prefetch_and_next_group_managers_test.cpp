// The two managers of sources opened ahead: the prefetch manager (its lookup by URL, start
// and delay, dense renumbering, idle passes that end after a change) and the next-group
// manager (set-up and resumption of held-back sources, pausing once pre-buffered, the held
// error, stopping and continuing the prefetch, the start check, clean-up).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/engine/next_group_manager.h"
#include "framework/engine/prefetch_manager.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_entry_test_fixture.h"
#include "tests/support/engine/fake_persistent_renderer.h"

namespace {

using engine_test::AudioVideoScript;
using engine_test::RecordingRendererAdviseSink;
using engine_test::ScriptedTestSource;
using engine_test::SourceEntryTest;

// A next-group manager that leaves the fixture's entries to the fixture.
class NextGroup : public NextGroupManager {
public:
    using NextGroupManager::NextGroupManager;
    // Runs before the base destructor, while the entries still exist; the fixture goes on owning
    // them.
    ~NextGroup() { RemoveAllSources(); }
};

// Builds entries around scripted sources whose log records each call made on them, so the tests
// can count what a manager did to a source. Entries stay with the fixture unless a test disowns
// them.
class AheadManagersTest : public SourceEntryTest {
protected:
    // An entry whose initialised source plays the URL from the start with the delay, not
    // yet prefetched.
    SourceInfo* SourceEntry(const char* pszURL, uint32_t ulDelay = 0, uint32_t ulStart = 0)
    {
        SourceInfo* entry = MakeEntry(AudioVideoScript());
        ScriptedTestSource* source = SourceOf(entry);
        // A heap copy with one byte more than the length for the terminating zero, so the caller's
        // string need not outlive this call.
        source->m_pszURLText = new char[std::strlen(pszURL) + 1];
        std::strcpy(source->m_pszURLText, pszURL);
        source->m_ulDelay = ulDelay;
        source->m_ulStartTime = ulStart;
        // The prefetch manager's idle pass skips a source that reports its prefetch done, so this
        // must be off for the pass to work on the entry.
        source->prefetchDone = false;
        return entry;
    }
    // Tracks are collected here and released in TearDown, so a test can pass the result straight
    // into a call without keeping it.
    IQZValues* Track(std::vector<engine_test::ScriptedProperty> properties)
    {
        IQZValues* track = engine_test::MakeScriptedValues(platform, properties);
        made.push_back(track);
        return track;
    }
    void TearDown() override
    {
        for (IQZValues* values : made)
            values->Release();
        SourceEntryTest::TearDown();
    }
    // How often the source was told the call so far.
    int Calls(SourceInfo* pEntry, const std::string& call)
    {
        const auto& log = SourceOf(pEntry)->log;
        return static_cast<int>(std::count(log.begin(), log.end(), call));
    }

    std::vector<IQZValues*> made;
};

TEST_F(AheadManagersTest, APrefetchEntryPlaysATrackOfItsURLStartAndAtMost100MsLaterDelay)
{
    // The entry's start is 0 in every row, and what varies is its delay and the track. With a
    // track delay of 1000 the limit is 1100: 1100 still matches and 1101 does not. There is no
    // limit the other way, so an entry delay of 0 matches a track delay of 5000. The URL is
    // compared without regard to case, while the start must be equal.
    struct Row {
        uint32_t ulEntryDelay;
        std::vector<engine_test::ScriptedProperty> track;
        bool bMatches;
    };
    const Row rows[] = {
        {1100, {{"url", 0, "rtsp://host/a.qzm"}, {"Delay", 1000}}, true},
        {1101, {{"url", 0, "rtsp://host/a.qzm"}, {"Delay", 1000}}, false},
        {0, {{"url", 0, "rtsp://host/a.qzm"}, {"Delay", 5000}}, true},
        {0, {{"url", 0, "RTSP://HOST/a.qzm"}}, true},
        {0, {{"url", 0, "rtsp://host/a.qzm"}, {"Start", 200}}, false},
        {0, {{"src", 0, "rtsp://host/a.qzm"}}, true},
        // "src" is read only when there is no "url" at all.
        {0, {{"url", 0, ""}, {"src", 0, "rtsp://host/a.qzm"}}, false},
        {0, {{"Delay", 0}}, false},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(i++);
        PrefetchManager manager(host->AsEntryHost());
        SourceInfo* entry = SourceEntry("rtsp://host/a.qzm", row.ulEntryDelay);
        manager.AddSource(entry);
        // A non-null start value shows that a failed lookup really sets the result to null instead
        // of leaving it alone.
        SourceInfo* found = reinterpret_cast<SourceInfo*>(1);
        EXPECT_EQ(manager.Lookup(Track(row.track), found), row.bMatches);
        EXPECT_EQ(found, row.bMatches ? entry : nullptr);
    }
}

TEST_F(AheadManagersTest, RemovingAPrefetchEntryRenumbersTheLaterOnes)
{
    PrefetchManager manager(host->AsEntryHost());
    SourceInfo* entries[3];
    for (uint16_t i = 0; i < 3; ++i) {
        entries[i] = SourceEntry("file:///a.qzm");
        // Numbered by hand, because AddSource does not set the index; only a removal renumbers.
        entries[i]->m_unTrackIndex = i;
        manager.AddSource(entries[i]);
    }
    // A null entry is accepted but not stored, so the count stays at 3.
    manager.AddSource(nullptr);
    EXPECT_EQ(manager.GetNumSources(), 3);
    manager.RemoveSource(entries[1]);
    SourceInfo* at = nullptr;
    ASSERT_EQ(manager.GetSource(0, at), QZR_OK);
    EXPECT_EQ(at, entries[0]);
    ASSERT_EQ(manager.GetSource(1, at), QZR_OK);
    EXPECT_EQ(at, entries[2]);
    // The entry moved from place 2 to place 1, and its own index followed.
    EXPECT_EQ(entries[2]->m_unTrackIndex, 1);
    // Two entries are left, so index 2 is out of range, and the pointer left from the call before
    // is cleared.
    EXPECT_EQ(manager.GetSource(2, at), QZR_UNEXPECTED);
    EXPECT_EQ(at, nullptr);
    // The removed entry is neither stopped nor deleted.
    EXPECT_EQ(Calls(entries[1], "Stop"), 0);
    EXPECT_TRUE(manager.Lookup(entries[0]->m_pSource, at));
    EXPECT_FALSE(manager.Lookup(entries[1]->m_pSource, at));
}

TEST_F(AheadManagersTest, APrefetchPassEndsRightAfterAnEntryWhileTheTableChanged)
{
    PrefetchManager manager(host->AsEntryHost());
    SourceInfo* first = SourceEntry("file:///a.qzm");
    SourceInfo* second = SourceEntry("file:///b.qzm");
    SourceInfo* done = SourceEntry("file:///c.qzm");
    SourceOf(done)->prefetchDone = true;
    // The finished entry goes first on purpose: it is skipped before the changed flag is looked
    // at, so it does not use up the shortened pass.
    manager.AddSource(done);
    manager.AddSource(first);
    manager.AddSource(second);
    // Adding marked the table changed: the first pass stops after the first entry it works on.
    EXPECT_EQ(manager.ProcessIdle(), QZR_OK);
    EXPECT_EQ(Calls(first, "DoResume"), 1);
    EXPECT_EQ(Calls(second, "DoResume"), 0);
    EXPECT_TRUE(first->m_ulState & SourceInfo::STATE_STREAMS_SET_UP);
    EXPECT_FALSE(first->m_ulState & SourceInfo::STATE_HELD_BACK);
    // The flag was cleared by the first pass, so this one runs through: the first source, no
    // longer held back, gets an ordinary idle call, and then the second is resumed.
    EXPECT_EQ(manager.ProcessIdle(), QZR_OK);
    EXPECT_EQ(Calls(second, "DoResume"), 1);
    EXPECT_EQ(Calls(first, "_ProcessIdle 0") + Calls(first, "_ProcessIdle 1"), 1);
    // One call for each of the two entries resumed.
    EXPECT_EQ(host->Count("RegisterSourcesDone"), 2);
    // At interrupt time a held-back source only does its own work.
    SourceInfo* late = SourceEntry("file:///d.qzm");
    manager.AddSource(late);
    host->atInterrupt = true;
    // Two passes are needed to reach the new entry. Adding it set the changed flag again, so the
    // first pass ends after the entry at index 1, and the second goes on to the end.
    manager.ProcessIdle();
    manager.ProcessIdle();
    EXPECT_EQ(Calls(late, "DoResume"), 0);
    EXPECT_TRUE(late->m_ulState & SourceInfo::STATE_HELD_BACK);
}

TEST_F(AheadManagersTest, PrefetchCleanupRemovesAndDeletesEveryEntry)
{
    PrefetchManager manager(host->AsEntryHost());
    // Cleanup deletes the entry, so the fixture must give it up first or it would be deleted
    // twice.
    SourceInfo* entry = Disown(SourceEntry("file:///a.qzm"));
    ScriptedTestSource* source = SourceOf(entry);
    // Keeps the source alive past the deletion of its entry, so that its count can still be read.
    source->AddRef();
    manager.AddSource(entry);
    manager.Cleanup();
    EXPECT_EQ(manager.GetNumSources(), 0);
    // The entry let go of its source: only the fixture's reference and the test's are left.
    EXPECT_EQ(source->Release(), 1u);
}

TEST_F(AheadManagersTest, ANextGroupSourceIsPausedOncePreBufferedWhileALiveOneKeepsRunning)
{
    NextGroup manager(host->AsEntryHost());
    SourceInfo* stored = SourceEntry("file:///a.qzm");
    SourceInfo* live = SourceEntry("rtsp://host/live");
    SourceOf(live)->SetSourceStateBits(QZSource::STATE_LIVE);
    manager.AddSource(stored);
    manager.AddSource(live);
    // One pass resumes both entries; here adding sources does not cut the pass short as it does in
    // the prefetch manager.
    EXPECT_EQ(manager.ProcessIdle(), QZR_OK);
    for (SourceInfo* entry : {stored, live}) {
        EXPECT_EQ(Calls(entry, "DoResume"), 1);
        EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_HELD_BACK);
    }
    for (SourceInfo* entry : {stored, live})
        SourceOf(entry)->SetSourceStateBits(QZSource::STATE_PREBUFFERING_DONE);
    // Taken after the resuming pass, so only the idle calls of the two passes below are compared.
    const int runsBefore = Calls(live, "_ProcessIdle 0") + Calls(live, "_ProcessIdle 1");
    manager.ProcessIdle();
    manager.ProcessIdle();
    // One pause for each of the two passes: the stored source is paused again every time, while
    // the live one gets an idle call per pass instead.
    EXPECT_EQ(Calls(stored, "DoPause"), 2);
    EXPECT_EQ(Calls(live, "DoPause"), 0);
    EXPECT_EQ(Calls(live, "_ProcessIdle 0") + Calls(live, "_ProcessIdle 1"), runsBefore + 2);
}

TEST_F(AheadManagersTest, TheNextGroupsTrackDurationIsToldOnceToTheComponentsAdviseSink)
{
    NextGroup manager(host->AsEntryHost());
    SourceInfo* entry = SourceEntry("file:///a.qzm", 400);
    entry->m_unGroupIndex = 1;
    entry->m_unTrackIndex = 2;
    // Keeps the entry held back, which shows that the duration is told without waiting for the
    // source to be resumed.
    SourceOf(entry)->canBeResumed = false;
    manager.AddSource(entry);
    // Without a sink nothing is told, and a sink taken later still hears it.
    manager.ProcessIdle();
    EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_DURATION_ADVISED);
    auto* sink = new RecordingRendererAdviseSink;
    sink->AddRef();
    entry->m_pRendererAdviseSink = sink;
    // The entry's pointer gets a reference of its own beside the test's, which is released at the
    // end.
    sink->AddRef();
    manager.ProcessIdle();
    manager.ProcessIdle();
    ASSERT_EQ(sink->log.size(), 1u);
    // The values are group 1, track 2, the source's duration and its delay of 400. The second pass
    // adds no line because the entry is marked as advised.
    EXPECT_EQ(sink->log[0], "TrackDurationSet 1 2 " + std::to_string(entry->m_pSource->m_ulDuration) + " 400");
    EXPECT_EQ(entry->m_ulAdvisedDuration, entry->m_pSource->m_ulDuration);
    EXPECT_TRUE(entry->m_ulState & SourceInfo::STATE_HELD_BACK);
    sink->Release();
}

TEST_F(AheadManagersTest, TheFirstNextGroupErrorIsHeldAReportedOneReplacesItAndRemovalClearsTheCode)
{
    NextGroup manager(host->AsEntryHost());
    SourceInfo* entry = SourceEntry("file:///a.qzm");
    SourceInfo* stranger = SourceEntry("file:///b.qzm");
    manager.AddSource(entry);
    manager.SetLastError(QZR_FAIL, nullptr, "first");
    manager.SetLastError(QZR_OUTOFMEMORY, nullptr, "second");
    // The second error is dropped, code and text alike, because one is already held.
    EXPECT_EQ(manager.GetHeldError(), QZR_FAIL);
    EXPECT_EQ(manager.GetHeldErrorText(), "first");
    // The stranger's source belongs to no entry of this manager, so the report is refused and the
    // held error stays.
    EXPECT_FALSE(manager.ReportError(stranger->m_pSource, QZR_NOT_AUTHORIZED, "other"));
    EXPECT_EQ(manager.GetHeldError(), QZR_FAIL);
    EXPECT_TRUE(manager.ReportError(entry->m_pSource, QZR_SERVER_TIMEOUT, "late"));
    EXPECT_EQ(manager.GetHeldError(), QZR_SERVER_TIMEOUT);
    EXPECT_EQ(manager.GetHeldErrorSource(), entry->m_pSource);
    manager.RemoveSource(entry);
    EXPECT_EQ(manager.GetHeldError(), QZR_OK);
    // Removing the entry resets only the code; the text of the last error stays readable.
    EXPECT_EQ(manager.GetHeldErrorText(), "late");
    EXPECT_EQ(manager.GetNumSources(), 0);
}

TEST_F(AheadManagersTest, StoppingThePrefetchTwicePausesOnceAndContinuingResumesAgain)
{
    NextGroup manager(host->AsEntryHost());
    SourceInfo* entry = SourceEntry("file:///a.qzm");
    manager.AddSource(entry);
    manager.ProcessIdle();
    ASSERT_EQ(Calls(entry, "DoResume"), 1);
    manager.StopPreFetch();
    manager.StopPreFetch();
    EXPECT_EQ(Calls(entry, "DoPause"), 1);
    // Held back again, which is what lets a later pass resume the source a second time.
    EXPECT_TRUE(entry->m_ulState & SourceInfo::STATE_HELD_BACK);
    // Stopped: the pass does nothing.
    manager.ProcessIdle();
    EXPECT_EQ(Calls(entry, "DoResume"), 1);
    manager.ContinuePreFetch();
    manager.ProcessIdle();
    EXPECT_EQ(Calls(entry, "DoResume"), 2);
    // One call for each of the two resumptions.
    EXPECT_EQ(host->Count("RegisterSourcesDone"), 2);
}

TEST_F(AheadManagersTest, ANextGroupSourceStartsOnceTheSourcesBeforeItHaveEnded)
{
    NextGroup manager(host->AsEntryHost());
    SourceInfo* first = SourceEntry("file:///a.qzm");
    // The first source lasts 4000 ms and the later one has a delay of 5000 ms, but the start
    // depends on the first being done, not on these numbers alone.
    first->m_pSource->m_ulDuration = 4000;
    SourceInfo* later = SourceEntry("file:///b.qzm", 5000);
    SourceInfo* atOnce = SourceEntry("file:///c.qzm");
    manager.AddSource(first);
    manager.AddSource(later);
    // With a delay of 0 and no place in the manager, this one may start although the first source
    // has not ended.
    EXPECT_TRUE(manager.CanBeStarted(atOnce->m_pSource, atOnce));
    // Without an entry the check lets the source start; the same source with its entry is refused
    // on the next line.
    EXPECT_TRUE(manager.CanBeStarted(later->m_pSource, nullptr));
    EXPECT_FALSE(manager.CanBeStarted(later->m_pSource, later));
    SourceOf(first)->sourceDone = true;
    EXPECT_TRUE(manager.CanBeStarted(later->m_pSource, later));
}

TEST_F(AheadManagersTest, NextGroupCleanupDeletesTheEntriesAndForgetsTheGroupAndItsError)
{
    NextGroup manager(host->AsEntryHost());
    auto* group = new engine_test::FakeRenderer("group");
    group->AddRef();
    // Only held and compared.
    auto* pGroup = reinterpret_cast<IQZGroup*>(group->AsUnknown());
    ASSERT_EQ(manager.SetCurrentGroup(1, pGroup), QZR_OK);
    EXPECT_TRUE(manager.HoldsGroup(1, pGroup));
    EXPECT_FALSE(manager.HoldsGroup(2, pGroup));
    SourceInfo* entry = Disown(SourceEntry("file:///a.qzm"));
    ScriptedTestSource* source = SourceOf(entry);
    source->AddRef();
    manager.AddSource(entry);
    manager.SetLastError(QZR_FAIL, source, "held");
    manager.StopPreFetch();
    manager.Cleanup();
    EXPECT_EQ(manager.GetNumSources(), 0);
    EXPECT_EQ(manager.GetHeldError(), QZR_OK);
    EXPECT_EQ(manager.GetHeldErrorText(), "");
    EXPECT_FALSE(manager.IsPrefetchStopped());
    // Both outputs are checked after the failure: the non-null start value proves that the group
    // pointer is cleared.
    uint16_t unIndex = 0;
    IQZGroup* held = reinterpret_cast<IQZGroup*>(1);
    EXPECT_EQ(manager.GetCurrentGroup(unIndex, held), QZR_NO_DATA);
    EXPECT_EQ(held, nullptr);
    // The entry let go of its source: only the fixture's reference and the test's are left.
    EXPECT_EQ(source->Release(), 1u);
    group->Release();
}

} // namespace
