// Bytes per second of the Vistrel payload work and of its references, in one run:
//   reassembly of 60 KB frames split into 1,400-byte packets, with packed and aggregate packets
//   mixed in, against a memcpy of the same bytes: every payload byte copied once, from its packet
//   to where reassembly puts it in a frame (BM_ReassemblyMemcpy). BM_PacketMemcpyOneBuffer copies
//   each whole packet to the start of one small buffer that stays in the first-level cache; it is
//   kept beside it for comparison;
//   parity recovery of a lost segment in a 60 KB frame of 8 groups, against a memcpy of the frame;
//   resize_plane of a 640x360 luma plane to 1280x720, against libswscale's SWS_BILINEAR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

// Builds its inputs once, outside the timed loops, and runs each piece of payload work beside a
// plainer reference over the same data. Stream makes the packets together with a map of where
// their payload lies; BM_Reassembly feeds the packets to CTWUnPack, while BM_ReassemblyMemcpy
// follows the map with bare copies. ParityFrame and Luma play the same part for the recovery and
// resize pairs. The rates within a pair can be compared because both sides report the same byte or
// item count.
constexpr size_t kFrameSize = 60 * 1024;

// The payload map is not seen by the unpacker; it serves the memcpy reference and the checks made
// while the stream is built.
struct BenchPacket {
    VistrelBytes bytes;
    uint32_t time;
    // Where each frame's bytes lie in the packet, and where in its frame they go.
    struct Payload {
        uint32_t from;
        uint32_t length;
        uint32_t to;
    };
    std::vector<Payload> payloads;
};

// The payloads of a packet of frames filled with one value each, in order.
void CheckFilled(const BenchPacket& packet, const std::vector<uint8_t>& values)
{
    // Value i belongs to payload i, so there must not be more values than payloads. A wrong offset
    // would make the reference copy header bytes unnoticed, hence the abort.
    for (size_t i = 0; i < values.size(); ++i) {
        const BenchPacket::Payload& part = packet.payloads[i];
        const auto begin = packet.bytes.begin() + part.from;
        if (std::count(begin, begin + part.length, values[i]) != part.length) {
            std::abort();
        }
    }
}

// One second of stream: split frames, a packed packet and an aggregate. Each frame's bytes end
// the header block (or aggregate part) that carries them.
const std::vector<BenchPacket>& Stream(size_t& payloadBytes)
{
    // Kept static beside the packets because the lambda runs once, while every later call still
    // has to report the total. It comes to 24 * 61440 + 3 * 1300 + 3 * 900 = 1,481,160 bytes.
    static size_t total = 0;
    static const std::vector<BenchPacket> packets = [] {
        std::vector<BenchPacket> out;
        VistrelBytes frame(kFrameSize);
        // The values wrap at 256. Neighbouring pieces start 1396 bytes apart, which is 116 modulo
        // 256, so the comparison below notices a piece taken from its neighbour's place.
        std::iota(frame.begin(), frame.end(), 0);
        uint32_t time = 1000;
        // Of the 30 sequence numbers, 5, 15 and 25 become packed packets, 9, 19 and 29 aggregates,
        // and the other 24 split frames of 44 packets each: 1062 packets in all.
        for (uint8_t sequence = 0; sequence < 30; ++sequence, time += 33) {
            if (sequence % 10 == 5) {
                // The size of the first frame packed alone tells where it ends inside the joint
                // packet, so its bytes start 700 before that point. CheckFilled confirms that the
                // layout really is the same in both.
                const uint32_t first = uint32_t(VistrelPackedFrame(VistrelBytes(700, 1), time, sequence).size());
                VistrelBytes bytes = VistrelPackedPacket(
                    {{VistrelBytes(700, 1), time, sequence}, {VistrelBytes(600, 2), time + 16, sequence}});
                // Read before the move on the next line, after which bytes no longer holds the
                // packet.
                const uint32_t size = uint32_t(bytes.size());
                out.push_back({std::move(bytes), time, {{first - 700, 700, 0}, {size - 600, 600, 0}}});
                CheckFilled(out.back(), {1, 2});
                total += 1300;
                continue;
            }
            if (sequence % 10 == 9) {
                const VistrelAggregatePart one{VistrelWholePacket(sequence, VistrelBytes(500, 3)), 0};
                const VistrelAggregatePart two{VistrelWholePacket(sequence, VistrelBytes(400, 4)), 16};
                // The same measurement for an aggregate: with only the first part in it, its
                // length marks the end of that part's payload.
                const uint32_t first = uint32_t(VistrelAggregate({one}).size());
                VistrelBytes bytes = VistrelAggregate({one, two});
                const uint32_t size = uint32_t(bytes.size());
                out.push_back({std::move(bytes), time, {{first - 500, 500, 0}, {size - 400, 400, 0}}});
                CheckFilled(out.back(), {3, 4});
                total += 900;
                continue;
            }
            // Rounds up: (61440 + 1399) / 1400 = 44 packets.
            const uint8_t count = uint8_t((kFrameSize + 1399) / 1400);
            const uint32_t piece = uint32_t(kFrameSize / count);
            std::vector<VistrelBytes> pieces = VistrelSplitFrame(frame, count, sequence, false);
            for (uint32_t k = 0; k < count; ++k) {
                // 61440 / 44 is 1396 with 16 bytes over, and the last packet takes them: 61440 -
                // 43 * 1396 = 1412.
                const uint32_t length = k + 1 == count ? uint32_t(kFrameSize) - k * piece : piece;
                const uint32_t size = uint32_t(pieces[k].size());
                out.push_back({std::move(pieces[k]), time, {{size - length, length, k * piece}}});
                // Compares with the packet in out, since pieces[k] has just been moved from.
                if (!std::equal(frame.begin() + k * piece, frame.begin() + k * piece + length,
                                out.back().bytes.begin() + (size - length))) {
                    std::abort();
                }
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
    // The frame allocator must be given its properties before the unpacker uses it. What it
    // settles on is written to actual, which the bench does not look at.
    frameAllocator->SetProperties(&request, &actual);
    // Each packet's buffer and its record; the record's data is the buffer's memory as lent.
    struct Arrival {
        // Holds the reference that CreateBufferCCF handed over; it is given back after the timed
        // loop.
        IQZBuffer* buffer;
        QZPACKET_DATA record;
    };
    std::vector<Arrival> arrivals;
    for (const BenchPacket& p : packets) {
        Arrival arrival{nullptr, {}};
        CreateBufferCCF(arrival.buffer, context);
        // The buffers are filled here, ahead of the timing, so the loop measures reassembly and
        // not the arrival of the bytes. The record's data stays unset because every pass lends the
        // buffer anew.
        arrival.buffer->Set(p.bytes.data(), uint32_t(p.bytes.size()));
        arrival.record.length = uint32_t(p.bytes.size());
        arrival.record.timestamp = p.time;
        arrivals.push_back(arrival);
    }
    size_t delivered = 0;
    for (auto _ : state) {
        // The same sequence numbers and times come round in every pass, so each pass starts with a
        // new unpacker that remembers nothing of the last. Its setup and destruction are part of
        // the measured time.
        CTWUnPack unpack;
        unpack.SetParam(kTWParamPacketAllocator, packetAllocator);
        unpack.SetParam(kTWParamFrameAllocator, frameAllocator);
        for (Arrival& arrival : arrivals) {
            // The pointer lent by the allocator is what Write receives, so AddBuffer has to come
            // first for each packet.
            arrival.record.data = packetAllocator->AddBuffer(arrival.buffer);
            unpack.Write(arrival.record);
            QZCODEC_DATA* frame = nullptr;
            // Read until nothing is left, as packets and frames do not match one to one: a packed
            // packet carries two frames, while a split frame needs 44 packets.
            while (unpack.Read(frame, 0, false) == QZR_OK) {
                delivered += frame->length;
                benchmark::DoNotOptimize(frame->data[0]);
                // The data pointer is read from the frame record, so the data goes back to its
                // allocator before the record itself is freed.
                frameAllocator->ReleasePacketPtr(frame->data);
                unpack.SetParam(kTWParamFreeFrame, frame);
            }
        }
    }
    // A lost or repeated frame changes the byte sum, so a run that skipped work cannot pass as a
    // fast one.
    if (delivered != size_t(state.iterations()) * payload) {
        state.SkipWithError("frames other than the stream's were delivered");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
    for (Arrival& arrival : arrivals) {
        arrival.buffer->Release();
    }
    // Each pass has destroyed its unpacker by now, so the bench can let go of the allocators, and
    // then of the context they were made with.
    frameAllocator->Release();
    packetAllocator->Release();
    context->Release();
}
BENCHMARK(BM_Reassembly)->Unit(benchmark::kMillisecond);

void BM_ReassemblyMemcpy(benchmark::State& state)
{
    size_t payload = 0;
    const std::vector<BenchPacket>& packets = Stream(payload);
    struct Copy {
        const uint8_t* from;
        uint32_t length;
        uint32_t to;
    };
    // Flattened before timing to 1068 entries, two for each packed or aggregate packet, so the
    // loop does nothing but copy. The source pointers stay valid because the packets are static
    // and never change.
    std::vector<Copy> copies;
    for (const BenchPacket& p : packets) {
        for (const BenchPacket::Payload& part : p.payloads) {
            copies.push_back({p.bytes.data() + part.from, part.length, part.to});
        }
    }
    // One frame serves as the target for all, since offsets restart at 0 with each frame. The last
    // piece ends at 60028 + 1412 = 61440, exactly its size.
    std::vector<uint8_t> frame(kFrameSize);
    for (auto _ : state) {
        for (const Copy& c : copies) {
            std::memcpy(frame.data() + c.to, c.from, c.length);
            // Later copies overwrite earlier ones, so without this after each copy the compiler
            // could treat some of them as dead.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
}
BENCHMARK(BM_ReassemblyMemcpy)->Unit(benchmark::kMillisecond);

void BM_PacketMemcpyOneBuffer(benchmark::State& state)
{
    size_t payload = 0;
    const std::vector<BenchPacket>& packets = Stream(payload);
    std::vector<uint8_t> target(kFrameSize + 4096);
    for (auto _ : state) {
        for (const BenchPacket& p : packets) {
            // The min keeps a packet larger than the target from running past its end.
            std::memcpy(target.data(), p.bytes.data(), std::min(p.bytes.size(), target.size()));
            benchmark::ClobberMemory();
        }
    }
    // Headers are copied too but not counted, which keeps the rate in the same payload bytes as
    // the two benchmarks above.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
}
BENCHMARK(BM_PacketMemcpyOneBuffer)->Unit(benchmark::kMillisecond);

VistrelParityFrame ParityFrame()
{
    std::vector<VistrelBytes> segments;
    const size_t count = 32;
    // 32 segments of 1920 bytes divide the frame with nothing left over. Each starts its count at
    // its own index, so their contents differ and a rebuilt segment is not simply a copy of its
    // neighbour.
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
    // A private copy, because recovery writes into the frame while parity stays const.
    std::vector<uint8_t> bytes = parity.bytes;
    std::vector<QZCODEC_SEGMENT> segments(parity.offsets.size());
    for (auto _ : state) {
        // A rebuilt segment is zeroed before it is rebuilt, so the bytes need no restoring: the
        // segment table is set anew.
        for (size_t i = 0; i < segments.size(); ++i) {
            // Entries 1, 5, 9 and so on get 0 as their first field and the others 1, so every pass
            // begins with the same segments to rebuild.
            segments[i] = {i % 4 == 1 ? 0u : 1u, parity.offsets[i]};
        }
        // Built anew in each pass, so a length changed by one recovery does not carry over into
        // the next. The table has one entry per offset, and the frame is given that number less
        // one.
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
    // Sized like the whole parity frame, so both parity benchmarks count the same bytes per
    // iteration.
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
            // The cast wraps the sum at 256: x = 100, y = 50 gives 300 + 250 + 714 = 1264, stored
            // as 240. The product term makes the slope vary across the plane.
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
        // Rows are packed, so each stride equals its width: 1280 for the target and 640 for the
        // source.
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
    // Created once, outside the loop, so its setup is not counted. Gray to gray limits the work to
    // a single plane, as in BM_ResizePlane.
    SwsContext* sws = sws_getContext(640, 360, AV_PIX_FMT_GRAY8, 1280, 720, AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    const uint8_t* srcPlanes[1] = {src.data()};
    const int srcStride[1] = {640};
    uint8_t* dstPlanes[1] = {dst.data()};
    const int dstStride[1] = {1280};
    for (auto _ : state) {
        // The slice runs from row 0 over all 360 rows, so one call scales the whole plane and
        // counts as one item.
        sws_scale(sws, srcPlanes, srcStride, 0, 360, dstPlanes, dstStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ResizeSwscaleBilinear);

}  // namespace
