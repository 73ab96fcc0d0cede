// Trick play end to end: a scripted presentation whose file format sits behind the velocity
// proxy plays fast forward in key-frame mode (only key frames reach the video renderer, the
// application hears positions in media time), plays backwards with falling times, and
// returns to normal speed; a video renderer that cannot keep up turns key-frame mode on
// through its back channel. The audio clock runs at the velocity, as the audio player's does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;

constexpr uint32_t kDuration = 20000;

class TrickPlayEndToEndTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        player->defaultScript.content = engine_test::AudioVideoContent(kDuration);
        // A key frame every seventh video packet.
        int video = 0;
        for (engine_test::ScriptedPacket& packet : player->defaultScript.content.packets) {
            if (packet.unStreamNumber == 1 && video++ % 7 == 0)
                packet.unASMFlags = 1;
        }
        player->defaultScript.bThroughFileFormat = true;
        renderers.configure = [this](FakeRenderer* renderer) {
            renderer->answersVelocity = true;
            if (renderer->name == "twx") {
                renderer->onPacket = [this](IQZPacket* packet) {
                    videoPackets.push_back({packet->GetTime(), (packet->GetASMFlags() & 1) != 0});
                };
            }
        };
    }

    // Pumps in steps of 10 ms with the audio clock moving at the player's velocity and the
    // time told every 100 ms, until the condition holds.
    template <class F>
    bool PlayUntil(F condition, int iSteps = 2000)
    {
        for (int i = 0; i < iSteps; ++i) {
            if (condition())
                return true;
            if (player->IsPlaying()) {
                const int32_t step = player->GetVelocity() / 10;
                audio->clockMs = step < 0 && audio->clockMs < static_cast<uint32_t>(-step) ? 0 : audio->clockMs + step;
            }
            Pump(10);
            if (player->IsPlaying() && i % 10 == 9)
                player->OnTimeSync(audio->clockMs);
        }
        return condition();
    }
    // The positions the application heard, in order.
    std::vector<uint32_t> Positions() const
    {
        std::vector<uint32_t> positions;
        for (const std::string& entry : sinks->Only({"PosLength"}))
            positions.push_back(static_cast<uint32_t>(std::strtoul(entry.c_str() + 10, nullptr, 10)));
        return positions;
    }

    struct VideoPacket {
        uint32_t ulTime;
        bool bKeyFrame;
    };
    std::vector<VideoPacket> videoPackets;
};

TEST_F(TrickPlayEndToEndTest, FastForwardKeyFramesBackwardsAndBackToNormal)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PlayUntil([this] { return player->IsPlaying() && audio->clockMs >= 2000; }));

    // 400 % in key-frame mode.
    ASSERT_EQ(player->SetVelocity(400, true, false), QZR_OK);
    // Packets read before the change go out with the seek; the first time sync ends it.
    ASSERT_TRUE(PlayUntil([this] { return !player->IsVelocityChangeMuted(); }));
    videoPackets.clear();
    sinks->log.clear();
    const uint32_t ulStart = audio->clockMs;
    ASSERT_TRUE(PlayUntil([this, ulStart] { return player->IsPlaying() && audio->clockMs >= ulStart + 8000; }));
    ASSERT_GE(videoPackets.size(), 2u);
    for (const VideoPacket& packet : videoPackets)
        EXPECT_TRUE(packet.bKeyFrame) << "a delta frame at " << packet.ulTime;
    IQZPlaybackVelocityTimeRegulator* regulator = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZPlaybackVelocityTimeRegulator, reinterpret_cast<void**>(&regulator)),
              QZR_OK);
    sinks->log.clear();
    player->OnTimeSync(audio->clockMs);
    const std::vector<uint32_t> heard = Positions();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::min(kDuration, regulator->GetOriginalTime(audio->clockMs)))
        << "the position is the media time of the warped clock";
    regulator->Release();

    // -100 %: key frames, with falling times.
    ASSERT_EQ(player->SetVelocity(-100, false, false), QZR_OK);
    EXPECT_TRUE(player->GetKeyFrameMode());
    ASSERT_TRUE(PlayUntil([this] { return !player->IsVelocityChangeMuted(); }));
    videoPackets.clear();
    sinks->log.clear();
    const uint32_t ulReverseFrom = audio->clockMs;
    ASSERT_TRUE(PlayUntil([this, ulReverseFrom] {
        return player->IsPlaying() && audio->clockMs + 1500 <= ulReverseFrom && Positions().size() >= 3;
    }));
    const std::vector<uint32_t> falling = Positions();
    for (size_t i = 1; i < falling.size(); ++i)
        EXPECT_LE(falling[i], falling[i - 1]) << "position " << i;
    EXPECT_LT(falling.back(), falling.front());
    ASSERT_GE(videoPackets.size(), 2u);
    for (size_t i = 1; i < videoPackets.size(); ++i)
        EXPECT_LE(videoPackets[i].ulTime, videoPackets[i - 1].ulTime) << "video packet " << i;

    // Back to normal speed: every frame again, times rising.
    ASSERT_EQ(player->SetVelocity(100, false, false), QZR_OK);
    EXPECT_FALSE(player->GetKeyFrameMode());
    videoPackets.clear();
    const uint32_t ulNormalFrom = audio->clockMs;
    ASSERT_TRUE(PlayUntil([this, ulNormalFrom] { return player->IsPlaying() && audio->clockMs >= ulNormalFrom + 1500; }));
    ASSERT_GE(videoPackets.size(), 8u);
    bool bDeltaFrame = false;
    for (size_t i = 0; i < videoPackets.size(); ++i) {
        bDeltaFrame = bDeltaFrame || !videoPackets[i].bKeyFrame;
        if (i > 0) {
            EXPECT_GE(videoPackets[i].ulTime, videoPackets[i - 1].ulTime) << "video packet " << i;
        }
    }
    EXPECT_TRUE(bDeltaFrame);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(TrickPlayEndToEndTest, AVideoRendererThatCannotKeepUpTurnsKeyFrameModeOn)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PlayUntil([this] { return player->IsPlaying() && audio->clockMs >= 1000; }));
    ASSERT_EQ(player->SetVelocity(200, false, false), QZR_OK);
    EXPECT_FALSE(player->GetKeyFrameMode());

    // The video renderer's request, back through its stream: stream 0, time 0, the text with
    // its NUL.
    ASSERT_EQ(player->fileSources.size(), 1u);
    IQZBackChannel* backChannel = nullptr;
    ASSERT_EQ(player->fileSources[0]->QueryInterface(IID_IQZBackChannel, reinterpret_cast<void**>(&backChannel)),
              QZR_OK);
    IQZBuffer* text = nullptr;
    ASSERT_EQ(CreateStringBufferCCF(text, "SetKeyFrameMode: TRUE", platform), QZR_OK);
    EXPECT_EQ(text->GetSize(), 22u);
    auto* packet = new CQZPacket;
    packet->AddRef();
    packet->Set(text, 0, 0, 0, 0);
    text->Release();
    EXPECT_EQ(backChannel->PacketReady(packet), QZR_OK);
    packet->Release();
    backChannel->Release();

    EXPECT_TRUE(player->GetKeyFrameMode());
    EXPECT_EQ(player->GetVelocity(), 200);
    EXPECT_TRUE(Renderer("twx")->keyFrameMode) << "every party is told";
}

} // namespace
