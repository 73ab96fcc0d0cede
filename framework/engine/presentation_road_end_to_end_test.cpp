// The presentation road end to end on the fake platform: a URL opened, played, paused,
// sought and played to its end through scripted audio and video sources, fake renderers
// and the fake audio clock; two groups played in turn; a failing stream header reported
// once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;

// The numbers of a renderer's calls of the name ("OnPacket 300 0" gives 300).
std::vector<uint32_t> Times(const FakeRenderer* renderer, const std::string& name)
{
    std::vector<uint32_t> times;
    for (const std::string& call : renderer->Calls(name))
        times.push_back(static_cast<uint32_t>(std::strtoul(call.c_str() + name.size() + 1, nullptr, 10)));
    return times;
}

// The position of the first call of the name in the renderer's log, or -1.
int FirstCall(const FakeRenderer* renderer, const std::string& name)
{
    for (size_t i = 0; i < renderer->log.size(); ++i) {
        const std::string& entry = renderer->log[i];
        if (entry == name || entry.compare(0, name.size() + 1, name + " ") == 0)
            return static_cast<int>(i);
    }
    return -1;
}

class PresentationRoadEndToEnd : public PlayerRoadTest {};

TEST_F(PresentationRoadEndToEnd, OpenPlayPauseSeekAndEnd)
{
    // The source buffers first, then has all it needs.
    player->defaultScript.unStatus = 2;
    player->defaultScript.unPercent = 50;
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return sinks->Count("Buffering") > 0; }));
    ASSERT_EQ(player->fileSources.size(), 1u);
    player->fileSources[0]->Script().unStatus = 4;
    player->fileSources[0]->Script().unPercent = 100;
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));

    EXPECT_EQ(sinks->states, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sinks->Count("PresentationOpened"), 1);
    EXPECT_EQ(sinks->Only({"Buffering"}), (std::vector<std::string>{"Buffering 0 50", "Buffering 0 100"}));
    EXPECT_GE(sinks->Count("Begin"), 1);

    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 1000; }));
    for (const char* name : {"ew", "twx"}) {
        FakeRenderer* renderer = Renderer(name);
        ASSERT_NE(renderer, nullptr) << name;
        EXPECT_LT(FirstCall(renderer, "OnHeader"), FirstCall(renderer, "OnBegin")) << name;
        const std::vector<uint32_t> packets = Times(renderer, "OnPacket");
        ASSERT_GE(packets.size(), 10u) << name;
        for (size_t i = 1; i < packets.size(); ++i)
            EXPECT_LE(packets[i - 1], packets[i]) << name;
        // Time syncs follow the clock on the renderer's granularity (100 ms), give or take
        // the 10 ms the test pumps the scheduler by.
        const std::vector<uint32_t> syncs = Times(renderer, "OnTimeSync");
        ASSERT_GE(syncs.size(), 5u) << name;
        for (size_t i = 0; i < syncs.size(); ++i) {
            const uint32_t offset = (syncs[i] + 10) % 100;
            EXPECT_LE(offset, 20u) << name << " " << syncs[i];
            if (i > 0) {
                EXPECT_GE(syncs[i] - syncs[i - 1], 80u) << name;
            }
        }
    }

    sinks->log.clear();
    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(player->Seek(3000), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && sinks->Count("PostSeek") > 0; }));
    EXPECT_EQ(sinks->Count("Pause"), 1);
    EXPECT_EQ(sinks->Count("PreSeek"), 1);
    EXPECT_EQ(sinks->Only({"PreSeek"}).front(), "PreSeek 1000 3000");
    EXPECT_GE(sinks->Count("Begin"), 1);
    EXPECT_EQ(Renderer("twx")->Count("OnPause"), 1);
    EXPECT_EQ(Renderer("twx")->Calls("OnPreSeek"), (std::vector<std::string>{"OnPreSeek 1000 3000"}));
    EXPECT_EQ(Renderer("twx")->Calls("OnPostSeek"), (std::vector<std::string>{"OnPostSeek 1000 3000"}));

    sinks->log.clear();
    audio->clockMs = 3000;
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_EQ(sinks->Only({"Stop", "PresentationClosed", "state"}),
              (std::vector<std::string>{"state 7->0", "Stop", "PresentationClosed"}));
    EXPECT_EQ(player->GetState(), QZ_CLIENT_STATE_READY);
    EXPECT_EQ(Renderer("twx")->Count("OnEndofPackets"), 1);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(PresentationRoadEndToEnd, AStreamOfManyPacketsASecondReachesItsRendererInTime)
{
    // 200 packets a second on each stream: several are due in every tick of the player.
    player->defaultScript.content = engine_test::AudioVideoContent(5000, 5);
    ASSERT_EQ(player->OpenURL("file:///media/dense.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    for (const uint32_t clock : {1000u, 2000u, 3000u}) {
        ASSERT_TRUE(PumpUntil([this, clock] { return audio->clockMs >= clock; }));
        for (const char* name : {"ew", "twx"}) {
            const std::vector<uint32_t> packets = Times(Renderer(name), "OnPacket");
            ASSERT_FALSE(packets.empty()) << name;
            // Every packet up to the clock has come, in order.
            EXPECT_GE(packets.back(), clock) << name;
            EXPECT_GE(packets.size(), clock / 5) << name;
            for (size_t i = 1; i < packets.size(); ++i)
                EXPECT_LE(packets[i - 1], packets[i]) << name;
        }
    }
    EXPECT_TRUE(sinks->errors.empty());
}

// A player that yields less to others has no time bound on its tick: its passes end after their
// limit even while a stream still wants data, and the next tick goes on.
class YieldLessRoad : public PlayerRoadTest {
protected:
    void PrepareClientContext(engine_test::FakeClientContext*) override
    {
        platform->Preferences()->SetText("YieldLessToOthers", "1");
    }
    size_t Packets() const { return Renderer("ew") ? Renderer("ew")->Calls("OnPacket").size() : 0; }
};

TEST_F(YieldLessRoad, ATickEndsAfterItsPassesWhileAStreamStillWantsData)
{
    // One stream, a packet every 2 ms, with four seconds of preroll to buffer.
    engine_test::SourceScript content;
    content.fileHeader = {{"StreamCount", 1}};
    content.streamHeaders = {
        {{"StreamNumber", 0}, {"Duration", 5000}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 4000}}};
    for (uint32_t t = 0; t < 5000; t += 2)
        content.packets.push_back({0, t, 40});
    player->defaultScript.content = content;
    player->defaultScript.unStatus = 2;
    player->defaultScript.unPercent = 10;
    ASSERT_TRUE(player->GetYieldLessToOthers());
    ASSERT_EQ(player->OpenURL("file:///media/long-preroll.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return Packets() > 0; }));
    const size_t firstTick = Packets();
    EXPECT_GT(firstTick, 1u);
    EXPECT_LE(firstTick, 256u);
    Pump(30);
    EXPECT_GT(Packets(), firstTick);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(PresentationRoadEndToEnd, TwoGroupsPlayInTurn)
{
    engine_test::PlayerSourceScript second;
    second.content = engine_test::AudioVideoContent(1000);
    player->scripts["file:///media/second.qzm"] = second;
    player->defaultScript.content = engine_test::AudioVideoContent(1000);
    ASSERT_EQ(player->OpenURL("file:///media/first.qzm"), QZR_OK);

    // The presentation gets a second group.
    IQZGroupManager* groups = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups)), QZR_OK);
    IQZGroup* group = nullptr;
    ASSERT_EQ(groups->CreateGroup(group), QZR_OK);
    ASSERT_EQ(groups->AddGroup(group), QZR_OK);
    IQZValues* track = nullptr;
    CreateValuesCCF(track, platform);
    SetCStringPropertyCCF(track, "url", "file:///media/second.qzm", platform, false);
    ASSERT_EQ(group->AddTrack(track), QZR_OK);
    track->Release();
    group->Release();
    groups->Release();
    EXPECT_FALSE(player->IsLastGroup());

    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->fileSources.size() == 2 && player->IsPlaying(); }));
    EXPECT_EQ(player->fileSources[1]->log.front(), "Setup file:///media/second.qzm");
    EXPECT_EQ(sinks->Count("PresentationClosed"), 0);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
    EXPECT_EQ(player->fileSources.size(), 2u);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(PresentationRoadEndToEnd, AFailingStreamHeaderReachesTheErrorSinkOnce)
{
    player->defaultScript.iFailingStreamHeader = 1;
    player->defaultScript.headerFailure = QZR_INVALID_FILE;
    ASSERT_EQ(player->OpenURL("file:///media/broken.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty(); }));
    for (int i = 0; i < 50; ++i)
        Pump(30);
    EXPECT_EQ(sinks->errors, (std::vector<std::string>{"3 0x80040081 0 "}));
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
    EXPECT_EQ(player->GetState(), QZ_CLIENT_STATE_READY);
    EXPECT_FALSE(player->IsInitialized());
}

} // namespace
