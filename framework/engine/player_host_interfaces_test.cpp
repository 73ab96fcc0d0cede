// What groups and sources get from the player through its host interfaces while the
// presentation features are not there yet, and the stand-in host they are tested on.
#include "framework/engine/player_host_interfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_test_fixture.h"
#include "framework/engine/qz_player.h"
#include "tests/support/engine/fake_player_host.h"

namespace {

using engine_test::FakePlayerHost;
using engine_test::PlayerTest;

TEST_F(PlayerTest, TheSourceHostAnswersThePlayersOwnState)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    IQZSourcePlayerHost* host = player;
    player->SetMinimumPreroll(2500);
    uint32_t preroll = 0;
    EXPECT_EQ(host->GetMinimumPreroll(preroll), QZR_OK);
    EXPECT_EQ(preroll, 2500u);
    EXPECT_EQ(host->GetVelocity(), 100);
    EXPECT_FALSE(host->IsPlaying());
    EXPECT_EQ(host->GetCurrentPlayTime(), 0u);
    EXPECT_EQ(host->GetPresentationRequest(), nullptr);
    EXPECT_FALSE(host->IsOpenedByClient());
    // Sources name their repeat statistics under the player's "Repeat" composite.
    const std::string repeat = std::string(kPlayerKey) + ".Repeat";
    EXPECT_EQ(host->GetRepeatRegistryId(), platform->Registry()->GetId(repeat.c_str()));
    EXPECT_NE(host->GetRepeatRegistryId(), 0u);

    IQZGroupPlayerHost* groups = player;
    EXPECT_EQ(groups->GetSourceInfo(0, 0), nullptr);
    EXPECT_EQ(groups->PrefetchTrackDone(0, 0, QZR_OK), QZR_OK);
}

TEST(FakePlayerHost, RecordsTheCallsOfGroupsAndSourcesWithTheirNumbers)
{
    auto* fake = new FakePlayerHost;
    fake->AddRef();
    IQZGroupPlayerHost* groups = fake;
    IQZSourcePlayerHost* sources = fake;
    groups->SeekTrack(1, 2, nullptr, 70000);
    groups->SetSoundLevel(0, 3, 80, false);
    sources->ReportError(nullptr, QZR_FAIL, nullptr);
    sources->PrefetchTrackDone(2, 1, QZR_OK);
    fake->canBeStarted = false;
    EXPECT_FALSE(sources->CanBeStarted(nullptr, nullptr, false));
    const std::vector<std::string> expected = {"SeekTrack 1 2 0x00011170", "SetSoundLevel later 0 3 80",
                                               "ReportError 0x80004005", "PrefetchTrackDone 2 1 0",
                                               "CanBeStarted"};
    EXPECT_EQ(fake->log, expected);
    EXPECT_EQ(fake->Release(), 0u);
}

} // namespace
