// The player's groups and tracks: removal of tracks with renumbering, single-track control
// and the track sinks, repeats, sound levels, group and component properties, the source of
// a track, and prefetch tracks with and without the player's own prefetch.
#include "framework/engine/advanced_group.h"

#include <gtest/gtest.h>

#include "framework/engine/advanced_group_test_fixture.h"

using namespace engine_test;

namespace {

using Log = std::vector<std::string>;

class AdvancedGroupTracksTest : public AdvancedGroupTest {};

TEST_F(AdvancedGroupTracksTest, RemovingATrackRenumbersTheLaterOnesAndTellsThePlayer)
{
    QZAdvancedGroup* group = MakeGroup(3);
    IQZTrack* removed = nullptr;
    // The extra reference keeps the track object alive after its removal, so that its detached
    // state can be tested below.
    group->GetIQZTrack(1, removed);
    ClearLogs();

    EXPECT_EQ(group->RemoveTrack(1), QZR_OK);
    // The player sees the removal first and then the renumbering: the former track 2 is addressed
    // by its old index and receives TrackIndex 1.
    EXPECT_EQ(host->log, (Log{"RemoveTrack 0 1 Id=2", "UpdateTrack 0 2 TrackIndex=1"}));
    EXPECT_EQ(sinkLog, (Log{"a.TrackRemoved 0 1"}));
    EXPECT_EQ(group->GetTrackCount(), 2);
    IQZValues* track = nullptr;
    ASSERT_EQ(group->GetTrack(1, track), QZR_OK);
    // The ids count from 1, so the track that was at index 2 is recognised by Id 3.
    EXPECT_EQ(IdOf(track), 3u);
    EXPECT_EQ(TrackAt(group, 1)->GetTrackIndex(), 1);
    track->Release();
    // The removed track has left its group.
    EXPECT_EQ(removed->Begin(), QZR_UNEXPECTED);
    removed->Release();
    // Two tracks are left, so index 2 is now past the end.
    EXPECT_EQ(group->RemoveTrack(2), QZR_UNEXPECTED);

    // A group outside the manager tells the player but no group sink.
    QZAdvancedGroup* outside = MakeGroup(2, nullptr, false);
    ClearLogs();
    EXPECT_EQ(outside->RemoveTrack(1), QZR_OK);
    // Track 1 was the last of the two, so there is nothing to renumber and no UpdateTrack follows.
    EXPECT_EQ(host->log, (Log{"RemoveTrack 0 1 Id=2"}));
    EXPECT_TRUE(sinkLog.empty());
    outside->Release();
    group->Release();
}

TEST_F(AdvancedGroupTracksTest, TrackControlGoesToThePlayerThenToEveryTrackSink)
{
    // A group in front gives the tested one index 1, so a group index wrongly left at 0 would show
    // in the logs.
    AddGroups(1);
    QZAdvancedGroup* group = MakeGroup(2);
    auto* first = MakeReferenced(new RecordingTrackSink);
    auto* second = MakeReferenced(new RecordingTrackSink);
    EXPECT_EQ(group->AddTrackSink(nullptr), QZR_UNEXPECTED);
    group->AddTrackSink(first);
    group->AddTrackSink(second);
    QZAdvancedTrack* track = TrackAt(group, 1);

    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which is what allows them to convert to this
        // plain function pointer.
        QZRESULT (*control)(QZAdvancedTrack*);
        const char* hostCall;
        const char* sinkCall;
    };
    const Case cases[] = {
        {"Begin", [](QZAdvancedTrack* t) { return t->Begin(); }, "BeginTrack 1 1", "OnTrackBegin 1 1"},
        {"Pause", [](QZAdvancedTrack* t) { return t->Pause(); }, "PauseTrack 1 1", "OnTrackPause 1 1"},
        {"Seek", [](QZAdvancedTrack* t) { return t->Seek(4500); }, "SeekTrack 1 1 4500", "OnTrackSeek 1 1 4500"},
        {"Stop", [](QZAdvancedTrack* t) { return t->Stop(); }, "StopTrack 1 1", "OnTrackStop 1 1"},
    };
    // The second round has the player refuse every call. The sinks must hear the same as in the
    // first round, while the track returns the refusal.
    for (QZRESULT answer : {QZR_OK, QZR_UNEXPECTED}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ClearLogs();
            first->log.clear();
            second->log.clear();
            // Cuts the expected call at its first space to get the key for the host's answers:
            // "SeekTrack 1 1 4500" gives "SeekTrack".
            const std::string name(c.hostCall, std::string(c.hostCall).find(' '));
            host->answers[name] = answer;
            EXPECT_EQ(c.control(track), answer);
            EXPECT_EQ(host->log, Log{c.hostCall});
            EXPECT_EQ(first->Log(), Log{c.sinkCall});
            EXPECT_EQ(second->Log(), Log{c.sinkCall});
        }
    }
    EXPECT_EQ(group->RemoveTrackSink(first), QZR_OK);
    // The sink was stored once, so the second removal finds nothing.
    EXPECT_EQ(group->RemoveTrackSink(first), QZR_UNEXPECTED);
    first->log.clear();
    // Sinks are told whatever the host answers, so an empty log can only come from the removal.
    track->Stop();
    EXPECT_TRUE(first->Log().empty());
    group->Release();
    // Zero proves that RemoveTrackSink gave back the group's reference; the one released here was
    // the test's own.
    EXPECT_EQ(first->Release(), 0u);
    // The group's close released its sinks.
    manager->RemoveAllGroup();
    // The second sink was never removed by hand, so reaching zero depends on Close having released
    // the list.
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(AdvancedGroupTracksTest, RepeatsAddedBeforeInsertionReachThePlayerWhenTheGroupBecomesCurrent)
{
    AddGroups(1);
    // The group stays outside the manager at first, so requests made now have no place to go and
    // must be kept by the track.
    QZAdvancedGroup* group = MakeGroup(2, nullptr, false);
    QZAdvancedTrack* track = TrackAt(group, 1);
    for (uint32_t id : {11u, 12u}) {
        IQZValues* request = NewValues(id);
        EXPECT_EQ(track->AddRepeat(request), QZR_OK);
        // The test lets go of the request at once. That it appears in the log later shows that the
        // track holds a reference of its own.
        request->Release();
    }
    EXPECT_EQ(track->AddRepeat(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(manager->AddGroup(group), QZR_OK);
    // Insertion alone sends nothing; the requests wait for CurrentGroupSet.
    EXPECT_TRUE(host->log.empty());

    EXPECT_EQ(manager->SetCurrentGroup(1), QZR_OK);
    // The requests arrive in the order in which they were added, with the index the group got on
    // insertion.
    EXPECT_EQ(host->log, (Log{"RepeatTrackAdded 1 1 Id=11", "RepeatTrackAdded 1 1 Id=12"}));
    host->log.clear();

    // Once in the manager a request goes at once, and all of them again with the next switch.
    IQZValues* request = NewValues(13);
    track->AddRepeat(request);
    request->Release();
    EXPECT_EQ(host->log, (Log{"RepeatTrackAdded 1 1 Id=13"}));
    host->log.clear();
    manager->SetCurrentGroup(0);
    // Group 0 has no repeat requests, and leaving group 1 sends nothing either.
    EXPECT_TRUE(host->log.empty());
    manager->SetCurrentGroup(1);
    // The list is not used up by being sent: the two early requests and the one sent directly all
    // go out again.
    EXPECT_EQ(host->log,
              (Log{"RepeatTrackAdded 1 1 Id=11", "RepeatTrackAdded 1 1 Id=12", "RepeatTrackAdded 1 1 Id=13"}));
    group->Release();
}

TEST_F(AdvancedGroupTracksTest, OnlyAChangedSoundLevelReachesThePlayer)
{
    QZAdvancedGroup* group = MakeGroup(1);
    QZAdvancedTrack* track = TrackAt(group, 0);
    ClearLogs();
    EXPECT_EQ(track->GetSoundLevel(), 100);
    // 100 is the level a new track starts with, so setting it is no change and the player is not
    // called.
    EXPECT_EQ(track->SetSoundLevel(100), QZR_OK);
    EXPECT_TRUE(host->log.empty());
    host->answers["SetSoundLevel"] = QZR_FAIL;
    EXPECT_EQ(track->SetSoundLevel(40), QZR_FAIL);
    // The same level again succeeds without a call, because the track kept 40 although the player
    // had refused it. The log below therefore has one entry, not two.
    EXPECT_EQ(track->SetSoundLevel(40), QZR_OK);
    EXPECT_EQ(host->log, (Log{"SetSoundLevel 0 0 40 now"}));
    EXPECT_EQ(track->GetSoundLevel(), 40);
    group->Release();
}

TEST_F(AdvancedGroupTracksTest, GroupPropertiesAreSetOnceAndTheCurrentGroupsDurationIsThePresentationsLength)
{
    AddGroups(1);
    IQZValues* properties = NewValues(1);
    properties->SetPropertyULONG32("duration", 5000);
    ClearLogs();
    QZAdvancedGroup* current = GroupAt(0);
    // The refused null must not count as the one allowed setting, or the next call would fail.
    EXPECT_EQ(current->SetGroupProperties(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(current->SetGroupProperties(properties), QZR_OK);
    EXPECT_EQ(host->log, (Log{"SetPresentationTime 5000"}));
    IQZValues* other = NewValues(2);
    // The second set is refused, and the query below has to return the first object, with a
    // reference for the caller.
    EXPECT_EQ(current->SetGroupProperties(other), QZR_UNEXPECTED);
    IQZValues* answered = current->GetGroupProperties();
    EXPECT_EQ(answered, properties);
    answered->Release();

    // A group that is not current keeps its duration to itself.
    QZAdvancedGroup* later = MakeGroup(1);
    host->log.clear();
    IQZValues* laterProperties = NewValues(3);
    laterProperties->SetPropertyULONG32("duration", 7000);
    EXPECT_EQ(later->SetGroupProperties(laterProperties), QZR_OK);
    // Group 1 is not the current one, so its 7000 must not replace the 5000 already sent.
    EXPECT_TRUE(host->log.empty());
    later->Release();
    laterProperties->Release();
    other->Release();
    properties->Release();
}

TEST_F(AdvancedGroupTracksTest, TracksAndComponentPropertiesOfTheGroup)
{
    QZAdvancedGroup* group = MakeGroup(1);
    // A deliberately wrong, non-null start value that is never dereferenced. It makes sure that
    // the null found afterwards was written by GetIQZTrack.
    IQZTrack* track = reinterpret_cast<IQZTrack*>(group);
    EXPECT_EQ(group->GetIQZTrack(3, track), QZR_OK);
    EXPECT_EQ(track, nullptr);

    IQZValues* firstSet = NewValues(1);
    IQZValues* secondSet = NewValues(2);
    EXPECT_EQ(group->SetPersistentComponentProperties(4, nullptr), QZR_FAIL);
    EXPECT_EQ(group->SetPersistentComponentProperties(4, firstSet), QZR_OK);
    // Accepted but without effect: the first set for component 4 stays, as the query below shows.
    EXPECT_EQ(group->SetPersistentComponentProperties(4, secondSet), QZR_OK);
    IQZValues* answered = nullptr;
    ASSERT_EQ(group->GetPersistentComponentProperties(4, answered), QZR_OK);
    EXPECT_EQ(answered, firstSet);
    answered->Release();
    EXPECT_EQ(group->GetPersistentComponentProperties(5, answered), QZR_FAIL);
    // The pointer still held the earlier answer, so a miss has to clear it actively.
    EXPECT_EQ(answered, nullptr);

    // AddTrack2 keeps the second set, GetTrack2 hands out both.
    EXPECT_EQ(group->AddTrack2(firstSet, secondSet), QZR_OK);
    IQZValues* properties = nullptr;
    IQZValues* second = nullptr;
    // Index 1, because MakeGroup already put one track at index 0.
    ASSERT_EQ(group->GetTrack2(1, properties, second), QZR_OK);
    EXPECT_EQ(properties, firstSet);
    EXPECT_EQ(second, secondSet);
    properties->Release();
    second->Release();
    EXPECT_EQ(group->AddTrack2(nullptr, secondSet), QZR_UNEXPECTED);
    // The refused track must not have left an entry behind.
    EXPECT_EQ(group->GetTrackCount(), 2);
    group->Release();
    firstSet->Release();
    secondSet->Release();
}

// A stream source without streams. The test below only compares its address and counts its
// references, so the methods need no real content.
class FakeStreamSource final : public IQZStreamSource {
public:
    virtual ~FakeStreamSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZStreamSource), QZ_QI_UNKNOWN_ENTRY(IQZStreamSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint16_t GetStreamCount() override { return 0; }
    QZRESULT GetStream(uint16_t, IUnknown*& pStream) override
    {
        pStream = nullptr;
        return QZR_FAIL;
    }
};

TEST_F(AdvancedGroupTracksTest, GetSourceAsksThePlayerForTheTracksEntry)
{
    AddGroups(1);
    QZAdvancedGroup* group = MakeGroup(2);
    QZAdvancedTrack* track = TrackAt(group, 1);
    ClearLogs();
    // Starts non-null for the same reason as the track pointer in the test before: a failing
    // GetSource has to clear it.
    IQZStreamSource* source = reinterpret_cast<IQZStreamSource*>(group);
    EXPECT_EQ(track->GetSource(source), QZR_FAIL);
    EXPECT_EQ(source, nullptr);
    // The player is asked even though it has no entry to offer, with the track's own group and
    // track index.
    EXPECT_EQ(host->log, (Log{"GetSourceInfo 1 1"}));

    auto* streams = MakeReferenced(new FakeStreamSource);
    // Serves as a non-null source entry; the test itself reads nothing through it.
    host->sourceInfo = reinterpret_cast<SourceInfo*>(streams);
    host->streamSource = streams;
    ASSERT_EQ(track->GetSource(source), QZR_OK);
    EXPECT_EQ(source, streams);
    source->Release();
    group->Release();
    // Group and track still exist in the manager, so zero also shows that the track keeps no
    // reference to the source it handed out.
    EXPECT_EQ(streams->Release(), 0u);
}

// Prefetch: the player's own IQZPrefetch when it offers one (with the fallback for
// QZR_NOT_SUPPORTED), else the player's AddPrefetchTrack.
TEST_F(AdvancedGroupTracksTest, PrefetchTracksGoToThePlayersPrefetchOrToThePlayer)
{
    struct Case {
        const char* name;
        bool offerPrefetch;
        QZRESULT prefetchAnswer;
        QZRESULT expected;
        Log hostLog;
        uint16_t countAfter;
    };
    // The order matters: nothing in the loop withdraws the player's prefetch once it has been
    // offered, so the case without it has to come first.
    const Case cases[] = {
        {"without the player's prefetch", false, QZR_OK, QZR_OK, {"AddPrefetchTrack 1 0"}, 1},
        {"the player's prefetch takes it and the group registers",
         true,
         QZR_OK,
         QZR_OK,
         {"prefetch.AddPrefetchTrack GroupIndex=1 TrackIndex=0", "prefetch.AddPrefetchSink"},
         1},
        {"QZR_NOT_SUPPORTED falls back to the player",
         true,
         QZR_NOT_SUPPORTED,
         QZR_OK,
         {"prefetch.AddPrefetchTrack GroupIndex=1 TrackIndex=0", "AddPrefetchTrack 1 0"},
         1},
        {"another refusal is returned", true, QZR_FAIL, QZR_FAIL,
         {"prefetch.AddPrefetchTrack GroupIndex=1 TrackIndex=0"}, 0},
    };
    AddGroups(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round adds the group at index 1 and removes it again at the end, so the expected
        // logs can all name group 1.
        QZAdvancedGroup* group = MakeGroup(1);
        auto* prefetchSink = MakeReferenced(new RecordingPrefetchSink);
        group->AddPrefetchSink(prefetchSink);
        if (c.offerPrefetch)
            host->OfferPrefetch()->addResult = c.prefetchAnswer;
        ClearLogs();

        IQZValues* track = NewValues(5);
        EXPECT_EQ(group->AddPrefetchTrack(track), c.expected);
        EXPECT_EQ(host->log, c.hostLog);
        EXPECT_EQ(group->GetPrefetchTrackCount(), c.countAfter);
        // A refused track is neither counted nor announced to the sinks.
        EXPECT_EQ(prefetchSink->log, c.countAfter ? Log{"PrefetchTrackAdded 1 0"} : Log{});
        uint32_t value = 0;
        // Checked in the refused case too, because the indices are set before the player is asked.
        track->GetPropertyULONG32("GroupIndex", value);
        EXPECT_EQ(value, 1u);

        // Registered once; the group's removal and close unregister it.
        if (c.offerPrefetch && c.prefetchAnswer == QZR_OK) {
            host->log.clear();
            // The same property set is added a second time. It gets TrackIndex 1, and no second
            // AddPrefetchSink may appear in the log.
            group->AddPrefetchTrack(track);
            EXPECT_EQ(host->log, (Log{"prefetch.AddPrefetchTrack GroupIndex=1 TrackIndex=1"}));
            host->log.clear();
            manager->RemoveGroup(1);
            group->Release();
            // RemoveGroup unregisters the group, and the close on its last release finds the flag
            // cleared, so the call appears once and not twice.
            EXPECT_EQ(host->log, (Log{"prefetch.RemovePrefetchSink"}));
            EXPECT_TRUE(host->OfferPrefetch()->sinks.empty());
        } else {
            manager->RemoveGroup(1);
            group->Release();
        }
        track->Release();
        // The sink was not removed by hand; the group released it when it closed.
        EXPECT_EQ(prefetchSink->Release(), 0u);
    }
}

TEST_F(AdvancedGroupTracksTest, RemovingAPrefetchTrackRenumbersAndARefusalKeepsTheTableWhole)
{
    // No ordinary tracks are needed, as prefetch tracks have a table and a numbering of their own.
    QZAdvancedGroup* group = MakeGroup(0);
    auto* prefetchSink = MakeReferenced(new RecordingPrefetchSink);
    EXPECT_EQ(group->AddPrefetchSink(nullptr), QZR_FAIL);
    group->AddPrefetchSink(prefetchSink);
    EXPECT_EQ(group->AddPrefetchTrack(nullptr), QZR_UNEXPECTED);
    for (uint32_t id : {1u, 2u, 3u}) {
        IQZValues* track = NewValues(id);
        EXPECT_EQ(group->AddPrefetchTrack(track), QZR_OK);
        track->Release();
    }
    // Three entries are stored, so index 3 is the first one out of range.
    EXPECT_EQ(group->RemovePrefetchTrack(3), QZR_FAIL);
    ClearLogs();
    prefetchSink->log.clear();

    EXPECT_EQ(group->RemovePrefetchTrack(0), QZR_OK);
    // Both entries behind the removed one move down: old index 1 becomes 0, then old index 2
    // becomes 1.
    EXPECT_EQ(host->log, (Log{"RemovePrefetchTrack 0 0", "UpdatePrefetchTrack 0 1 TrackIndex=0",
                              "UpdatePrefetchTrack 0 2 TrackIndex=1"}));
    EXPECT_EQ(prefetchSink->log, (Log{"PrefetchTrackRemoved 0 0"}));
    EXPECT_EQ(group->GetPrefetchTrackCount(), 2);
    IQZValues* first = nullptr;
    ASSERT_EQ(group->GetPrefetchTrack(0, first), QZR_OK);
    // The former second entry has moved to the front.
    EXPECT_EQ(IdOf(first), 2u);
    first->Release();

    // The player refuses: nothing changes, and count and table still agree.
    host->answers["RemovePrefetchTrack"] = QZR_UNEXPECTED;
    ClearLogs();
    prefetchSink->log.clear();
    EXPECT_EQ(group->RemovePrefetchTrack(1), QZR_FAIL);
    // The player is asked once, and after its refusal no update is sent.
    EXPECT_EQ(host->log, (Log{"RemovePrefetchTrack 0 1"}));
    EXPECT_TRUE(prefetchSink->log.empty());
    EXPECT_EQ(group->GetPrefetchTrackCount(), 2);
    IQZValues* last = nullptr;
    ASSERT_EQ(group->GetPrefetchTrack(1, last), QZR_OK);
    // The entry that was to be removed is still in its place.
    EXPECT_EQ(IdOf(last), 3u);
    last->Release();
    EXPECT_EQ(group->GetPrefetchTrack(2, last), QZR_FAIL);
    EXPECT_EQ(last, nullptr);

    // PrefetchTrackDone passes on; sinks leave only once.
    EXPECT_EQ(group->PrefetchTrackDone(0, 1, QZR_FAIL), QZR_OK);
    // Group index, track index and status arrive unchanged; the status is logged as a hexadecimal
    // number, here that of QZR_FAIL.
    EXPECT_EQ(prefetchSink->log, (Log{"PrefetchTrackDone 0 1 0x80004005"}));
    EXPECT_EQ(group->RemovePrefetchSink(nullptr), QZR_FAIL);
    EXPECT_EQ(group->RemovePrefetchSink(prefetchSink), QZR_OK);
    EXPECT_EQ(group->RemovePrefetchSink(prefetchSink), QZR_FAIL);
    group->Release();
    // The removal gave back the group's reference, so the test's own is the last.
    EXPECT_EQ(prefetchSink->Release(), 0u);
}

} // namespace
