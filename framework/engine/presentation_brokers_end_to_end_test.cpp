// A player on the fake platform builds a two-group presentation through its group manager,
// publishes the current group's title under its registry key, and tells its feature sink of
// a feature defined on it through the renderer events after one scheduler turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/broker_test_sinks.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_test_fixture.h"
#include "tests/support/engine/fake_group_sinks.h"
#include "tests/support/engine/scripted_player_source.h"

namespace {

using Log = std::vector<std::string>;
using Texts = std::vector<std::pair<std::string, std::string>>;

template <class I>
I* AskBrokers(QZPlayer* player, const GUID& iid)
{
    void* found = nullptr;
    if (QZ_FAILED(engine_test::AsUnknown(player)->QueryInterface(iid, &found)))
        return nullptr;
    return static_cast<I*>(found);
}

// Its tracks get scripted sources in place of the real ones.
class SourcedPlayer final : public QZPlayer {
public:
    QZFileSource* NewFileSource() override
    {
        return new engine_test::ScriptedFileSource("file", engine_test::PlayerSourceScript(), nullptr);
    }
};

class PresentationBrokersEndToEnd : public engine_test::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        player->ClosePlayer();
        player->Release();
        player = new SourcedPlayer;
        player->AddRef();
    }

    // A group in the manager with its properties, then its tracks (announced as they come).
    void AddGroup(IQZGroupManager* groups, const Texts& properties, int tracks)
    {
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->CreateGroup(group), QZR_OK);
        IQZValues* values = broker_test::Texts(platform, properties);
        EXPECT_EQ(group->SetGroupProperties(values), QZR_OK);
        values->Release();
        ASSERT_EQ(groups->AddGroup(group), QZR_OK);
        for (int i = 0; i < tracks; ++i) {
            IQZValues* track = broker_test::Texts(platform, {{"url", "file:///clip" + std::to_string(i) + ".kld"}});
            EXPECT_EQ(group->AddTrack(track), QZR_OK);
            track->Release();
        }
        group->Release();
    }
    std::string Entry(const std::string& key)
    {
        IQZBuffer* text = nullptr;
        if (QZ_FAILED(platform->Registry()->GetStrByName(key.c_str(), text)))
            return "<missing>";
        const std::string entry = broker_test::Str(text);
        QZReleaseAndNull(text);
        return entry;
    }
};

TEST_F(PresentationBrokersEndToEnd, GroupsTitleAndFeaturesOfOnePresentation)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    auto* groups = AskBrokers<IQZGroupManager>(player, IID_IQZGroupManager);
    ASSERT_NE(groups, nullptr);
    Log groupLog;
    auto* groupSink = engine_test::MakeReferenced(new engine_test::RecordingGroupSink(&groupLog, "client"));
    ASSERT_EQ(groups->AddSink(groupSink), QZR_OK);

    const std::string title = std::string(kPlayerKey) + ".Title";
    // The master made the player's text entries, still without texts.
    EXPECT_NE(platform->Registry()->GetId(title.c_str()), 0u);
    EXPECT_EQ(Entry(title), "<missing>");
    AddGroup(groups,
             {{"Title", "First"}, {"Author", "Ann"}, {"Copyright", "2026"}, {"Abstract", "a"}, {"Keywords", "k"}}, 1);
    AddGroup(groups, {{"Title", "Second"}}, 2);
    ASSERT_EQ(groups->SetCurrentGroup(0), QZR_OK);
    EXPECT_EQ(groupLog, (Log{"client.GroupAdded 0", "client.TrackAdded 0 0", "client.GroupAdded 1",
                             "client.TrackAdded 1 0", "client.TrackAdded 1 1", "client.CurrentGroupSet 0"}));

    // The group change refreshed the master, which published the current group's texts.
    ASSERT_NE(player->GetMasterTAC(), nullptr);
    EXPECT_EQ(player->GetMasterTAC()->GetLevel(), TAC_GROUP);
    EXPECT_EQ(Entry(title), "First");
    EXPECT_EQ(Entry(std::string(kPlayerKey) + ".Author"), "Ann");
    EXPECT_EQ(Entry(std::string(kPlayerKey) + ".Description"), "");

    auto* features = AskBrokers<IQZPresentationFeatureManager>(player, IID_IQZPresentationFeatureManager);
    ASSERT_NE(features, nullptr);
    Log featureLog;
    auto* featureSink = broker_test::Make<broker_test::RecordingFeatureSink>(&featureLog);
    ASSERT_EQ(features->AddPresentationFeatureSink(featureSink), QZR_OK);
    IQZBuffer* english = broker_test::Text(platform, "en");
    IQZValues* languages = broker_test::Texts(platform, {{"en", "1"}, {"fr", "0"}});
    EXPECT_EQ(features->SetPresentationFeature("audio", english, languages), QZR_OK);
    EXPECT_EQ(features->SetPresentationFeatureValue("audio", english), QZR_OK);
    english->Release();
    languages->Release();
    EXPECT_TRUE(featureLog.empty());
    platform->Pump();
    EXPECT_EQ(featureLog, (Log{"changed audio", "setting audio=en"}));

    features->Release();
    groups->Release();
    player->ClosePlayer();
    EXPECT_EQ(groupSink->Release(), 0u);
    EXPECT_EQ(featureSink->Release(), 0u);
}

} // namespace
