// The packet time-offset handler over arbitrary video, event and image-map packets: the first
// byte picks the stream family and the direction, the next four the offset, the rest is the
// payload. The rebuilt packet must come back once and the payload helpers stay in bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/video/vistrel/packet_time_offset.h"

namespace {

// Tries the time-offset code twice on one payload: first the static helpers with an output buffer
// of their own, then a complete handler that is given one packet. The handler gets the MIME type
// through Init and the offset through SetTimeOffset before HandlePacket. CountingResponse counts
// the packets handed back, and any number but one traps, as does a helper that reports more bytes
// than its buffer has.
class CountingResponse final : public IQZPacketTimeOffsetHandlerResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacketTimeOffsetHandlerResponse),
                                      QZ_QI_ENTRY(IQZPacketTimeOffsetHandlerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT TimeOffsetPacketReady(IQZPacket*) override
    {
        ++calls;
        return QZR_OK;
    }
    int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    static const char* const kTypes[] = {"video/x-qj-vistrel", "syncMM/x-qj-vistrel", "image_map/x-qj-vistrel"};
    // The first byte serves twice: 0x81 is 129, which gives type 0 by its remainder and sets add
    // by its top bit.
    const char* type = kTypes[data[0] % 3];
    const bool add = data[0] & 0x80;
    const uint32_t offset = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
    const uint8_t* payload = data + 5;
    const uint32_t length = uint32_t(size - 5);

    // Twice the payload plus one byte, so the buffer is not empty even when the payload is: 10
    // bytes give 21.
    std::vector<uint8_t> out(size_t(length) * 2 + 1);
    uint32_t written = 0;
    // The offset call runs only on payloads found to have internal timestamps, and written is
    // judged only when that call succeeds.
    if (CTWPacketTimeOffsetHandler::HasInternalTimestamps(payload, length) &&
        CTWPacketTimeOffsetHandler::OffsetInternalTimestamps(payload, length, offset, offset, add, out.data(),
                                                             uint32_t(out.size()), written) == QZR_OK &&
        written > out.size())
        __builtin_trap();

    auto* factory = new QZCommonClassFactory(nullptr);
    factory->AddRef();
    auto* response = new CountingResponse;
    response->AddRef();
    auto* handler = new CTWPacketTimeOffsetHandler(nullptr);
    handler->AddRef();
    IQZValues* header = nullptr;
    CreateValuesCCF(header, factory);
    SetCStringPropertyCCF(header, "MimeType", type, factory);
    handler->Init(response, header, factory);
    handler->SetTimeOffset(offset, add);
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, factory);
    buffer->Set(payload, length);
    auto* packet = new CQZPacket;
    packet->AddRef();
    packet->Set(buffer, offset, 0, 0, 0);
    handler->HandlePacket(packet);
    // The count is read straight after HandlePacket, so the packet must come back before that call
    // returns.
    if (response->calls != 1)
        __builtin_trap();
    packet->Release();
    buffer->Release();
    header->Release();
    handler->Release();
    response->Release();
    factory->Release();
    return 0;
}
