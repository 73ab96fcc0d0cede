// Bytes per second of the Vistrel payload work and of its references, in one run:
//   reassembly of 60 KB frames split into 1,400-byte packets, with packed and aggregate packets
//   mixed in, against a memcpy of the same bytes;
//   parity recovery of a lost segment in a 60 KB frame of 8 groups, against a memcpy of the frame;
//   resize_plane of a 640x360 luma plane to 1280x720, against libswscale's SWS_BILINEAR.
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/video/vistrel/packet_recovery.h"
#include "framework/video/vistrel/tw_unpack.h"
#include "framework/video/vistrel/yuv_resize.h"
#include "tests/support/vistrel_packets.h"

namespace {

constexpr size_t kFrameSize = 60 * 1024;

struct BenchPacket {
    VistrelBytes bytes;
    uint32_t time;
};

// One second of stream: split frames, a packed packet and an aggregate.
const std::vector<BenchPacket>& Stream(size_t& payloadBytes)
{
    static size_t total = 0;
    static const std::vector<BenchPacket> packets = [] {
        std::vector<BenchPacket> out;
        VistrelBytes frame(kFrameSize);
        std::iota(frame.begin(), frame.end(), 0);
        uint32_t time = 1000;
        for (uint8_t sequence = 0; sequence < 30; ++sequence, time += 33) {
            if (sequence % 10 == 5) {
                out.push_back({VistrelPackedPacket({{VistrelBytes(700, 1), time, sequence}, {VistrelBytes(600, 2), time + 16, sequence}}),
                               time});
                total += 1300;
                continue;
            }
            if (sequence % 10 == 9) {
                out.push_back({VistrelAggregate({{VistrelWholePacket(sequence, VistrelBytes(500, 3)), 0},
                                                 {VistrelWholePacket(sequence, VistrelBytes(400, 4)), 16}}),
                               time});
                total += 900;
                continue;
            }
            for (VistrelBytes& piece : VistrelSplitFrame(frame, uint8_t((kFrameSize + 1399) / 1400), sequence, false)) {
                out.push_back({std::move(piece), time});
            }
            total += kFrameSize;
        }
        return out;
    }();
    payloadBytes = total;
    return packets;
}

void BM_Reassembly(benchmark::State& state)
{
    size_t payload = 0;
    const std::vector<BenchPacket>& packets = Stream(payload);
    auto* context = new CQZMiniCCF;
    context->AddRef();
    auto* packetAllocator = new CQZBufferMemoryAllocator(context, false);
    packetAllocator->AddRef();
    auto* frameAllocator = new CQZMemoryAllocator(context, false, false, 0, 0);
    frameAllocator->AddRef();
    allocatorProps request{kFrameSize, 4};
    allocatorProps actual{};
    frameAllocator->SetProperties(&request, &actual);
    std::vector<IQZBuffer*> buffers;
    for (const BenchPacket& p : packets) {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, context);
        buffer->Set(p.bytes.data(), uint32_t(p.bytes.size()));
        buffers.push_back(buffer);
    }
    for (auto _ : state) {
        CTWUnPack unpack;
        unpack.SetParam(kTWParamPacketAllocator, packetAllocator);
        unpack.SetParam(kTWParamFrameAllocator, frameAllocator);
        for (size_t i = 0; i < packets.size(); ++i) {
            QZPACKET_DATA packet;
            packet.length = uint32_t(packets[i].bytes.size());
            packet.data = packetAllocator->AddBuffer(buffers[i]);
            packet.timestamp = packets[i].time;
            unpack.Write(packet);
            QZCODEC_DATA* frame = nullptr;
            while (unpack.Read(frame, 0, false) == QZR_OK) {
                benchmark::DoNotOptimize(frame->data[0]);
                frameAllocator->ReleasePacketPtr(frame->data);
                unpack.SetParam(kTWParamFreeFrame, frame);
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
    for (IQZBuffer* b : buffers) {
        b->Release();
    }
    frameAllocator->Release();
    packetAllocator->Release();
    context->Release();
}
BENCHMARK(BM_Reassembly)->Unit(benchmark::kMillisecond);

void BM_ReassemblyMemcpy(benchmark::State& state)
{
    size_t payload = 0;
    const std::vector<BenchPacket>& packets = Stream(payload);
    std::vector<uint8_t> target(kFrameSize + 4096);
    for (auto _ : state) {
        for (const BenchPacket& p : packets) {
            std::memcpy(target.data(), p.bytes.data(), std::min(p.bytes.size(), target.size()));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
}
BENCHMARK(BM_ReassemblyMemcpy)->Unit(benchmark::kMillisecond);

VistrelParityFrame ParityFrame()
{
    std::vector<VistrelBytes> segments;
    const size_t count = 32;
    for (size_t i = 0; i < count; ++i) {
        VistrelBytes s(kFrameSize / count);
        std::iota(s.begin(), s.end(), uint8_t(i));
        s[0] = 0x01;
        segments.push_back(s);
    }
    return VistrelMakeParityFrame(segments, 8, 0x80);
}

void BM_ParityRecovery(benchmark::State& state)
{
    const VistrelParityFrame parity = ParityFrame();
    std::vector<uint8_t> bytes = parity.bytes;
    std::vector<QZCODEC_SEGMENT> segments(parity.offsets.size());
    for (auto _ : state) {
        // A rebuilt segment is zeroed before it is rebuilt, so the bytes need no restoring: the
        // segment table is set anew.
        for (size_t i = 0; i < segments.size(); ++i) {
            segments[i] = {i % 4 == 1 ? 0u : 1u, parity.offsets[i]};
        }
        TWRecoveryFrame frame{bytes.data(), uint32_t(bytes.size()), uint32_t(segments.size() - 1), segments.data()};
        QZStream_RecoverPackets(frame, 0x80, true);
        benchmark::DoNotOptimize(frame.length);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(parity.bytes.size()));
}
BENCHMARK(BM_ParityRecovery);

void BM_ParityMemcpy(benchmark::State& state)
{
    const VistrelParityFrame parity = ParityFrame();
    std::vector<uint8_t> bytes(parity.bytes.size());
    for (auto _ : state) {
        std::memcpy(bytes.data(), parity.bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(parity.bytes.size()));
}
BENCHMARK(BM_ParityMemcpy);

std::vector<uint8_t> Luma(int width, int height)
{
    std::vector<uint8_t> plane(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            plane[size_t(y) * width + x] = uint8_t(x * 3 + y * 5 + (x * y) / 7);
        }
    }
    return plane;
}

void BM_ResizePlane(benchmark::State& state)
{
    const std::vector<uint8_t> src = Luma(640, 360);
    std::vector<uint8_t> dst(1280 * 720);
    for (auto _ : state) {
        resize_plane(dst.data(), 1280, 720, 1280, src.data(), 640, 360, 640, nullptr, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ResizePlane);

void BM_ResizeSwscaleBilinear(benchmark::State& state)
{
    const std::vector<uint8_t> src = Luma(640, 360);
    std::vector<uint8_t> dst(1280 * 720);
    SwsContext* sws = sws_getContext(640, 360, AV_PIX_FMT_GRAY8, 1280, 720, AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    const uint8_t* srcPlanes[1] = {src.data()};
    const int srcStride[1] = {640};
    uint8_t* dstPlanes[1] = {dst.data()};
    const int dstStride[1] = {1280};
    for (auto _ : state) {
        sws_scale(sws, srcPlanes, srcStride, 0, 360, dstPlanes, dstStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ResizeSwscaleBilinear);

}  // namespace
