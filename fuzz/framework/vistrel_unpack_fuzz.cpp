// The Vistrel reassembler over packet sequences: each packet is a 2-byte length, a 1-byte time
// step and flags byte, then its bytes. Frames are read out between packets and at the end.
#include <cstddef>
#include <cstdint>

#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/video/vistrel/tw_unpack.h"

namespace {

// Reads frames until the unpacker returns something other than QZR_OK, and gives each one back
// before asking for the next.
void Drain(CTWUnPack& unpack, IQZ20MemoryAllocator* frames, bool timed, uint32_t until)
{
    QZCODEC_DATA* frame = nullptr;
    while (unpack.Read(frame, until, timed) == QZR_OK) {
        for (uint32_t i = 0; i < frame->segmentCount; ++i) {
            // An offset equal to the length passes, as for an empty segment at the end: with
            // length 10, offset 10 is accepted and 11 traps.
            if (frame->segments[i].offset > frame->length) {
                __builtin_trap();
            }
        }
        // The data goes back first because its pointer is read from the descriptor, which the next
        // call hands back to the unpacker.
        frames->ReleasePacketPtr(frame->data);
        unpack.SetParam(kTWParamFreeFrame, frame);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* context = new CQZMiniCCF;
    context->AddRef();
    auto* packets = new CQZBufferMemoryAllocator(context, false);
    packets->AddRef();
    auto* frames = new CQZMemoryAllocator(context, false, false, 0, 0);
    frames->AddRef();
    {
        // Lives in an inner block so that it is destroyed before the allocators it was given are
        // released.
        CTWUnPack unpack;
        unpack.SetParam(kTWParamPacketAllocator, packets);
        unpack.SetParam(kTWParamFrameAllocator, frames);
        if (size && (data[0] & 1)) {
            uint32_t relative[3] = {12, QZFourCC("PKET"), 1};
            unpack.SetParam(kTWParamRelativeTimes, relative);
        }
        if (size && (data[0] & 2)) {
            unpack.SetVelocity(-100);
        }
        uint32_t time = 1000;
        size_t at = 1;
        // Needs a whole 4-byte header; the payload length is then cut to what is left. With size
        // 10 and at 1, a stated length of 256 becomes 5, at ends at 10 and the loop stops.
        while (at + 4 <= size) {
            const size_t length = std::min<size_t>(size - at - 4, size_t(data[at]) << 8 | data[at + 1]);
            time += data[at + 2];
            const uint16_t flags = data[at + 3] & 2;
            at += 4;
            IQZBuffer* buffer = nullptr;
            CreateBufferCCF(buffer, context);
            buffer->Set(data + at, uint32_t(length));
            at += length;
            // An empty packet is not written, but its time step has already been added.
            if (length == 0) {
                buffer->Release();
                continue;
            }
            QZPACKET_DATA packet;
            packet.length = uint32_t(length);
            packet.data = packets->AddBuffer(buffer);
            packet.timestamp = time;
            packet.flags = flags;
            buffer->Release();
            unpack.Write(packet);
            // The flag bit kept in the packet also triggers a timed drain up to the current time;
            // the last drain is untimed.
            if (flags) {
                Drain(unpack, frames, true, time);
            }
        }
        Drain(unpack, frames, false, 0);
    }
    frames->Release();
    packets->Release();
    context->Release();
    return 0;
}
