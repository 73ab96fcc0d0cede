// The pass-through test renderer at 1280x720 I420 into the recording site, on the real
// clocks: frames of a 30 fps stream are fed ahead, time syncs come every 100 ms of the steady
// clock, the decode thread decodes and the bench thread pumps the scheduler. Reported: the
// pacing error (display tick minus due tick on the smoothed clock; median and 99th
// percentile, targets 5 ms and 30 ms) and the drops; and, untimed, how many times the
// real-time rate of a 30 fps stream the display path runs (target 8).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ticks.h"
#include "tests/support/video/pass_through_video_renderer.h"
#include "tests/support/video/video_renderer_rig.h"

namespace {

// Drives a real renderer with synthetic packets and reads the outcome from the recording site.
// BenchRenderer wires context, stream, renderer and site together and tears them down again for
// every iteration. The pacing benchmark feeds packets, time syncs and scheduler pumps from one
// polling loop, then compares the recorded ticks with the due ones. The untimed benchmark sends
// its frames in one burst and uses its own clock for the rate. A frame is 1280 * 720 luma bytes
// plus half as many for chroma, 1,382,400 in all.
constexpr uint32_t kBenchFrameBytes = 1280 * 720 * 3 / 2;
constexpr uint32_t kBenchFrameMs = 33;

// The pointers are set by the member initialisers at the bottom, in declaration order, before the
// constructor body runs; source must stay above stream, which is built from it. The body takes one
// reference to each object and the destructor gives it back.
struct BenchRenderer {
    BenchRenderer()
    {
        context->AddRef();
        source->AddRef();
        stream->AddRef();
        site->AddRef();
        header->AddRef();
        renderer->AddRef();
        // The site learns its user before it is attached, so the pointer is in place for anything
        // AttachSite sets off.
        site->user = renderer;
        renderer->InitPlugin(context);
        renderer->StartStream(stream, nullptr);
        renderer->OnHeader(header);
        renderer->AttachSite(site);
        std::vector<uint8_t> bytes(kBenchFrameBytes, 0x80);
        CreateAndSetBufferCCF(frameBuffer, bytes.data(), kBenchFrameBytes, context);
    }
    ~BenchRenderer()
    {
        // The stream is ended and the site detached while all objects are still alive. The context
        // goes last because the renderer and the frame buffer were set up with it.
        renderer->EndStream();
        renderer->DetachSite();
        renderer->Close();
        renderer->Release();
        frameBuffer->Release();
        header->Release();
        site->Release();
        stream->Release();
        source->Release();
        context->Close();
        context->Release();
    }
    // All packets carry the same frameBuffer and differ only in their time. The final Release
    // gives up just the bench's reference, so a renderer that queues the packet has to hold its
    // own.
    void Send(uint32_t time)
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(frameBuffer, time, 0, 0, 0);
        renderer->OnPacket(packet, 0);
        packet->Release();
    }

    video_test::VideoTestContext* context = new video_test::VideoTestContext;
    video_test::BackChannelSource* source = new video_test::BackChannelSource;
    video_test::RecordingVideoStream* stream = new video_test::RecordingVideoStream(source);
    video_test::RecordingSite* site = new video_test::RecordingSite;
    CQZHeader* header = new CQZHeader;
    video_test::PassThroughVideoRenderer* renderer = new video_test::PassThroughVideoRenderer;
    IQZBuffer* frameBuffer = nullptr;
};

void BM_VideoRendererPacing(benchmark::State& state)
{
    std::vector<int32_t> errors;
    uint32_t dropped = 0;
    for (auto _ : state) {
        BenchRenderer bench;
        CVideoRenderer* r = bench.renderer;
        const uint32_t start = GetTickCount();
        r->OnBegin(0);
        uint32_t nextFrame = 0;
        // Eight frames, 0 to 231 ms, are sent before the clock is followed, which leaves nextFrame
        // at 264.
        for (int i = 0; i < 8; ++i, nextFrame += kBenchFrameMs)
            bench.Send(nextFrame);
        uint32_t nextSync = 0;
        const uint32_t duration = 3000;
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        while (GetTickCount() - start < duration) {
            const uint32_t media = GetTickCount() - start;
            if (media >= nextSync) {
                r->OnTimeSync(media);
                // Adding to the planned time rather than to media keeps lateness from piling up: a
                // sync sent at 103 ms is still followed by one due at 200.
                nextSync += 100;
            }
            // Keeps the lead at 8 * 33 = 264 ms: the frame for 264 goes out once media reaches 1.
            while (nextFrame < media + 8 * kBenchFrameMs) {
                bench.Send(nextFrame);
                nextFrame += kBenchFrameMs;
            }
            bench.context->Scheduler()->Pump();
        }
        const uint32_t offset = r->Smoother()->offset;
        // A frame for 330 ms with offset 5000 is due at tick 5330; shown at 5333 it gives 3, and
        // at 5328 it gives -2 thanks to the signed cast. Frames up to 200 ms, the first seven, are
        // left out, so the start does not weigh on the figures.
        for (const auto& shown : bench.site->shown)
            if (shown.frameTime > 200)
                errors.push_back(static_cast<int32_t>(shown.tick - (shown.frameTime + offset)));
        dropped += r->Statistics()->framesDropped;
    }
    std::sort(errors.begin(), errors.end());
    if (!errors.empty()) {
        state.counters["median_error_ms"] = errors[errors.size() / 2];
        // With 100 errors or fewer this index is the last one, so the figure is the largest error:
        // 84 errors give 84 * 99 / 100 = 83.
        state.counters["p99_error_ms"] = errors[errors.size() * 99 / 100];
    }
    // Counts the measured frames only, without those skipped at the start.
    state.counters["frames_shown"] = static_cast<double>(errors.size());
    state.counters["dropped"] = dropped;
}
// One iteration already takes three seconds of real time, so the count is fixed instead of being
// left to the library.
BENCHMARK(BM_VideoRendererPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VideoRendererUntimedDisplay(benchmark::State& state)
{
    constexpr uint32_t kFrames = 300;
    double ratio = 0;
    for (auto _ : state) {
        BenchRenderer bench;
        // Set before OnBegin, so that no decode thread takes part. Nothing pumps the scheduler
        // here either: only frames shown by the time the last Send returns are counted.
        bench.renderer->decodeThread = false;
        CVideoRenderer* r = bench.renderer;
        r->SetUntimedRendering(true);
        r->OnBegin(0);
        r->OnTimeSync(0);
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kFrames; ++i)
            bench.Send(i * kBenchFrameMs);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Uses the frames actually shown, so missing ones lower the result: 300 frames in 0.5 s
        // are 600 per second, a ratio of 20. The last iteration's value is the one reported.
        ratio = (bench.site->shown.size() / seconds) / 30.0;
    }
    state.counters["realtime_ratio_30fps"] = ratio;
}
BENCHMARK(BM_VideoRendererUntimedDisplay)->Unit(benchmark::kMillisecond);

}  // namespace
