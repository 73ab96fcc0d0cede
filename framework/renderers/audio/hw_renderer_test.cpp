/*
 * Runs the hardware renderer under GoogleTest against a fake engine player and a fake platform.
 * The fixture builds a renderer, feeds it a header and packets, and reads the results from the
 * renderer, its wrapper and the hardware player it installed. Without a maker of its own a test
 * gets a queue that cannot be created, which is enough to check state; the end-to-end tests pass a
 * maker that builds a queue on a WAV or null sink. They call MakeRenderer, then Start, then Setup,
 * Resume and OnBegin before delivering packets, and compare the time syncs collected by the fake
 * player with the audio played.
 */
#include "framework/renderers/audio/hw_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/engine/renderer_factories.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/ewac_stream.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// The engine's player as the renderer sees it: the audio player manager whose Replace takes
// the hardware player (and gives it this as its context: the platform's scheduler and a
// recording time-sync response), or a player without a manager.
class FakeEnginePlayer final : public IQZAudioPlayerManager, public IQZAudioPlayerResponse {
public:
    explicit FakeEnginePlayer(IUnknown* pPlatform) : m_pPlatform(pPlatform) {}
    ~FakeEnginePlayer() { QZReleaseAndNull(replacement); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The cast picks one of the two interface bases for IUnknown, so queries for it yield one
        // pointer. With offersManager false the manager entry is null, which makes this an engine
        // without a manager.
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IQZAudioPlayerManager*>(this)},
            {&IID_IQZAudioPlayerManager, offersManager ? static_cast<IQZAudioPlayerManager*>(this) : nullptr},
            QZ_QI_ENTRY(IQZAudioPlayerResponse),
        };
        if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
            return QZR_OK;
        // Interfaces not listed above are asked of the platform, so one context pointer serves for
        // both the player and the platform's services.
        return m_pPlatform->QueryInterface(iid, out);
    }
    // Release never deletes, because the fixture's unique_ptr owns the object. A test can
    // therefore read refs at the end to find unreturned references.
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
    QZRESULT Replace(IQZAudioPlayer* pAudioPlayer) override
    {
        // The new player is referenced before the old one is released, so passing the player
        // already held cannot destroy it in between.
        pAudioPlayer->AddRef();
        QZReleaseAndNull(replacement);
        replacement = pAudioPlayer;
        // The player is kept and initialised even when replaceResult is a failure, so the "replace
        // fails" case still finds a hardware player.
        replacement->Init(static_cast<IQZAudioPlayerManager*>(this));
        return replaceResult;
    }
    QZRESULT Remove(IQZAudioPlayer*) override { return QZR_FAIL; }
    QZRESULT OnTimeSync(uint32_t ulTime) override
    {
        syncs.push_back(ulTime);
        return QZR_OK;
    }

    int refs = 0;
    bool offersManager = true;
    QZRESULT replaceResult = QZR_OK;
    IQZAudioPlayer* replacement = nullptr;
    std::vector<uint32_t> syncs;

private:
    IUnknown* m_pPlatform;
};

class HwRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        enginePlayer = std::make_unique<FakeEnginePlayer>(platform);
    }
    void TearDown() override
    {
        // Tests that end their renderer themselves set the pointer to null, which skips this
        // block. The renderer goes first, then the engine player with its replacement, and the
        // platform last, because the engine player uses the platform without holding a reference.
        if (renderer) {
            renderer->EndStream();
            renderer->Release();
        }
        enginePlayer.reset();
        platform->Close();
        platform->Release();
    }
    // A renderer whose queues are made by the maker (none: a queue cannot be made).
    void MakeRenderer(AQWrapper::QueueMaker maker = nullptr)
    {
        // The default maker reports an error, so fed frames stay waiting in the wrapper, where the
        // seek test counts them.
        renderer = new HwRenderer(maker ? std::move(maker)
                                        : [](const AudioStreamBasicDescription&, AudioQueueOutputCallback, void*,
                                             AudioQueueRef*) { return kAudio_MemFullError; });
        renderer->AddRef();
    }
    IQZBuffer* Buffer(const AuvelaBytes& bytes)
    {
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, bytes.data(), uint32_t(bytes.size()), platform);
        return buffer;
    }
    IQZValues* Header(const std::optional<AuvelaBytes>& opaque, const std::optional<AuvelaBytes>& flags)
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, platform);
        for (const auto& [name, bytes] : {std::pair{"OpaqueData", opaque}, std::pair{"KDFF 1.0 Flags", flags}}) {
            // An absent optional leaves the property out altogether, which is not the same as
            // setting an empty buffer.
            if (!bytes)
                continue;
            IQZBuffer* buffer = Buffer(*bytes);
            values->SetPropertyBuffer(name, buffer);
            buffer->Release();
        }
        values->SetPropertyULONG32("StreamNumber", 0);
        return values;
    }
    // Just the result of OnHeader is returned, so a test can expect a bad header to fail while the
    // two calls before it must succeed. Those use EXPECT because the ASSERT macros need a function
    // returning void.
    QZRESULT Start(const std::optional<AuvelaBytes>& opaque, const std::optional<AuvelaBytes>& flags)
    {
        EXPECT_EQ(QZR_OK, renderer->InitPlugin(platform));
        EXPECT_EQ(QZR_OK, renderer->StartStream(nullptr, static_cast<IQZAudioPlayerManager*>(enginePlayer.get())));
        IQZValues* header = Header(opaque, flags);
        const QZRESULT res = renderer->OnHeader(header);
        header->Release();
        return res;
    }
    QZRESULT Feed(const AuvelaPacket& packet)
    {
        IQZPacket* qzPacket = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&qzPacket), platform);
        IQZBuffer* buffer = Buffer(packet.data);
        qzPacket->Set(buffer, packet.time, 0, 0, 0);
        buffer->Release();
        const QZRESULT res = renderer->OnPacket(qzPacket, 0);
        qzPacket->Release();
        return res;
    }
    // Null until Replace has been called. The static_cast checks nothing and relies on the
    // renderer installing a CQZAudioPlayer_new.
    CQZAudioPlayer_new* HardwarePlayer() const { return static_cast<CQZAudioPlayer_new*>(enginePlayer->replacement); }

    engine_test::FakeMediaPlatform* platform = nullptr;
    std::unique_ptr<FakeEnginePlayer> enginePlayer;
    HwRenderer* renderer = nullptr;
};

// The expected rule is the index of the first 0x0002 entry, or 0 if there is none: 0, 1, 2 gives
// 2, and 1, 1 gives 0. In the first case the count says 5 while two flags are present, and just
// those two are taken.
TEST_F(HwRendererTest, TheRuleComesFromTheFirstKeyFrameFlag)
{
    struct Case {
        const char* name;
        std::optional<AuvelaBytes> flags;
        std::vector<uint16_t> taken;
        uint16_t rule;
    };
    const std::vector<Case> cases = {
        {"count beyond the flags present", AuvelaRuleFlags({0x0001, 0x0002}, 5), {0x0001, 0x0002}, 1},
        {"no buffer", std::nullopt, {}, 0},
        {"0, 1, 2", AuvelaRuleFlags({0x0000, 0x0001, 0x0002}), {0, 1, 2}, 2},
        {"1, 1", AuvelaRuleFlags({0x0001, 0x0001}), {1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRenderer();
        ASSERT_EQ(QZR_OK, Start(EwacHeader(EwacTestTone()), c.flags));
        EXPECT_EQ(c.rule, renderer->DepacketizerRule());
        if (c.flags) {
            ASSERT_NE(nullptr, renderer->RuleFlags());
            EXPECT_EQ(c.taken, renderer->RuleFlags()->flags);
        } else {
            EXPECT_EQ(nullptr, renderer->RuleFlags());
        }
        // MakeRenderer overwrites the pointer, so each case ends its own renderer. The null keeps
        // TearDown from releasing it twice; after a failed ASSERT the pointer is still set and
        // TearDown cleans up.
        renderer->EndStream();
        renderer->Release();
        renderer = nullptr;
    }
}

TEST_F(HwRendererTest, TheQueueFormatIsAacLowComplexityAtTheStreamsRateAndChannels)
{
    MakeRenderer();
    ASSERT_EQ(QZR_OK, Start(EwacHeader(EwacTestTone()), AuvelaRuleFlags({0x0002})));
    const AudioStreamBasicDescription& f = renderer->QueueFormat();
    EXPECT_EQ(44100.0, f.mSampleRate);
    EXPECT_EQ(0x61616320u, f.mFormatID);
    EXPECT_EQ(2u, f.mFormatFlags);
    // Zero bytes per packet, bytes per frame and bits per channel describe compressed audio with
    // packets of varying size.
    EXPECT_EQ(0u, f.mBytesPerPacket);
    EXPECT_EQ(1024u, f.mFramesPerPacket);
    EXPECT_EQ(0u, f.mBytesPerFrame);
    EXPECT_EQ(2u, f.mChannelsPerFrame);
    EXPECT_EQ(0u, f.mBitsPerChannel);
    EXPECT_EQ(0u, f.mReserved);

    // Both outputs start with values that must not survive, so the checks show that GetDisplayType
    // writes them.
    uint32_t flags = 7;
    IQZBuffer* buffer = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(QZR_OK, renderer->GetDisplayType(flags, buffer));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(nullptr, buffer);
    EXPECT_TRUE(renderer->IsPacketDeliveryEnabled());
    EXPECT_FALSE(renderer->IsBufferingEnabled());
}

TEST_F(HwRendererTest, AnUnreadableHeaderStartsNothing)
{
    // Each of these three inputs differs from a readable header in one respect, so a rejection can
    // be put down to that change.
    AuvelaBytes cut = EwacHeader(EwacTestTone());
    cut.resize(40);
    EwacStream silentRate = EwacTestTone();
    silentRate.sampleRate = 0;
    EwacStream noChannels = EwacTestTone();
    noChannels.channels = 0;
    struct Case {
        const char* name;
        std::optional<AuvelaBytes> opaque;
    };
    const std::vector<Case> cases = {
        {"no opaque data", std::nullopt},
        {"cut short", cut},
        {"sample rate 0", EwacHeader(silentRate)},
        {"no channels", EwacHeader(noChannels)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRenderer();
        EXPECT_TRUE(QZ_FAILED(Start(c.opaque, AuvelaRuleFlags({0x0002}))));
        EXPECT_EQ(0u, renderer->QueueFormat().mFormatID);
        renderer->EndStream();
        renderer->Release();
        renderer = nullptr;
    }
}

// Each packet carries two frames: 2 wait after the first packet, still 2 after the one fed inside
// the seek, and 4 after the one that follows OnPostSeek. The dropped packet still reports QZR_OK.
TEST_F(HwRendererTest, PacketsBetweenPreAndPostSeekAreDropped)
{
    MakeRenderer();
    ASSERT_EQ(QZR_OK, Start(EwacHeader(EwacTestTone()), AuvelaRuleFlags({0x0002})));
    const std::vector<AuvelaPacket> packets = EwacPackets(EwacTestTone(), 2);
    ASSERT_EQ(QZR_OK, Feed(packets[0]));
    EXPECT_EQ(2u, renderer->Wrapper()->WaitingFrames());
    ASSERT_EQ(QZR_OK, renderer->OnPreSeek(0, 1000));
    ASSERT_EQ(QZR_OK, Feed(packets[1]));
    EXPECT_EQ(2u, renderer->Wrapper()->WaitingFrames());
    ASSERT_EQ(QZR_OK, renderer->OnPostSeek(0, 1000));
    ASSERT_EQ(QZR_OK, Feed(packets[2]));
    EXPECT_EQ(4u, renderer->Wrapper()->WaitingFrames());
}

// An error from Replace comes back as QZR_FAIL whatever its own code was. An engine player without
// a manager, or no engine player at all, is no error.
TEST_F(HwRendererTest, TheHardwarePlayerReplacesTheEnginesAudioPlayer)
{
    struct Case {
        const char* name;
        bool manager;
        QZRESULT replace;
        QZRESULT expected;
    };
    for (const Case& c : {Case{"replaced", true, QZR_OK, QZR_OK}, Case{"replace fails", true, QZR_UNEXPECTED, QZR_FAIL},
                          Case{"no manager", false, QZR_OK, QZR_OK}}) {
        SCOPED_TRACE(c.name);
        enginePlayer->offersManager = c.manager;
        enginePlayer->replaceResult = c.replace;
        MakeRenderer();
        EXPECT_EQ(c.expected, renderer->StartStream(nullptr, static_cast<IQZAudioPlayerManager*>(enginePlayer.get())));
        EXPECT_EQ(c.manager, HardwarePlayer() != nullptr);
        EXPECT_EQ(QZR_OK, renderer->StartStream(nullptr, nullptr));
        renderer->EndStream();
        renderer->Release();
        renderer = nullptr;
        // Dropped for each case, as HardwarePlayer would otherwise still show the player of the
        // case before.
        QZReleaseAndNull(enginePlayer->replacement);
    }
    // With the renderers and hardware players gone, the references they took on the engine player
    // must all have been returned.
    EXPECT_EQ(0, enginePlayer->refs);
    MakeRenderer();
    EXPECT_EQ(QZR_NOTIMPL, renderer->InitPlugin(nullptr));
}

// The stream plays through the renderer into the queue: packets are handed over while the
// renderer accepts them, time syncs run on the platform's scheduler meanwhile.
class HwRendererEndToEndTest : public HwRendererTest {
protected:
    // Pumps the run loop until the condition holds, with a deadline generous for a loaded machine.
    static bool Until(const std::function<bool()>& condition)
    {
        return runMainRunLoopUntil(condition, std::chrono::seconds(60));
    }
    // A failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void StartPlaying()
    {
        ASSERT_EQ(QZR_OK, Start(EwacHeader(EwacTestTone()), AuvelaRuleFlags({0x0002})));
        ASSERT_NE(nullptr, HardwarePlayer());
        uint32_t granularity = 0;
        ASSERT_EQ(QZR_OK, HardwarePlayer()->Setup(granularity));
        ASSERT_EQ(QZR_OK, HardwarePlayer()->Resume());
        ASSERT_EQ(QZR_OK, renderer->OnBegin(0));
    }
    // Hands over packets [first, last), pumping the scheduler while the renderer is full.
    void Deliver(const std::vector<AuvelaPacket>& packets, size_t first, size_t last)
    {
        for (size_t i = first; i < last; ++i) {
            ASSERT_TRUE(Until([&] {
                if (renderer->CanAcceptPackets())
                    return true;
                platform->Pump(5);
                return false;
            }));
            ASSERT_EQ(QZR_OK, Feed(packets[i]));
        }
    }
};

TEST_F(HwRendererEndToEndTest, AnAacStreamPlaysIntoTheSinkAsFFmpegDecodesItWithTimeSyncsFromTheQueue)
{
    const std::string wavPath = processTemporaryPath("hw_renderer", ".wav").string();
    // The sink is built when the renderer asks for a queue, as its format comes from the stream.
    // The outer shared pointer gives the maker and the test one common slot, null until then,
    // which is why the wait below tests it first.
    auto sinkHolder = std::make_shared<std::shared_ptr<WavFileAudioSink>>();
    MakeRenderer([sinkHolder, wavPath](const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                                       void* user, AudioQueueRef* queue) {
        AudioSinkFormat sinkFormat;
        AudioQueueSinkFormatForStream(&format, &sinkFormat);
        *sinkHolder = std::make_shared<WavFileAudioSink>(sinkFormat, wavPath);
        return AudioQueueNewOutputWithSink(&format, callback, user, nullptr, *sinkHolder, queue);
    });
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    const std::vector<AuvelaPacket> packets = EwacPackets(EwacTestTone(), 3);
    ASSERT_NO_FATAL_FAILURE(Deliver(packets, 0, packets.size()));
    ASSERT_EQ(QZR_OK, renderer->OnEndofPackets());

    // An AAC frame decodes to 1024 samples per channel, so 100 frames would make 102,400 samples,
    // or about 2,322 ms at 44,100 Hz. The check of the last sync uses the same conversion.
    const int64_t total = int64_t(EwacTestTone().frames.size()) * 1024;
    ASSERT_TRUE(Until([&] {
        platform->Pump(5);
        return *sinkHolder && (*sinkHolder)->framesPlayed() == total;
    }));
    // The time syncs followed the queue's clock up to the end of the stream.
    platform->Pump(25);
    const std::vector<uint32_t>& syncs = enginePlayer->syncs;
    ASSERT_FALSE(syncs.empty());
    for (size_t i = 1; i < syncs.size(); ++i)
        EXPECT_GE(syncs[i], syncs[i - 1]);
    EXPECT_NEAR(double(total) * 1000 / 44100, syncs.back(), 1);
    EXPECT_EQ(syncs.back(), HardwarePlayer()->GetCurrentPlayBackTime());

    renderer->EndStream();
    // The file is read back after the stream has ended and the sink has closed, so the comparison
    // covers the complete output.
    ASSERT_TRUE((*sinkHolder)->close());
    const auto wav = readWavFile(wavPath);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(2, wav->channels);
    EXPECT_EQ(44100u, wav->sampleRate);
    const std::vector<float> played = wav->samples<float>();
    const std::vector<float> reference = FFmpegDecodeToFloat(EwacTestTone().adtsPath);
    // Fatal on a mismatch, because the loop below indexes both arrays by the length of played.
    ASSERT_EQ(reference.size(), played.size());
    float worst = 0;
    for (size_t i = 0; i < played.size(); ++i)
        worst = std::max(worst, std::fabs(played[i] - reference[i]));
    // The limit is one step of 16-bit audio and applies to the worst single sample, not to an
    // average.
    EXPECT_LE(worst, 1.0f / 32768);
}

TEST_F(HwRendererEndToEndTest, PauseHoldsTheTimeAndASeekRestartsTheQueueFromTheTarget)
{
    // The sink's time moves when the test advances this clock, so the expected times do not depend
    // on the speed of the machine.
    auto clock = std::make_shared<AudioTestClock>();
    auto sink = std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::Float32, 44100, 2}, clock, 1 << 22);
    MakeRenderer([sink](const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback, void* user,
                        AudioQueueRef* queue) {
        return AudioQueueNewOutputWithSink(&format, callback, user, nullptr, sink, queue);
    });
    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    const std::vector<AuvelaPacket> packets = EwacPackets(EwacTestTone(), 2);
    ASSERT_NO_FATAL_FAILURE(Deliver(packets, 0, 50));
    AQWrapper* wrapper = renderer->Wrapper();
    // Three buffers of 20 frames are decoded into the sink before its clock moves.
    ASSERT_TRUE(Until([&] { return sink->framesWritten() >= 60 * 1024; }));
    // The 60 frames written last about 1,393 ms, so this half second stays within audio the sink
    // already has.
    clock->advance(0.5);
    platform->Pump(25);
    EXPECT_NEAR(500, enginePlayer->syncs.back(), 1);

    ASSERT_EQ(QZR_OK, renderer->OnPause(500));
    ASSERT_EQ(QZR_OK, HardwarePlayer()->Pause());
    // The clock moves on while the player is paused, and the last sync must stay at 500 ms instead
    // of reaching 1,000 ms.
    clock->advance(0.5);
    platform->Pump(50);
    EXPECT_NEAR(500, enginePlayer->syncs.back(), 1);

    // The seek: the queue empties, packets inside the seek are dropped, and the queue starts
    // again by itself on the frames from the target.
    const size_t target = 43;  // frames 86 on, from 1,996 ms
    ASSERT_EQ(QZR_OK, renderer->OnPreSeek(500, packets[target].time));
    ASSERT_EQ(QZR_OK, HardwarePlayer()->Seek(packets[target].time));
    // Deliver stopped short of packet 50, so this one is new. Fed inside the seek it must leave
    // nothing waiting, although the call succeeds.
    ASSERT_EQ(QZR_OK, Feed(packets[50]));
    EXPECT_EQ(0u, wrapper->WaitingFrames());
    ASSERT_EQ(QZR_OK, renderer->OnPostSeek(500, packets[target].time));
    ASSERT_NO_FATAL_FAILURE(Deliver(packets, target, packets.size()));
    EXPECT_TRUE(wrapper->IsRunning());
    ASSERT_EQ(QZR_OK, HardwarePlayer()->Resume());
    ASSERT_EQ(QZR_OK, renderer->OnBegin(packets[target].time));
    // Before the clock moves again the player already reports the exact target, so its time base
    // comes from the seek and not from the 500 ms played.
    EXPECT_EQ(packets[target].time, HardwarePlayer()->GetCurrentPlayBackTime());
    // The sink had reached this total once before the seek; the count since the start ties the 60
    // frames to the new position.
    ASSERT_TRUE(Until([&] { return wrapper->FramesSinceStart() >= 60 && sink->framesWritten() >= 60 * 1024; }));
    clock->advance(0.1);
    platform->Pump(25);
    EXPECT_NEAR(packets[target].time + 100, enginePlayer->syncs.back(), 1);
    EXPECT_NEAR(packets[target].time + 100, HardwarePlayer()->GetCurrentPlayBackTime(), 1);
}

} // namespace
