// Eight audio streams of 44.1 kHz stereo over two audio players, each written in 5 ms buffers
// from its pool with a history of the last 1.5 s kept, mixed by the session's PlayAudio into a
// stand-in device that drops the blocks: the time per 50 ms block against eight bare mix engines
// mixing the same PCM into one block. A counting allocator reports the heap allocations per
// block after warm-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/framework_audio/pcm_bench_source.h"
#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/audio/audio_stream.h"
#include "framework/audio/mix_engine.h"
#include "tests/support/audio/audio_session_test_context.h"
#include "tests/support/audio/fake_audio_device.h"
#include "tests/support/counting_new.h"

namespace {

// Two benchmarks do the same 50 ms of eight-voice mixing, one through the full session path and
// one on mix engines alone, so the gap between them is the cost of buffers, streams, players and
// session. StreamBenchSession owns the objects of the first path and keeps one running clock,
// which stamps the buffers and picks the PCM to copy. Its Block method fills all streams for one
// span of time and only then asks the session to mix. Streams must exist before their players are
// set up, and both are resumed before the first Block. The noise is seeded, so both benchmarks mix
// equal samples on each run.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlockMs = 50;
constexpr uint32_t kBufferMs = 5;
constexpr int kPlayers = 2;
constexpr int kStreamsPerPlayer = 4;
// Integer division: 44100 * 5 / 1000 gives 220 frames, which is 880 bytes of 16-bit stereo.
constexpr uint32_t kFramesPerBuffer = kRate * kBufferMs / 1000;
constexpr uint32_t kFramesPerBlock = kRate * kBlockMs / 1000;
constexpr int kWarmUpBlocks = 100;

// One second of stereo noise per stream, at a level that eight of them sum below full scale.
std::vector<int16_t> StreamBenchNoise(unsigned seed)
{
    std::mt19937 rng(seed);
    // Eight peaks of 3000 add up to 24000, under the 16-bit limit of 32767, so the mix does not
    // reach clipping.
    std::uniform_int_distribution<int> d(-3000, 3000);
    std::vector<int16_t> v(static_cast<size_t>(kRate) * 2);
    for (int16_t& s : v)
        s = static_cast<int16_t>(d(rng));
    return v;
}

// The session on the stand-in device with two players of four streams each, set up and playing.
class StreamBenchSession {
public:
    StreamBenchSession()
    {
        // The factory hands the device to the session and keeps a pointer here for its write
        // count. It captures this, so the destructor has to clear it.
        CQZAudioDevice::SetFactory([this]() -> CQZAudioDevice* {
            device = new audio_test::FakeAudioDevice;
            device->recordsWrites = false;
            return device;
        });
        QZSetAudioPlayerFactory(nullptr);
        session = new CQZAudioSession;
        session->AddRef();
        session->Init(&context);
        session->SetCoreMutex(context.coreMutex);
        for (int p = 0; p < kPlayers; ++p) {
            CQZAudioPlayer* made = nullptr;
            session->CreateAudioPlayer(made);
            auto* player = static_cast<QZAudioPlayer*>(made);
            player->Init(&context);
            players.push_back(player);
            for (int s = 0; s < kStreamsPerPlayer; ++s) {
                QZAudioStream* stream = nullptr;
                player->CreateAudioStream(stream);
                stream->Init(QZAudioFormat{2, 16, kRate, 0}, nullptr);
                streams.push_back(stream);
                // The seed is the count after the push, so it runs from 1 to 8 and matches the s +
                // 1 used for the bare engines.
                pcm.push_back(StreamBenchNoise(static_cast<unsigned>(streams.size())));
            }
        }
        // Setup runs after both players have all their streams with their formats.
        for (QZAudioPlayer* player : players) {
            uint32_t granularity = 0;
            player->Setup(granularity);
        }
        for (QZAudioStream* stream : streams)
            stream->SaveLastNMilliSeconds(true, 1500);
        for (QZAudioPlayer* player : players)
            player->Resume();
        for (QZAudioStream* stream : streams)
            stream->Resume();
    }
    ~StreamBenchSession()
    {
        // Streams go first, then the session is closed while its players still exist, and the
        // session's own reference is dropped last.
        for (QZAudioStream* stream : streams)
            stream->Release();
        session->Close();
        for (QZAudioPlayer* player : players)
            player->Release();
        session->Release();
        CQZAudioDevice::SetFactory(nullptr);
    }
    StreamBenchSession(const StreamBenchSession&) = delete;
    StreamBenchSession& operator=(const StreamBenchSession&) = delete;

    // Writes the next block's time into every stream in 5 ms buffers from the stream's pool,
    // then the session mixes and writes one block.
    bool Block()
    {
        for (size_t s = 0; s < streams.size(); ++s) {
            // Ten buffers per stream, so one block costs 80 pool requests and 80 writes.
            for (uint32_t ms = 0; ms < kBlockMs; ms += kBufferMs) {
                IQZBuffer* buffer = nullptr;
                if (QZ_FAILED(streams[s]->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&buffer))) || !buffer ||
                    QZ_FAILED(buffer->SetSize(kFramesPerBuffer * 4))) {
                    QZReleaseAndNull(buffer);
                    return false;
                }
                // Widening before the multiplication matters: in 32 bits, time * 44100 would
                // overflow after about 97 s of stream time. The remainder loops the one second of
                // noise.
                const size_t frame = (static_cast<size_t>(m_ulTime + ms) * kRate / 1000) % kRate;
                // At 995 ms the start is frame 43879, which leaves 221 frames, so with these
                // constants a full 220 are copied and the memset clears nothing. Other rates or
                // buffer lengths could reach the end of the noise, and the rest would then be
                // silence.
                const size_t frames = std::min<size_t>(kFramesPerBuffer, kRate - frame);
                std::memcpy(buffer->GetBuffer(), pcm[s].data() + frame * 2, frames * 4);
                std::memset(buffer->GetBuffer() + frames * 4, 0, (kFramesPerBuffer - frames) * 4);
                QZAudioData data{buffer, m_ulTime + ms, m_ulTime + ms == 0 ? 2u : 0u};
                const QZRESULT r = streams[s]->Write(&data);
                // The local reference is dropped before the result is checked, so a failed write
                // does not leak the buffer.
                buffer->Release();
                if (QZ_FAILED(r))
                    return false;
            }
        }
        // The clock moves once all streams hold the same 50 ms; a failed write returns earlier and
        // leaves it unchanged.
        m_ulTime += kBlockMs;
        return QZ_SUCCEEDED(session->PlayAudio(1));
    }

    audio_test::AudioSessionTestContext context;
    CQZAudioSession* session = nullptr;
    audio_test::FakeAudioDevice* device = nullptr;
    std::vector<QZAudioPlayer*> players;
    std::vector<QZAudioStream*> streams;
    std::vector<std::vector<int16_t>> pcm;

private:
    // Start of the next block in milliseconds. It runs on from warm-up into the measured loop.
    uint32_t m_ulTime = 0;
};

void BM_EightAudioStreamsThroughPlayAudio(benchmark::State& state)
{
    StreamBenchSession bench;
    // 100 blocks are 5 s of audio, well past the 1.5 s history, so the measured loop runs with the
    // history already filled.
    for (int i = 0; i < kWarmUpBlocks; ++i) {
        if (!bench.Block()) {
            state.SkipWithError("a block failed");
            return;
        }
    }
    const int writesBefore = bench.device->writeCount;
    long allocations = 0;
    {
        counting_new::Window window;
        for (auto _ : state) {
            if (!bench.Block()) {
                state.SkipWithError("a block failed");
                return;
            }
        }
        // The count is read while the window is still open, and covers the measured blocks without
        // set-up or warm-up.
        allocations = window.Count();
    }
    const double blocks = static_cast<double>(state.iterations());
    state.counters["allocations_per_block"] = static_cast<double>(allocations) / blocks;
    state.counters["device_blocks_per_block"] = (bench.device->writeCount - writesBefore) / blocks;
}

void BM_EightBareMixEnginesIntoOneBlock(benchmark::State& state)
{
    std::vector<std::unique_ptr<QZAudioSvcMixEngine>> engines;
    // The engines get raw pointers, so this vector has to keep the sources alive while they mix.
    std::vector<std::unique_ptr<PcmBenchSource>> sources;
    for (int s = 0; s < kPlayers * kStreamsPerPlayer; ++s) {
        engines.push_back(std::make_unique<QZAudioSvcMixEngine>());
        sources.push_back(std::make_unique<PcmBenchSource>(StreamBenchNoise(static_cast<unsigned>(s + 1))));
        if (QZ_FAILED(engines.back()->Init(kRate, kRate, 2, 2)) ||
            QZ_FAILED(engines.back()->SetSampleConverter(sources.back().get()))) {
            state.SkipWithError("no mix engine");
            return;
        }
    }
    std::vector<int16_t> block(static_cast<size_t>(kFramesPerBlock) * 2);
    for (auto _ : state) {
        // Reset for each block, then handed to the eight engines in turn as they mix into the same
        // memory.
        bool dirty = false;
        for (auto& engine : engines)
            engine->MixIntoBuffer(block.data(), static_cast<int32_t>(block.size() * 2), dirty, false);
        // These two calls keep the compiler from discarding a mix whose result is not read.
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_EightAudioStreamsThroughPlayAudio);
BENCHMARK(BM_EightBareMixEnginesIntoOneBlock);

}  // namespace
