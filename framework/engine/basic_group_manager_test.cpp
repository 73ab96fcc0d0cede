// The basic group manager, groups and tracks: next-group choice, insertion and renumbering,
// announcement of tracks, the current group, "isRepeating", RemoveAllGroup, and what the
// basic classes refuse.
#include "framework/engine/basic_group_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/basic_group.h"
#include "framework/engine/basic_track.h"
#include "tests/support/engine/fake_group_host.h"
#include "tests/support/engine/fake_group_sinks.h"

using namespace engine_test;

namespace {

// Gives the tests a manager over a fake host with two recording sinks that write into one shared
// log, so the log shows both what was told and in which order. The helpers build groups of a given
// size and return them with a reference the test must release.
class BasicGroupManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = FakeGroupHost::Make();
        // The one fake host serves as both player and services.
        manager = MakeReferenced(new QZBasicGroupManager(host, host));
        first = MakeReferenced(new RecordingGroupSink(&log, "a"));
        second = MakeReferenced(new RecordingGroupSink(&log, "b"));
        // Registration order decides log order: "a" comes before "b" for the same event.
        manager->AddSink(first);
        manager->AddSink(second);
    }
    void TearDown() override
    {
        // Close must come first: it releases the table's groups, the sinks and the player, and
        // without it groups in the table would keep the manager alive. The zero counts below then
        // show that no test left a reference behind, since a leaked group would still hold the
        // manager.
        manager->Close();
        EXPECT_EQ(manager->Release(), 0u);
        EXPECT_EQ(first->Release(), 0u);
        EXPECT_EQ(second->Release(), 0u);
        EXPECT_EQ(host->Release(), 0u);
    }

    // A group with the given number of tracks, added to the manager unless told otherwise.
    IQZGroup* AddGroupWithTracks(int tracks, bool bAdd = true)
    {
        // CreateGroup hands over one reference, which passes on to the caller; AddGroup takes a
        // separate one for the table.
        IQZGroup* group = nullptr;
        EXPECT_EQ(manager->CreateGroup(group), QZR_OK);
        // Ids start at 1 while track indices start at 0, so the track at index 0 carries Id 1.
        for (int i = 0; i < tracks; ++i)
            AddTrack(group, static_cast<uint32_t>(i + 1));
        if (bAdd) {
            EXPECT_EQ(manager->AddGroup(group), QZR_OK);
        }
        return group;
    }
    static void AddTrack(IQZGroup* group, uint32_t ulId)
    {
        IQZValues* track = NewValues(ulId);
        EXPECT_EQ(group->AddTrack(track), QZR_OK);
        // Drops the creator's reference; from here on the track keeps its properties alive.
        track->Release();
    }
    void AddGroups(const std::vector<int>& tracksPerGroup)
    {
        for (int tracks : tracksPerGroup)
            AddGroupWithTracks(tracks)->Release();
    }
    uint16_t NextGroup()
    {
        // Starts at a value no test expects, so an answer that was never written would show.
        uint16_t next = 0xFFFF;
        EXPECT_EQ(manager->GetNextGroup(next), QZR_OK);
        return next;
    }

    FakeGroupHost* host = nullptr;
    QZBasicGroupManager* manager = nullptr;
    std::vector<std::string> log;
    RecordingGroupSink* first = nullptr;
    RecordingGroupSink* second = nullptr;
};

TEST_F(BasicGroupManagerTest, NextGroupSkipsGroupsWithoutTracks)
{
    // An entry of tracksPerGroup is the track count of the group at that index, with 0 for an
    // empty group. The current index is not applied when the list is empty, as SetCurrentGroup
    // refuses a missing group.
    struct Case {
        const char* name;
        std::vector<int> tracksPerGroup;
        uint16_t current;
        int setNext;  // -1: the default next group
        uint16_t expected;
    };
    const Case cases[] = {
        {"no groups: current plus one", {}, 0, -1, 1},
        {"no groups: the group set as next", {}, 0, 5, 5},
        {"empty groups after the current one are skipped", {1, 0, 0, 1}, 0, -1, 3},
        {"a trailing run of empty groups gives the count", {1, 1, 0, 0}, 1, -1, 4},
        {"an empty next group is skipped too", {1, 0, 1}, 0, 1, 2},
        {"a next group past the count stays", {1, 1}, 0, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts current, next and the default flag back, so a row does not inherit the choice of
        // the row before it. The host's log is cleared separately because it still holds that
        // row's NextGroupSet.
        manager->RemoveAllGroup();
        host->log.clear();
        AddGroups(c.tracksPerGroup);
        if (!c.tracksPerGroup.empty()) {
            EXPECT_EQ(manager->SetCurrentGroup(c.current), QZR_OK);
        }
        if (c.setNext >= 0) {
            EXPECT_EQ(manager->SetNextGroup(static_cast<uint16_t>(c.setNext)), QZR_OK);
            EXPECT_EQ(host->log, std::vector<std::string>{"NextGroupSet " + std::to_string(c.setNext)});
        }
        // For the row with tracks 1, 0, 1 and next group 1, the lookup starts at 1, finds it empty
        // and gives 2. With 7 set and two groups there is nothing to skip at 7, so it stays.
        EXPECT_EQ(NextGroup(), c.expected);
    }
    // DefaultNextGroup goes back to the group after the current one.
    manager->DefaultNextGroup();
    // The last row left current group 0, two groups with a track each and 7 as next; the default
    // ignores the 7 and gives 0 + 1.
    EXPECT_EQ(NextGroup(), 1);
}

TEST_F(BasicGroupManagerTest, InsertionBelowTheCountShiftsAndRenumbersTheLaterGroups)
{
    IQZGroup* groups[3];
    for (IQZGroup*& group : groups)
        group = AddGroupWithTracks(1);
    // Kept out of the table, so that InsertGroupAt is what places it.
    IQZGroup* inserted = AddGroupWithTracks(0, false);
    log.clear();

    EXPECT_EQ(manager->InsertGroupAt(1, inserted), QZR_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"a.GroupAdded 1", "b.GroupAdded 1"}));
    EXPECT_EQ(manager->GetGroupCount(), 4);
    // The former groups 1 and 2 have moved up to 2 and 3, and the loop checks the stored index as
    // well as the position.
    const IQZGroup* expectedOrder[] = {groups[0], inserted, groups[1], groups[2]};
    for (uint16_t i = 0; i < 4; ++i) {
        IQZGroup* group = nullptr;
        ASSERT_EQ(manager->GetGroup(i, group), QZR_OK);
        EXPECT_EQ(group, expectedOrder[i]);
        EXPECT_EQ(static_cast<QZBasicGroup*>(group)->GetGroupIndex(), i);
        group->Release();
    }
    // Past the count is refused; at the count appends.
    IQZGroup* late = AddGroupWithTracks(0, false);
    // The count is 4 here, so 6 lies past it while 4 is still a valid place at the end.
    EXPECT_EQ(manager->InsertGroupAt(6, late), QZR_UNEXPECTED);
    EXPECT_EQ(manager->InsertGroupAt(4, late), QZR_OK);
    EXPECT_EQ(static_cast<QZBasicGroup*>(late)->GetGroupIndex(), 4);

    // Any non-null value would do; it is never dereferenced and shows that a failed GetGroup nulls
    // the pointer. Index 5 is the first free one now that five groups are in.
    IQZGroup* missing = reinterpret_cast<IQZGroup*>(manager);
    EXPECT_EQ(manager->GetGroup(5, missing), QZR_UNEXPECTED);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(manager->AddGroup(nullptr), QZR_UNEXPECTED);
    late->Release();
    inserted->Release();
    for (IQZGroup* group : groups)
        group->Release();
}

TEST_F(BasicGroupManagerTest, TracksAreAnnouncedOnlyOnceTheirGroupIsInTheManager)
{
    // The first group's track is added before the group goes in.
    AddGroups({1});
    // This track takes index 0 in a group outside the manager, so nothing is logged for it.
    IQZGroup* group = AddGroupWithTracks(1, false);
    EXPECT_EQ(log, (std::vector<std::string>{"a.GroupAdded 0", "b.GroupAdded 0"}));
    log.clear();

    EXPECT_EQ(manager->AddGroup(group), QZR_OK);
    AddTrack(group, 9);
    // The late track is announced as group 1, track 1; the earlier track at index 0 is not
    // announced afterwards, even when its group goes in.
    EXPECT_EQ(log, (std::vector<std::string>{"a.GroupAdded 1", "b.GroupAdded 1", "a.TrackAdded 1 1", "b.TrackAdded 1 1"}));
    EXPECT_EQ(group->GetTrackCount(), 2);
    // The track object made for the null set is released again and takes no index, so the count
    // stays 2.
    EXPECT_EQ(group->AddTrack(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(group->GetTrackCount(), 2);
    group->Release();
}

TEST_F(BasicGroupManagerTest, SetCurrentGroupTellsTheSinksBeforeTheIndexChanges)
{
    AddGroups({1, 1});
    log.clear();

    // The lookup fails before a sink is told, so both the log and the flag stay untouched.
    EXPECT_EQ(manager->SetCurrentGroup(5), QZR_UNEXPECTED);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager->IsCurrentGroupSet());

    uint16_t seenBySink = 0xFFFF;
    // Reads the index from inside the notification, where it still has to be the old 0 although
    // the sink was told 1.
    first->onCurrentGroupSet = [&] { manager->GetCurrentGroup(seenBySink); };
    EXPECT_EQ(manager->SetCurrentGroup(1), QZR_OK);
    EXPECT_EQ(seenBySink, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a.CurrentGroupSet 1", "b.CurrentGroupSet 1"}));
    uint16_t current = 0;
    manager->GetCurrentGroup(current);
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(manager->IsCurrentGroupSet());
}

TEST_F(BasicGroupManagerTest, TrackStartedWritesIsRepeatingIntoTheTracksOwnSet)
{
    AddGroups({2});
    log.clear();
    // Going from 1 to 0 shows that a later start overwrites the value, not just that it is set
    // once.
    for (uint32_t repeating : {1u, 0u}) {
        EXPECT_EQ(manager->TrackStarted(0, 1, repeating), QZR_OK);
        IQZGroup* group = nullptr;
        manager->GetGroup(0, group);
        IQZValues* track = nullptr;
        ASSERT_EQ(group->GetTrack(1, track), QZR_OK);
        // 7 is neither of the two values written, so a read that leaves it alone fails the
        // comparison.
        uint32_t value = 7;
        EXPECT_EQ(track->GetPropertyULONG32("isRepeating", value), QZR_OK);
        EXPECT_EQ(value, repeating);
        track->Release();
        group->Release();
    }
    EXPECT_EQ(manager->TrackStopped(0, 0), QZR_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"a.TrackStarted 0 1", "b.TrackStarted 0 1", "a.TrackStarted 0 1",
                                             "b.TrackStarted 0 1", "a.TrackStopped 0 0", "b.TrackStopped 0 0"}));
    log.clear();
    // The refusals cover a missing group, a missing track in an existing group, and a missing
    // group on stop; none may reach the sinks.
    EXPECT_EQ(manager->TrackStarted(1, 0, 0), QZR_UNEXPECTED);
    EXPECT_EQ(manager->TrackStarted(0, 2, 0), QZR_UNEXPECTED);
    EXPECT_EQ(manager->TrackStopped(3, 0), QZR_UNEXPECTED);
    EXPECT_TRUE(log.empty());
}

TEST_F(BasicGroupManagerTest, RemoveAllGroupResetsTheIndicesAndTheDefaultNextGroup)
{
    AddGroups({1, 1, 1});
    IQZValues* presentation = NewValues(1);
    EXPECT_EQ(manager->SetPresentationProperties(presentation), QZR_OK);
    manager->SetCurrentGroup(1);
    // Moves both indices off their defaults, so that the reset below has something to undo.
    manager->SetNextGroup(2);
    log.clear();

    manager->RemoveAllGroup();
    EXPECT_EQ(log, (std::vector<std::string>{"a.AllGroupsRemoved", "b.AllGroupsRemoved"}));
    EXPECT_EQ(manager->GetGroupCount(), 0);
    uint16_t current = 9;
    manager->GetCurrentGroup(current);
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(manager->IsDefaultNextGroup());
    EXPECT_FALSE(manager->IsCurrentGroupSet());
    // Current 0 plus one gives 1 even without groups; the 2 set earlier would show here if the
    // default flag had not come back.
    EXPECT_EQ(NextGroup(), 1);
    EXPECT_EQ(manager->GetPresentationProperties(), nullptr);
    // A count of 0 proves that the manager gave up its own reference, leaving just the test's.
    EXPECT_EQ(presentation->Release(), 0u);
}

TEST_F(BasicGroupManagerTest, SinksAndPresentationPropertiesAreHeldAndRefusedWhenNull)
{
    EXPECT_EQ(manager->AddSink(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(manager->SetPresentationProperties(nullptr), QZR_UNEXPECTED);
    // The second removal finds no entry and must not release again. The sink itself survives on
    // the fixture's reference.
    EXPECT_EQ(manager->RemoveSink(first), QZR_OK);
    EXPECT_EQ(manager->RemoveSink(first), QZR_UNEXPECTED);
    EXPECT_EQ(manager->GetSinkCount(), 1);
    // A sink that comes back goes to the end of the list, hence "b" before "a" in the log.
    manager->AddSink(first);
    AddGroups({0});
    EXPECT_EQ(log, (std::vector<std::string>{"b.GroupAdded 0", "a.GroupAdded 0"}));

    IQZValues* presentation = NewValues(3);
    manager->SetPresentationProperties(presentation);
    IQZValues* answered = manager->GetPresentationProperties();
    EXPECT_EQ(answered, presentation);
    // The getter adds a reference for its caller, separate from the creator's released next; the
    // manager's own lasts until TearDown closes it.
    answered->Release();
    presentation->Release();
}

TEST_F(BasicGroupManagerTest, BasicClassesAnswerTheirInterfacesAndRefuseWhatTheyDoNotSupport)
{
    IQZGroup* group = AddGroupWithTracks(1);
    // TrackAt adds no reference, so this pointer is valid only while the group keeps the track.
    auto* track = static_cast<QZBasicGroup*>(group)->TrackAt(0);
    struct Row {
        const char* name;
        IUnknown* object;
        const GUID* iid;
        bool answered;
    };
    // The manager has two interface bases, so its rows name IQZGroupManager explicitly, the same
    // base its IUnknown entry uses. The rows answered false ask for interfaces that the basic
    // classes leave out of their tables.
    const Row rows[] = {
        {"manager IQZGroupManager", static_cast<IQZGroupManager*>(manager), &IID_IQZGroupManager, true},
        {"manager IQZPreCacheGroupMgr", static_cast<IQZGroupManager*>(manager), &IID_IQZPreCacheGroupMgr, true},
        {"manager IUnknown", static_cast<IQZGroupManager*>(manager), &IID_IUnknown, true},
        {"manager IQZGroup", static_cast<IQZGroupManager*>(manager), &IID_IQZGroup, false},
        {"group IQZGroup", group, &IID_IQZGroup, true},
        {"group IUnknown", group, &IID_IUnknown, true},
        {"basic group IQZGroup2", group, &IID_IQZGroup2, false},
        {"track IQZTrack", track, &IID_IQZTrack, true},
        {"track IUnknown", track, &IID_IUnknown, true},
        {"basic track IQZAudioHook", track, &IID_IQZAudioHook, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A non-null start makes it visible that a refused query nulls the result.
        void* found = reinterpret_cast<void*>(1);
        const QZRESULT result = row.object->QueryInterface(*row.iid, &found);
        EXPECT_EQ(QZ_SUCCEEDED(result), row.answered);
        if (row.answered) {
            // A successful query carries a reference; leaving it would upset the exact counts in
            // TearDown.
            static_cast<IUnknown*>(found)->Release();
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }

    EXPECT_EQ(manager->RemoveGroup(0), QZR_NOTIMPL);
    EXPECT_EQ(group->RemoveTrack(0), QZR_NOTIMPL);
    IQZValues* groupProperties = NewValues();
    EXPECT_EQ(group->SetGroupProperties(groupProperties), QZR_NOTIMPL);
    groupProperties->Release();
    EXPECT_EQ(group->GetGroupProperties(), nullptr);
    IQZStreamSource* source = nullptr;
    // The calls run while the array is filled; the basic track has to turn all of them down,
    // whatever the argument.
    const QZRESULT refused[] = {track->Begin(), track->Pause(), track->Seek(10), track->Stop(),
                                track->AddRepeat(nullptr), track->GetSource(source), track->SetSoundLevel(5),
                                track->BeginSoundLevelAnimation(5), track->EndSoundLevelAnimation(5)};
    for (QZRESULT result : refused)
        EXPECT_EQ(result, QZR_NOTIMPL);
    EXPECT_EQ(track->GetSoundLevel(), 0);

    // GetTrack: the track's own properties; a missing one is refused, a hidden one ignored.
    IQZValues* properties = nullptr;
    ASSERT_EQ(group->GetTrack(0, properties), QZR_OK);
    uint32_t id = 0;
    properties->GetPropertyULONG32("Id", id);
    EXPECT_EQ(id, 1u);
    properties->Release();
    // The pointer still holds the address released above, so the null check proves that GetTrack
    // clears it before refusing.
    EXPECT_EQ(group->GetTrack(1, properties), QZR_UNEXPECTED);
    EXPECT_EQ(properties, nullptr);
    // A hidden track keeps its index in the group; the different result code tells it apart from a
    // missing one.
    track->SetActive(false);
    EXPECT_EQ(group->GetTrack(0, properties), QZR_IGNORE);
    EXPECT_EQ(properties, nullptr);
    group->Release();
}

TEST(BasicGroupManagerLifetime, CloseLetsGoOfThePlayerAndAGroupKeepsItsManager)
{
    FakeGroupHost* host = FakeGroupHost::Make();
    auto* manager = MakeReferenced(new QZBasicGroupManager(host, host));
    // One reference from Make, one from the manager's constructor and this one make 3, so the
    // services pointer added none.
    EXPECT_EQ(host->AddRef(), 3u);
    host->Release();
    IQZGroup* group = nullptr;
    manager->CreateGroup(group);
    manager->AddGroup(group);
    EXPECT_EQ(static_cast<QZBasicGroup*>(group)->GetPlayer(), host);

    manager->Close();
    EXPECT_EQ(manager->GetPlayer(), nullptr);
    // The group asks its manager on each call instead of keeping the player, so it sees the null
    // at once.
    EXPECT_EQ(static_cast<QZBasicGroup*>(group)->GetPlayer(), nullptr);
    // Reaching 0 while the manager still exists shows that Close, not the destructor, released the
    // player.
    EXPECT_EQ(host->Release(), 0u);
    // The group holds the manager until its own last reference goes.
    EXPECT_EQ(manager->Release(), 1u);
    EXPECT_EQ(group->Release(), 0u);
}

} // namespace
