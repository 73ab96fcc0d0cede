// ADTS packets over arbitrary bytes through the access-unit payload format: the bytes are split
// into up to sixteen packets by two length bytes each (the top bit of the first sets the
// configuration flag). Every media packet must lie inside the packet it was cut from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/renderers/audio/payload/mp4a_latm_payload_format.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QZCommonClassFactory* factory = [] {
        auto* made = new QZCommonClassFactory(nullptr);
        made->AddRef();
        return made;
    }();
    IMP4APayloadFormat* format = nullptr;
    MP4APayloadFormat::Build(format);
    IQZValues* header = nullptr;
    CreateValuesCCF(header, factory);
    IQZBuffer* mime = nullptr;
    CreateStringBufferCCF(mime, "audio/X-QZ-AAC-ADTS", factory);
    header->SetPropertyCString("MimeType", mime);
    mime->Release();
    IQZBuffer* opaque = nullptr;
    const uint8_t config[2] = {0x12, 0x10};
    CreateAndSetBufferCCF(opaque, config, sizeof config, factory);
    header->SetPropertyBuffer("OpaqueData", opaque);
    opaque->Release();
    header->SetPropertyULONG32("SamplesPerSecond", 44100);
    if (format->Init(factory, 0) != QZR_OK || format->SetStreamHeader(header) != QZR_OK)
        abort();
    format->SetSamplingRate(44100);
    size_t pos = 0;
    for (int i = 0; i < 16 && pos + 2 <= size; ++i) {
        const bool configFlag = data[pos] & 0x80;
        const size_t length = std::min<size_t>(size_t(data[pos] & 0x7F) << 8 | data[pos + 1], size - pos - 2);
        pos += 2;
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, data + pos, uint32_t(length), factory);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, uint32_t(i) * 23, 0, configFlag ? 0x10 : 0, 0);
        if (buffer)
            buffer->Release();
        format->SetPacket(packet);
        packet->Release();
        pos += length;
        CMediaPacket* out = nullptr;
        while (format->CreateMediaPacket(out) == QZR_OK && out) {
            if (out->dataSize > length)
                abort();
            CMediaPacket::DeletePacket(out);
            out = nullptr;
        }
    }
    format->Release();
    header->Release();
    return 0;
}
