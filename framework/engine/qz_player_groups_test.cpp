// The player's own group manager: answered through the player's QueryInterface, its sinks in
// order (the player, its persistent-component manager, then the client's), the title master
// refreshed when the current group changes, the prefetch results the player hands to a
// group, and a group held past the player's close.
#include <gtest/gtest.h>

#include "framework/engine/advanced_group.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/fake_group_host.h"
#include "tests/support/engine/fake_group_sinks.h"

namespace engine_test {
namespace {

using Log = std::vector<std::string>;

template <class I>
I* AskGroups(QZPlayer* player, const GUID& iid)
{
    void* found = nullptr;
    if (QZ_FAILED(AsUnknown(player)->QueryInterface(iid, &found)))
        return nullptr;
    return static_cast<I*>(found);
}

TEST_F(PlayerTest, ThePlayersGroupManagerBuildsAPresentationThatOutlivesNoneOfItsHolders)
{
    auto* groups = AskGroups<IQZGroupManager>(player, IID_IQZGroupManager);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups, static_cast<IQZGroupManager*>(player->GetGroupManager()));
    auto* next = AskGroups<IQZPreCacheGroupMgr>(player, IID_IQZPreCacheGroupMgr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next, static_cast<IQZPreCacheGroupMgr*>(player->GetGroupManager()));
    next->Release();

    ASSERT_EQ(InitPlayer(), QZR_OK);
    Log log;
    auto* client = MakeReferenced(new RecordingGroupSink(&log, "client"));
    groups->AddSink(client);
    IQZGroup* group = nullptr;
    ASSERT_EQ(groups->CreateGroup(group), QZR_OK);
    IQZValues* properties = NewValues();
    IQZBuffer* title = nullptr;
    ASSERT_EQ(CreateStringBufferCCF(title, "First", platform), QZR_OK);
    properties->SetPropertyCString("Title", title);
    EXPECT_EQ(group->SetGroupProperties(properties), QZR_OK);
    IQZValues* track = NewValues(1);
    EXPECT_EQ(groups->AddGroup(group), QZR_OK);
    EXPECT_EQ(group->AddTrack(track), QZR_OK);
    EXPECT_EQ(groups->SetCurrentGroup(0), QZR_OK);
    EXPECT_EQ(log, (Log{"client.GroupAdded 0", "client.TrackAdded 0 0", "client.CurrentGroupSet 0"}));
    // The player, first of the sinks, counted the group.
    EXPECT_EQ(player->GetGroupCountSeen(), 1);
    // The new current group's title is the presentation's.
    IQZBuffer* published = nullptr;
    ASSERT_EQ(platform->Registry()->GetStrByName((std::string(kPlayerKey) + ".Title").c_str(), published), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(published->GetBuffer()), "First");
    published->Release();

    // The player hands a prefetched track's end to the group's prefetch sinks.
    auto* prefetchSink = MakeReferenced(new RecordingPrefetchSink);
    static_cast<QZAdvancedGroup*>(group)->AddPrefetchSink(prefetchSink);
    EXPECT_EQ(player->PrefetchTrackDone(0, 0, QZR_OK), QZR_OK);
    EXPECT_EQ(prefetchSink->log, (Log{"PrefetchTrackDone 0 0 0x00000000"}));

    // The client keeps its group and the manager past the player's close; the player itself
    // goes with the fixture's last release.
    groups->Release();
    player->ClosePlayer();
    EXPECT_EQ(group->GetTrackCount(), 1);
    EXPECT_EQ(static_cast<QZAdvancedGroup*>(group)->GetPlayer(), nullptr);
    EXPECT_EQ(group->Release(), 0u);
    EXPECT_EQ(track->Release(), 0u);
    EXPECT_EQ(properties->Release(), 0u);
    title->Release();
    EXPECT_EQ(prefetchSink->Release(), 0u);
    EXPECT_EQ(client->Release(), 0u);
}

} // namespace
} // namespace engine_test
