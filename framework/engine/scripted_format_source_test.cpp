// A scripted file source whose content comes through a file format behind the velocity proxy,
// as the file source sets its format up: the presentation plays, seeks reach the format, and
// the source's velocity and back channel are the proxy's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

using engine_test::PlayerRoadTest;

// Sets the script up before any test body runs, so the source opened later already plays through
// the file format.
class ScriptedFormatSourceTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        player->defaultScript.content = engine_test::AudioVideoContent(5000);
        // A key frame every fifth video packet.
        int video = 0;
        for (engine_test::ScriptedPacket& packet : player->defaultScript.content.packets) {
            // The counter moves only for packets of stream 1, because the stream test comes first.
            // Video packets 0, 5, 10 and so on get the flag, whatever other packets lie between
            // them.
            if (packet.unStreamNumber == 1 && video++ % 5 == 0)
                packet.unASMFlags = 1;
        }
        player->defaultScript.bThroughFileFormat = true;
    }
    // The checks here are EXPECTs because a fatal assertion cannot be used in a function that
    // returns a value. Callers therefore have to test the result for null before going on.
    engine_test::ScriptedFileSource* OpenAndPlay()
    {
        EXPECT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        EXPECT_EQ(player->Begin(), QZR_OK);
        EXPECT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
        EXPECT_EQ(player->fileSources.size(), 1u);
        return player->fileSources.empty() ? nullptr : player->fileSources[0];
    }
};

TEST_F(ScriptedFormatSourceTest, PresentationPlaysAndSeeksThroughTheFormat)
{
    engine_test::ScriptedFileSource* source = OpenAndPlay();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->Format(), nullptr);
    EXPECT_EQ(source->Format()->Count("InitFileFormat"), 1);
    // One header for each of the two streams, audio and video.
    EXPECT_EQ(source->Format()->Count("GetStreamHeader"), 2);
    // Waiting for one second on the audio clock gives both renderers time to receive their
    // packets.
    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 1000; }));
    for (const char* name : {"ew", "twx"}) {
        const std::vector<std::string> packets = Renderer(name)->Calls("OnPacket");
        EXPECT_GE(packets.size(), 10u) << name;
    }

    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(player->Seek(3000), QZR_OK);
    EXPECT_EQ(source->Format()->Count("Seek 3000"), 1);
    // Exactly one completion, so a single seek must not be reported twice.
    EXPECT_EQ(std::count(source->Log().begin(), source->Log().end(), "SeekDone"), 1);
    ASSERT_EQ(player->Begin(), QZR_OK);
    // The test moves the audio clock to the seek target itself, so that playback runs on from
    // there to the end.
    audio->clockMs = 3000;
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_EQ(Renderer("twx")->Count("OnEndofPackets"), 1);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(ScriptedFormatSourceTest, SourceVelocityIsTheProxys)
{
    engine_test::ScriptedFileSource* source = OpenAndPlay();
    ASSERT_NE(source, nullptr);
    IQZPlaybackVelocityCaps* caps = nullptr;
    // The refused query must also leave the caller's pointer null.
    EXPECT_EQ(source->QueryVelocityCaps(caps), QZR_NOTIMPL);
    EXPECT_EQ(caps, nullptr);
    EXPECT_EQ(source->SetVelocity(200, true, false), QZR_OK);
    EXPECT_EQ(source->GetKeyFrameInterval(), 1000u);

    IQZPlaybackVelocity* velocity = nullptr;
    // The velocity is read back through the file format's own interface, which shows that the call
    // on the source arrived there and was not merely accepted.
    ASSERT_EQ(source->FileFormat()->QueryInterface(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&velocity)),
              QZR_OK);
    EXPECT_EQ(velocity->GetVelocity(), 200);
    EXPECT_TRUE(velocity->GetKeyFrameMode());
    velocity->Release();

    // A renderer's back-channel packet reaches the format through the proxy.
    IQZBuffer* buffer = nullptr;
    CreateStringBufferCCF(buffer, "Hello", platform);
    auto* packet = new CQZPacket;
    packet->AddRef();
    packet->Set(buffer, 0, 1, 0, 0);
    // The test gives up its own reference here, so from now on the text has to be kept alive by
    // the packet.
    buffer->Release();
    // The cast picks the back-channel interface of the source, the one a renderer would call.
    EXPECT_EQ(static_cast<IQZBackChannel*>(source)->PacketReady(packet), QZR_OK);
    packet->Release();
    EXPECT_EQ(source->Format()->Count("BackChannel Hello"), 1);
}

} // namespace
