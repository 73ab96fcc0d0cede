// The numbered WMV 8 file played end to end: a real player on the fake platform opens it by URL
// through the file source and the ASF reader, the real Windows Media renderers decode it, the
// pictures reach a recording site and the sound a recording audio stream. Every picture is shown
// in order (each known by its luma), the sound lasts as long as the audio stream, and after a
// seek the first picture shown is the one at the target, though decoding starts at the key frame
// before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/formats/asf/asf_file_format.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/renderers/wm/wm_renderers.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/runtime/qz_validator.h"
#include "framework/sources/file_source_hooks.h"
#include "tests/support/audio/recording_audio_stream.h"
#include "tests/support/numbered_video.h"
#include "tests/support/video/one_site_manager.h"
#include "tests/support/wm/asf_stream_packets.h"

namespace {

using audio_test::RecordingAudioStream;
using video_test::OneSiteManager;
using video_test::RecordingSite;

// The audio renderer writing into a recording stream of its own.
class RecordingWMAudioRenderer final : public CWMAudioRenderer {
public:
    RecordingAudioStream* stream = nullptr;

protected:
    ~RecordingWMAudioRenderer() override
    {
        if (stream)
            stream->Release();
    }
    QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream) override
    {
        auto* made = new RecordingAudioStream;
        made->AddRef();
        if (stream)
            stream->Release();
        stream = made;
        made->AddRef();
        pStream = static_cast<IQZAudioStream*>(made);
        return QZR_OK;
    }
    void RemovePlayerAudioStreams() override {}
};

// The video renderer decoding on the engine's turns, so that the run follows the pumped clock.
class EngineThreadWMVideoRenderer final : public CWMVideoRenderer {
public:
    bool ShouldDecodeOnSeparateThread() override { return false; }
};

struct ShownFrame {
    uint32_t time;
    int luma;
};

class WMEndToEndTest : public engine_test::PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        InstallASFFileFormatHook();
        InstallWMV8CodecEntries();
        validator = new QZValidator(platform);
        validator->AddRef();
        engine->Offer(IID_IQZValidator, validator);
        player->bRealFileSources = true;
        site->AddRef();
        QZGetRendererFactories().wmaRender = [this](IUnknown*& pOut) -> QZRESULT {
            audioRenderer = new RecordingWMAudioRenderer;
            audioRenderer->AddRef();
            return audioRenderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOut));
        };
        QZGetRendererFactories().wmvRender = [this](IUnknown*& pOut) -> QZRESULT {
            videoRenderer = new EngineThreadWMVideoRenderer;
            videoRenderer->AddRef();
            return videoRenderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOut));
        };
        site->surface->onBlt = [this](const uint8_t* pData, const QZBitmapInfoHeader& header) {
            // A point away from the white corner square.
            const int luma = header.width > 100 && header.height > 80 ? pData[80 * header.width + 100] : -1;
            shown.push_back({site->user && site->user->CurrentFrame() ? site->user->CurrentFrame()->time : 0, luma});
        };
    }
    CQZSiteManager* NewSiteManager() override
    {
        sites = new OneSiteManager(site);
        return sites;
    }
    void TearDown() override
    {
        if (audioRenderer)
            audioRenderer->Release();
        if (videoRenderer)
            videoRenderer->Release();
        PlayerRoadTest::TearDown();
        QZFileSourceHooks::SetASFFormatHook(nullptr);
        validator->Release();
        site->Release();
    }

    bool Start()
    {
        const std::string& path = numberedWmvPath();
        if (path.empty())
            return false;
        EXPECT_EQ(player->OpenURL(("file://" + path).c_str()), QZR_OK);
        EXPECT_EQ(player->Begin(), QZR_OK);
        return PumpUntil([this] { return player->IsPlaying() || !sinks->errors.empty(); }, 2000) &&
               sinks->errors.empty();
    }
    // The frame shown is frame N of the file when its luma is 20 + 20 N, give or take 6.
    static int FrameOf(int luma) { return (luma - 20 + 10) / 20; }

    QZValidator* validator = nullptr;
    RecordingSite* site = new RecordingSite;
    OneSiteManager* sites = nullptr;
    RecordingWMAudioRenderer* audioRenderer = nullptr;
    EngineThreadWMVideoRenderer* videoRenderer = nullptr;
    std::vector<ShownFrame> shown;
};

// The audio stream's length in samples per ffprobe, its packets' durations added up.
uint32_t ProbedAudioSamples(const std::string& path, uint32_t rate)
{
    const std::string command = "ffprobe -v error -select_streams a -show_entries packet=duration_time -of csv=p=0 '" +
                                path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    double total = 0;
    char line[64];
    while (pipe && std::fgets(line, sizeof line, pipe))
        total += std::atof(line);
    if (pipe)
        pclose(pipe);
    return uint32_t(total * rate + 0.5);
}

TEST_F(WMEndToEndTest, TheNumberedFilePlaysWithEveryPictureInOrderAndAllItsSound)
{
    ASSERT_TRUE(Start()) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_NE(videoRenderer, nullptr);
    ASSERT_NE(audioRenderer, nullptr);

    std::vector<int> frames;
    for (const ShownFrame& frame : shown) {
        const int n = FrameOf(frame.luma);
        EXPECT_NEAR(frame.luma, 20 + 20 * n, 6) << "at " << frame.time;
        if (frames.empty() || frames.back() != n)
            frames.push_back(n);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(videoRenderer->Statistics()->framesDropped.load(), 0u);

    ASSERT_NE(audioRenderer->stream, nullptr);
    uint64_t bytes = 0;
    for (const RecordingAudioStream::WriteRecord& block : audioRenderer->stream->writes)
        bytes += block.bytes;
    const uint32_t samples = uint32_t(bytes / 2);
    const uint32_t expected = ProbedAudioSamples(numberedWmvPath(), 44100);
    EXPECT_NEAR(double(samples), double(expected), 2048.0);
}

TEST_F(WMEndToEndTest, AfterASeekToTheMiddleThePictureAtTheTargetIsShownFirst)
{
    ASSERT_TRUE(Start()) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 200; }));
    ASSERT_EQ(player->Pause(), QZR_OK);
    constexpr uint32_t kTarget = 500;
    ASSERT_EQ(player->Seek(kTarget), QZR_OK);
    const size_t before = shown.size();
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && sinks->Count("PostSeek") > 0; }));
    AudioAt(kTarget);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_GT(shown.size(), before);

    // The picture whose time is the last at or before the target, though decoding starts at the key
    // frame before it: the pictures in between are passed over.
    wm_test::AsfStream stream;
    ASSERT_TRUE(wm_test::ReadAsfStream(numberedWmvPath(), true, stream));
    int key = -1;
    int atTarget = -1;
    for (size_t i = 0; i < stream.payloads.size(); ++i) {
        if (stream.payloads[i].timeMs > kTarget)
            continue;
        atTarget = int(i);
        if (stream.payloads[i].key)
            key = int(i);
    }
    ASSERT_GE(key, 0);
    ASSERT_GT(atTarget, key);
    EXPECT_EQ(FrameOf(shown[before].luma), atTarget);
    // Then the pictures run on in order to the last.
    std::vector<int> after;
    for (size_t i = before; i < shown.size(); ++i)
        after.push_back(FrameOf(shown[i].luma));
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
    EXPECT_EQ(after.back(), 9);
}

}  // namespace
