// The player's group manager: nesting of a persistent component's groups, removal of groups
// with renumbering and the current index, hiding of tracks bound to a component.
#include "framework/engine/advanced_group_manager.h"

#include <gtest/gtest.h>

#include "framework/engine/advanced_group_test_fixture.h"

using namespace engine_test;

namespace {

// Adds no members; it gives these tests a suite name of their own on top of the shared set-up.
class AdvancedGroupManagerTest : public AdvancedGroupTest {};

TEST_F(AdvancedGroupManagerTest, AComponentsGroupsNestRightAfterItsOwnGroup)
{
    struct Case {
        const char* name;
        bool hasProperties;
        uint32_t componentId;  // 0: no "PersistentComponentID"
        bool lastGroup;        // "LastGroupInEWM20" present
        int expectedIndex;     // -1: not added
        uint16_t nestedAfter;  // the component's nested count afterwards
    };
    // Component 7 plays a track of group 2 and has no nested groups yet.
    const Case cases[] = {
        {"nested after the component's group", true, 7, false, 3, 1},
        {"LastGroupInEWM20 appends", true, 7, true, 4, 0},
        {"no component with the id: left out", true, 9, false, -1, 0},
        {"no component id: appended", true, 0, false, 4, 0},
        {"no properties: appended", false, 0, false, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->RemoveAllGroup();
        AddGroups(4);
        // Every round needs a component whose nested count starts at 0, as the expected counts in
        // the table are absolute.
        FakeNestingComponent& component = host->components.Add(7, 2);
        // Remembered by address, because its index is what the insertion is expected to change.
        QZAdvancedGroup* formerThird = GroupAt(3);
        IQZValues* properties = nullptr;
        if (c.hasProperties) {
            properties = NewValues(100);
            if (c.componentId)
                properties->SetPropertyULONG32("PersistentComponentID", c.componentId);
            // The value 0 is enough to switch nesting off, which shows that the presence of the
            // property decides.
            if (c.lastGroup)
                properties->SetPropertyULONG32("LastGroupInEWM20", 0);
        }
        ClearLogs();

        QZAdvancedGroup* group = MakeGroup(0, properties);
        // The count rises only when the group is really nested; a group appended or left out
        // leaves it at 0.
        EXPECT_EQ(component.nestedGroupCount, c.nestedAfter);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(manager->GetGroupCount(), 4);
            EXPECT_TRUE(sinkLog.empty());
        } else {
            EXPECT_EQ(manager->GetGroupCount(), 5);
            EXPECT_EQ(GroupAt(static_cast<uint16_t>(c.expectedIndex)), group);
            EXPECT_EQ(sinkLog, std::vector<std::string>{"a.GroupAdded " + std::to_string(c.expectedIndex)});
        }
        // Inserting at 3 pushes the old group 3 up to 4, and the group itself must know its new
        // index as well.
        if (c.expectedIndex == 3) {
            EXPECT_EQ(GroupAt(4), formerThird);
            EXPECT_EQ(formerThird->GetGroupIndex(), 4);
        }
        group->Release();
        QZReleaseAndNull(properties);
    }

    // The second nested group of the component goes after the first.
    manager->RemoveAllGroup();
    AddGroups(4);
    host->components.Add(7, 2);
    // Both groups name component 7 in group 2: the first lands at 1 + 2 = 3, the second at 2 + 2 =
    // 4, behind the first and not in front of it.
    for (int expected : {3, 4}) {
        IQZValues* properties = NewValues(200);
        properties->SetPropertyULONG32("PersistentComponentID", 7);
        QZAdvancedGroup* group = MakeGroup(0, properties);
        EXPECT_EQ(group->GetGroupIndex(), expected);
        group->Release();
        properties->Release();
    }
}

TEST_F(AdvancedGroupManagerTest, RemoveGroupRenumbersAndKeepsTheCurrentGroupInPlace)
{
    struct Case {
        const char* name;
        uint16_t removed;
        uint16_t currentAfter;
        bool currentSetAfter;
    };
    // Groups 0 to 3, group 2 current.
    const Case cases[] = {
        {"the current group: flag cleared, index kept", 2, 2, false},
        {"below the current group: the index follows it down", 0, 1, true},
        {"above the current group: nothing moves", 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->RemoveAllGroup();
        AddGroups(4);
        ASSERT_EQ(manager->SetCurrentGroup(2), QZR_OK);
        // Plain addresses without a reference. When group 2 itself is removed, this one must no
        // longer be used, which is why the comparison below depends on currentSetAfter.
        QZAdvancedGroup* current = GroupAt(2);
        QZAdvancedGroup* last = GroupAt(3);
        ClearLogs();

        EXPECT_EQ(manager->RemoveGroup(c.removed), QZR_OK);
        EXPECT_EQ(sinkLog, std::vector<std::string>{"a.GroupRemoved " + std::to_string(c.removed)});
        EXPECT_EQ(manager->GetGroupCount(), 3);
        uint16_t currentIndex = 0;
        manager->GetCurrentGroup(currentIndex);
        EXPECT_EQ(currentIndex, c.currentAfter);
        EXPECT_EQ(manager->IsCurrentGroupSet(), c.currentSetAfter);
        // After the removal of group 0 the same object has to be found at index 1: the index
        // changed so that the group did not.
        if (c.currentSetAfter) {
            EXPECT_EQ(GroupAt(currentIndex), current);
        }
        // Removing 0 or 2 shifts the former group 3 down to 2; removing 3 would leave nothing to
        // look at.
        if (c.removed < 3) {
            EXPECT_EQ(GroupAt(2), last);
            EXPECT_EQ(last->GetGroupIndex(), 2);
        }
    }
    // The last case left three groups, so 3 is the first index past the end.
    EXPECT_EQ(manager->RemoveGroup(3), QZR_UNEXPECTED);
}

TEST_F(AdvancedGroupManagerTest, ATrackBoundToAComponentIsHiddenFromGetTrackAndTheSinks)
{
    QZAdvancedGroup* group = MakeGroup(2);
    ClearLogs();
    EXPECT_EQ(manager->PersistentComponentAdded(0, 1), QZR_OK);
    // There is no group 4, and this is tolerated. PersistentComponentRemoved is stricter about an
    // unknown group, as the end of the test shows.
    EXPECT_EQ(manager->PersistentComponentAdded(4, 0), QZR_OK);
    IQZValues* track = nullptr;
    EXPECT_EQ(group->GetTrack(1, track), QZR_IGNORE);
    // The manager refuses start and stop notices for the hidden track, so the group sinks never
    // hear of it.
    EXPECT_EQ(manager->TrackStarted(0, 1, 0), QZR_UNEXPECTED);
    EXPECT_EQ(manager->TrackStopped(0, 1), QZR_UNEXPECTED);
    EXPECT_TRUE(sinkLog.empty());
    // GetTrack2 and GetIQZTrack see the same table.
    IQZValues* second = nullptr;
    EXPECT_EQ(group->GetTrack2(1, track, second), QZR_IGNORE);
    IQZTrack* object = nullptr;
    // The track object is still handed out: hiding affects the property sets, not the access
    // through TrackAt.
    EXPECT_EQ(group->GetIQZTrack(1, object), QZR_OK);
    ASSERT_NE(object, nullptr);
    object->Release();

    EXPECT_EQ(manager->PersistentComponentRemoved(0, 1), QZR_OK);
    EXPECT_EQ(manager->PersistentComponentRemoved(1, 0), QZR_UNEXPECTED);
    // Removing the component does not bring the track back.
    EXPECT_EQ(group->GetTrack(1, track), QZR_IGNORE);
    group->Release();
}

TEST_F(AdvancedGroupManagerTest, AnswersTheManagerInterfacesAndMakesAdvancedGroups)
{
    void* found = nullptr;
    ASSERT_EQ(manager->QueryInterface(IID_IQZPreCacheGroupMgr, &found), QZR_OK);
    EXPECT_EQ(found, static_cast<IQZPreCacheGroupMgr*>(manager));
    // A void pointer has to be cast back to exactly the interface that was asked for before it is
    // converted to another base; a direct cast to IUnknown would be valid only by luck of the
    // layout.
    static_cast<IUnknown*>(static_cast<IQZPreCacheGroupMgr*>(found))->Release();

    QZAdvancedGroup* group = MakeGroup(1, nullptr, false);
    for (const GUID* iid : {&IID_IQZGroup2, &IID_IQZPrefetch, &IID_IQZPrefetchSink}) {
        EXPECT_EQ(group->QueryInterface(*iid, &found), QZR_OK);
        // The reference gained by each query can be released through any base, since the group
        // forwards AddRef and Release to one common count.
        static_cast<IUnknown*>(static_cast<IQZGroup*>(group))->Release();
    }
    EXPECT_EQ(TrackAt(group, 0)->QueryInterface(IID_IQZAudioHook, &found), QZR_OK);
    EXPECT_EQ(found, static_cast<IQZAudioHook*>(TrackAt(group, 0)));
    TrackAt(group, 0)->Release();
    // The audio hook belongs to the track, not to its group. A failed query must also null the
    // pointer, which still holds the track's address from the query before.
    EXPECT_EQ(group->QueryInterface(IID_IQZAudioHook, &found), QZR_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    group->Release();
}

} // namespace
