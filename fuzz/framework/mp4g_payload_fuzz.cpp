// mpeg4-generic payloads over arbitrary bytes: the first eight bytes give the AU header layout
// (field widths, constant size), the rest is split into up to eight RTP packets by their length
// bytes, each with a time step and a marker bit. Every media packet must lie inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/renderers/audio/payload/mp4g_payload_format.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"

namespace {

// Turns the first eight bytes into a stream header, feeds the rest to an MP4GPayloadFormat as RTP
// packets and checks each media packet that comes out. Setup runs in a fixed order: Init,
// SetStreamHeader, then sampling rate, time anchor and access-unit duration before the first
// SetPacket. Output is drained after each packet and once more after Flush. A drained packet whose
// data leaves its own buffer aborts the run; otherwise it is deleted.
void CheckAndDelete(CMediaPacket* packet)
{
    auto* buffer = static_cast<IQZBuffer*>(packet->buffer);
    if (!buffer || packet->data < buffer->GetBuffer() ||
        packet->data + packet->dataSize > buffer->GetBuffer() + buffer->GetSize())
        abort();
    CMediaPacket::DeletePacket(packet);
}

void Drain(IMP4APayloadFormat* format)
{
    CMediaPacket* packet = nullptr;
    while (format->CreateMediaPacket(packet) == QZR_OK && packet) {
        CheckAndDelete(packet);
        // Clears the pointer to the deleted packet, so a call that returns QZR_OK without setting
        // it ends the loop instead of having the old packet checked again.
        packet = nullptr;
    }
}

std::string Text(IQZValues* header, const char* name, const std::string& value, IUnknown* context)
{
    IQZBuffer* buffer = nullptr;
    CreateStringBufferCCF(buffer, value.c_str(), context);
    header->SetPropertyCString(name, buffer);
    buffer->Release();
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    static QZCommonClassFactory* factory = [] {
        auto* made = new QZCommonClassFactory(nullptr);
        made->AddRef();
        return made;
    }();
    // The remainders bound the fields: widths reach 32 at most, or 16 for the two index fields. A
    // last byte of 6 gives a ConstantDuration of 6 % 4 * 512 = 1024.
    const std::string parameters = "profile-level-id=1;config=1210;SizeLength=" + std::to_string(data[0] % 33) +
                                   ";IndexLength=" + std::to_string(data[1] % 17) +
                                   ";IndexDeltaLength=" + std::to_string(data[2] % 17) +
                                   ";CTSDeltaLength=" + std::to_string(data[3] % 33) +
                                   ";DTSDeltaLength=" + std::to_string(data[4] % 33) +
                                   ";AuxDataSizeLength=" + std::to_string(data[5] % 33) +
                                   ";ConstantSize=" + std::to_string(data[6]) +
                                   ";ConstantDuration=" + std::to_string(data[7] % 4 * 512);
    IQZValues* header = nullptr;
    CreateValuesCCF(header, factory);
    Text(header, "MimeType", "audio/mpeg4-generic", factory);
    Text(header, "PayloadParameters", parameters, factory);
    header->SetPropertyULONG32("SamplesPerSecond", 44100);
    IMP4APayloadFormat* format = nullptr;
    MP4GPayloadFormat::Build(format);
    // A refused layout is a normal outcome: the packets are skipped and both objects are still
    // released.
    if (QZ_SUCCEEDED(format->Init(factory, 0)) && QZ_SUCCEEDED(format->SetStreamHeader(header))) {
        format->SetSamplingRate(44100);
        format->SetTimeAnchor(0);
        format->SetAUDuration(1024);
        size_t pos = 8;
        uint32_t time = 0;
        for (int i = 0; i < 8 && pos + 2 <= size; ++i) {
            // The loop condition keeps this subtraction from wrapping, and a length byte beyond
            // the remaining input is cut. With size 20 and pos 8, a length byte of 200 becomes 10.
            const size_t length = std::min<size_t>(data[pos], size - pos - 2);
            const uint8_t control = data[pos + 1];
            pos += 2;
            // Time never runs backwards, though it may stand still. A control byte of 0x84 adds 4
            // * 256 = 1024 and sets the marker.
            time += uint32_t(control & 0x7F) * 256;
            IQZBuffer* buffer = nullptr;
            auto* packet = new CQZRTPPacket;
            packet->AddRef();
            // With a zero length or a failed buffer the packet skips SetRTP but is still handed to
            // the format.
            if (length && QZ_SUCCEEDED(CreateAndSetBufferCCF(buffer, data + pos, uint32_t(length), factory)))
                packet->SetRTP(buffer, time / 44, time, 0, 0, (control & 0x80) ? 1 : 0);
            if (buffer)
                buffer->Release();
            format->SetPacket(packet);
            packet->Release();
            pos += length;
            Drain(format);
        }
        format->Flush();
        Drain(format);
    }
    format->Release();
    header->Release();
    return 0;
}
