// 60 s of a 44.1 kHz stereo single-rate stream (genr, factor 6, 40 ms blocks) made by the
// project's writer, decoded through the fake codec by CAuvelaRenderer into the real audio
// player's stream and session, mixed into a device that drops the blocks. The bench plays the
// engine's part: packets up to 2 s ahead of the player's time, a time sync every 100 ms and
// the device's time moved by each block it takes. Reported: the stream's 60 s against the
// time it took (the real-time ratio), and DoAudio runs per packet, decodes and
// rebuffer reports (none expected on this road).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_player_host.h"
#include "tests/support/audio/auvela_renderer_stand_ins.h"
#include "tests/support/audio/fake_audio_device.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/audio/recording_error_messages.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

// One benchmark builds a synthetic interleaved stream once, then plays it from start to end in
// each iteration with a fresh Road. Road wires platform, engine, session, player and renderer
// together; Start sends the header and the first packets and resumes playback, and Play then
// drives everything from a simulated device clock. No real time passes between blocks: a block
// written by the session lets the clock advance, the player's new time decides how many more
// packets go to the renderer, and the loop repeats. Start must succeed before Play is called, and
// both leave the reason for a failure in a field that the benchmark reports.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 38;
constexpr uint32_t kFramesPerBlock = 6;
// 38 * 6 = 228 bytes, the size of one stored block.
constexpr uint32_t kBlockBytes = kFrameBytes * kFramesPerBlock;
constexpr uint32_t kBlockMs = 40;
constexpr uint32_t kFactor = 6;
// Counts both channels: 44100 * 2 * 40 / 1000 = 3528 samples, or 1764 stereo frames.
constexpr uint32_t kSamplesPerBlock = kRate * 2 * kBlockMs / 1000;
constexpr uint32_t kAheadMs = 2000;
constexpr uint32_t kStreamMs = 60000;

using audio_test::EnginePlayer;
using audio_test::PlayerContext;

// The stream's packets, one stored block each.
std::vector<AuvelaPacket> RoadPackets()
{
    // 60000 / 40 = 1500 blocks, which divide evenly into 250 groups of 6, so the division in the
    // loop below loses none.
    const uint32_t blocks = kStreamMs / kBlockMs;
    const std::vector<uint16_t> pattern = AuvelaGenericPattern(kFactor, kFramesPerBlock);
    AuvelaBytes stored;
    for (uint32_t sb = 0; sb < blocks / kFactor; ++sb) {
        AuvelaBytes frames;
        for (uint32_t i = 0; i < kFactor * kFramesPerBlock; ++i) {
            AuvelaBytes frame(kFrameBytes, 0x33);
            // A running number over the whole stream, written high byte first into the frame.
            // Frame 300 starts with 0x01 0x2C. There are 9000 frames, so two bytes hold the number
            // without repeats and make each frame distinct.
            const uint32_t n = sb * kFactor * kFramesPerBlock + i;
            frame[0] = uint8_t(n >> 8);
            frame[1] = uint8_t(n);
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        // The interleaving is done per group of 36 frames, or 1368 bytes, because that is the span
        // the pattern is built for.
        const AuvelaBytes interleaved = AuvelaInterleaveGeneric(frames, kFrameBytes, pattern);
        stored.insert(stored.end(), interleaved.begin(), interleaved.end());
    }
    return AuvelaPacketRun(stored, kBlockBytes, kFactor, 0, 0, kBlockMs, std::set<size_t>());
}

// One play of the stream from set-up to the end.
class Road {
public:
    // The packets are held by reference, so the caller's vector must outlive the Road.
    explicit Road(const std::vector<AuvelaPacket>& packets) : m_packets(packets)
    {
        // Installed before the session is made, so that the session's device comes from here. The
        // pointer stays null until the factory is called, which is why Play tests it.
        CQZAudioDevice::SetFactory([this]() -> CQZAudioDevice* {
            device = new audio_test::FakeAudioDevice;
            device->recordsWrites = false;
            return device;
        });
        QZSetAudioPlayerFactory(nullptr);
        platform = engine_test::FakeMediaPlatform::Make();
        engine = engine_test::FakeEngine::Make(platform);
        engineUnknown = static_cast<IQZInterruptState*>(engine);
        context = new PlayerContext(engineUnknown);
        session = new CQZAudioSession;
        session->AddRef();
        session->Init(engineUnknown);
        // The query returns a reference that is dropped once the session has been given the mutex.
        // The platform is released after the session in the destructor.
        IQZMutex* coreMutex = nullptr;
        platform->QueryInterface(IID_IQZMutex, reinterpret_cast<void**>(&coreMutex));
        session->SetCoreMutex(coreMutex);
        QZReleaseAndNull(coreMutex);
        session->CreateAudioPlayer(audio);
        // Both pointers name the same object, and the destructor releases it once, through audio.
        player = static_cast<QZAudioPlayer*>(audio);
        player->Init(context);
        errors = new audio_test::RecordingErrorMessages;
        errors->AddRef();
        errors->droppedSeverity = 7;
        // This object and the context are held without AddRef and removed with plain delete,
        // unlike the reference-counted ones around them.
        enginePlayer = new EnginePlayer(static_cast<IQZAudioPlayer*>(player), errors);
        engineStream = new audio_test::AuvelaEngineStream;
        engineStream->AddRef();
        renderer = new CAuvelaRenderer;
        renderer->AddRef();
        // The fake codec has to agree with the sizes the header announces and the packets carry.
        codec.frameBytes = kFrameBytes;
        codec.samplesPerBlock = kSamplesPerBlock;
    }
    ~Road()
    {
        // The renderer goes first, since it was started with the engine stream and the player
        // wrapper, and the platform goes last, since the others were built on it.
        renderer->EndStream();
        renderer->Release();
        // Still null if Start failed before creating the header.
        if (header)
            header->Release();
        engineStream->Release();
        session->Close();
        audio->Release();
        session->Release();
        delete enginePlayer;
        errors->Release();
        delete context;
        engine->Release();
        platform->Close();
        platform->Release();
        // The factory captures this Road, so it is removed before the object is gone. The next
        // iteration installs its own.
        CQZAudioDevice::SetFactory(nullptr);
    }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Brings the chain up in order: renderer, header, player set-up and seek, the first 2 s of
    // packets, resume, and the time sync for 0. The first failure stops it, and the destructor
    // copes with the partly started state.
    bool Start()
    {
        AuvelaV5Fields fields;
        fields.interleaverId = "genr";
        fields.interleaveFactor = kFactor;
        fields.blockSize = kBlockBytes;
        fields.frameSize = kFrameBytes;
        // 228 * 60000 / 40 = 342000 bytes per minute. Multiplying first keeps the division exact.
        fields.bytesPerMinute = kBlockBytes * 60000 / kBlockMs;
        // 44100 fits the 16-bit field, whose limit is 65535; a rate of 88200 would be cut.
        fields.sampleRate = fields.actualSampleRate = uint16_t(kRate);
        fields.channels = 2;
        if (QZ_FAILED(renderer->InitPlugin(engineUnknown)) || QZ_FAILED(renderer->StartStream(engineStream, enginePlayer)))
            return Fail("the renderer did not start");
        CreateValuesCCF(header, platform);
        IQZBuffer* opaque = nullptr;
        const AuvelaBytes stored = AuvelaHeaderV5(fields);
        CreateAndSetBufferCCF(opaque, stored.data(), uint32_t(stored.size()), platform);
        header->SetPropertyBuffer("OpaqueData", opaque);
        opaque->Release();
        IQZBuffer* flags = nullptr;
        // The order of these two entries has to match the rule number that Feed gives a packet.
        const AuvelaBytes table = AuvelaRuleFlags({0x0002, 0});
        CreateAndSetBufferCCF(flags, table.data(), uint32_t(table.size()), platform);
        header->SetPropertyBuffer("KDFF 1.0 Flags", flags);
        flags->Release();
        header->SetPropertyULONG32("Duration", kStreamMs);
        if (QZ_FAILED(renderer->OnHeader(header)))
            return Fail("the header was refused");
        uint32_t granularity = 0;
        if (QZ_FAILED(player->Setup(granularity)) || QZ_FAILED(player->Seek(0)))
            return Fail("the player was not set up");
        // Data is delivered before the resume, so that the renderer has packets to decode when the
        // session starts to pull blocks.
        if (!Feed(kAheadMs))
            return false;
        header->SetPropertyULONG32("Resumed", 1);
        if (QZ_FAILED(player->Resume()))
            return Fail("the player did not resume");
        // The getter's references are kept in this list until the resume call has returned, then
        // released one by one.
        std::vector<IUnknown*> streams;
        for (uint16_t i = 0; i < player->GetAudioStreamCount(); ++i)
            streams.push_back(player->GetCQZAudioStream(i));
        player->ManageAudioStreams(streams.data(), uint32_t(streams.size()), QZ_AUDIO_STREAMS_RESUME, 0);
        for (IUnknown* stream : streams)
            stream->Release();
        // Success yields true without evaluating the right side; otherwise Fail stores the message
        // and yields false.
        return QZ_SUCCEEDED(renderer->OnTimeSync(0)) || Fail("the first time sync failed");
    }
    // The session writes blocks until the device's time reaches the stream's end.
    bool Play()
    {
        // The session is set up by now, so this only reads its block length.
        const uint32_t granularity = session->SetGranularity(0);
        // Blocks written before this point are left out, so the difference taken in the loop
        // starts at 0.
        const int writesBefore = device ? device->writeCount : 0;
        uint32_t played = 0;
        uint32_t lastSync = 0;
        int idle = 0;
        while (m_ulDeviceMs < kStreamMs) {
            if (QZ_FAILED(session->PlayAudio(1)))
                return Fail("PlayAudio failed");
            // The device plays one block a turn of those it holds.
            if (!device || uint32_t(device->writeCount - writesBefore) <= played) {
                // Counts idle turns in a row; the 1001st ends the run, so a stalled session cannot
                // loop forever.
                if (++idle > 1000)
                    return Fail("the session stopped writing");
                continue;
            }
            idle = 0;
            ++played;
            m_ulDeviceMs += granularity;
            // The device reports its new position first, because the player's time read on the
            // next line depends on it.
            device->SendTimeSync(m_ulDeviceMs);
            const uint32_t now = player->GetCurrentPlayBackTime();
            if (!Feed(now + kAheadMs))
                return false;
            // Start already sent the sync for 0, so the next is due at 100 ms or later. The
            // interval counts from the last sync sent: after one at 120, the next comes at 220 at
            // the earliest.
            if (now - lastSync >= 100) {
                lastSync = now;
                if (QZ_FAILED(renderer->OnTimeSync(now)))
                    return Fail("a time sync failed");
            }
        }
        return true;
    }
    uint32_t DoAudioRuns() const { return renderer->DoAudioRuns(); }
    size_t Decodes() const { return codec.decodes.size(); }
    size_t RebufferReports() const { return engineStream->reports.size(); }

    audio_test::FakeAudioDevice* device = nullptr;
    // Points at string literals, so nothing has to be freed and it is valid until SkipWithError
    // reads it.
    const char* failure = "";

private:
    bool Fail(const char* pszWhat)
    {
        failure = pszWhat;
        return false;
    }
    // Sends the packets whose time lies before ulEnd and stops at the first one at or past it. The
    // position is kept between calls, so a packet is sent once, and a call with nothing new to
    // send does no harm.
    bool Feed(uint32_t ulEnd)
    {
        for (; m_next < m_packets.size() && m_packets[m_next].time < ulEnd; ++m_next) {
            const AuvelaPacket& p = m_packets[m_next];
            IQZPacket* packet = nullptr;
            CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
            IQZBuffer* buffer = nullptr;
            CreateAndSetBufferCCF(buffer, p.data.data(), uint32_t(p.data.size()), platform);
            // The last argument is the packet's place in the table set up in Start: nonzero flags
            // give 0, where 0x0002 stands, and zero flags give 1.
            packet->Set(buffer, p.time, 0, 0, p.ruleFlags ? 0 : 1);
            buffer->Release();
            const QZRESULT r = renderer->OnPacket(packet, 0);
            // Both local references are gone before the result is looked at, so a refused packet
            // does not leak.
            packet->Release();
            if (QZ_FAILED(r))
                return Fail("a packet was refused");
        }
        // Play keeps calling Feed while the last 2 s are played out, so the flag makes sure the
        // end is announced once.
        if (m_next == m_packets.size() && !m_bEnded) {
            m_bEnded = true;
            renderer->OnEndofPackets();
        }
        return true;
    }

    const std::vector<AuvelaPacket>& m_packets;
    size_t m_next = 0;
    bool m_bEnded = false;
    uint32_t m_ulDeviceMs = 0;
    engine_test::FakeMediaPlatform* platform = nullptr;
    engine_test::FakeEngine* engine = nullptr;
    IUnknown* engineUnknown = nullptr;
    PlayerContext* context = nullptr;
    CQZAudioSession* session = nullptr;
    CQZAudioPlayer* audio = nullptr;
    QZAudioPlayer* player = nullptr;
    audio_test::RecordingErrorMessages* errors = nullptr;
    EnginePlayer* enginePlayer = nullptr;
    audio_test::AuvelaEngineStream* engineStream = nullptr;
    CAuvelaRenderer* renderer = nullptr;
    FakeCodecEntries codec;
    IQZValues* header = nullptr;
};

void BM_SixtySecondsOfGenrThroughTheRenderer(benchmark::State& state)
{
    // Built outside the loop, so making and interleaving the stream is not part of the measured
    // time.
    const std::vector<AuvelaPacket> packets = RoadPackets();
    double seconds = 0;
    double doAudioPerPacket = 0;
    double decodes = 0;
    double rebuffers = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Road road(packets);
        if (!road.Start() || !road.Play()) {
            state.SkipWithError(road.failure);
            return;
        }
        // The span covers construction, Start and Play but not the destructor, which runs after
        // this at the end of the iteration. The library's own time per iteration includes that
        // teardown.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // These three are overwritten, not summed, so the counters show the last play.
        doAudioPerPacket = double(road.DoAudioRuns()) / double(packets.size());
        decodes = double(road.Decodes());
        rebuffers = double(road.RebufferReports());
    }
    // Uses the sum over all iterations: 10 plays of 60 s in 2 s of work give a ratio of 300.
    state.counters["realtime_ratio"] = double(kStreamMs) / 1000.0 * double(state.iterations()) / seconds;
    state.counters["doaudio_per_packet"] = doAudioPerPacket;
    state.counters["decodes"] = decodes;
    state.counters["rebuffer_reports"] = rebuffers;
    state.counters["packets"] = double(packets.size());
}

BENCHMARK(BM_SixtySecondsOfGenrThroughTheRenderer)->Unit(benchmark::kMillisecond);

}  // namespace
