// ASF data packets over arbitrary bytes: up to four packets, the first byte giving their split,
// each parsed from a buffer of exactly its length and then fed to the seek index and the
// depacketizer over a fixed group table (video streams 1 and 2 in one group, audio stream 3
// alone). Every finished packet's payload table must lie inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/formats/asf/asf_depacketizer.h"
#include "framework/formats/asf/asf_guids.h"
#include "framework/formats/asf/asf_index.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_buffer.h"

namespace {

// Built afresh for each input, so nothing indexed from one input reaches the next.
struct AsfPacketFuzzWorld {
    QZCommonClassFactory* pFactory = new QZCommonClassFactory(nullptr);
    CQZStreamInfo groups[2];
    uint8_t streamToGroup[128];
    uint8_t streamToSubStream[128];
    CQZASFIndex index;

    AsfPacketFuzzWorld()
    {
        pFactory->AddRef();
        // Streams other than 1 to 3 keep 0xFF in both tables, which matches neither group.
        std::memset(streamToGroup, 0xFF, sizeof(streamToGroup));
        std::memset(streamToSubStream, 0xFF, sizeof(streamToSubStream));
        groups[0].Init(0, 2);
        groups[1].Init(1, 1);
        groups[0].m_pSubStreams[0].m_unASFStreamNumber = 1;
        groups[0].m_pSubStreams[0].m_ucStreamType = QZ_ASF_Stream_Video;
        groups[0].m_pSubStreams[1].m_unASFStreamNumber = 2;
        groups[0].m_pSubStreams[1].m_ucStreamType = QZ_ASF_Stream_Video;
        groups[1].m_pSubStreams[0].m_unASFStreamNumber = 3;
        groups[1].m_pSubStreams[0].m_ucStreamType = QZ_ASF_Stream_Audio;
        for (uint16_t rule = 0; rule < 4; ++rule)
            groups[0].m_pRuleState->SetSubscribedState(rule, 1);
        // Must agree with the groups above: stream 2 maps to group 0, substream 1, the entry whose
        // stream number is 2.
        streamToGroup[1] = streamToGroup[2] = 0;
        streamToGroup[3] = 1;
        streamToSubStream[1] = 0;
        streamToSubStream[2] = 1;
        streamToSubStream[3] = 0;
        const uint16_t numbers[] = {1, 2, 3};
        index.Init(3, numbers, 100000, 3000, 1000, nullptr);
        index.SetWMStreamType(1, QZ_ASF_Stream_Video);
        index.SetWMStreamType(2, QZ_ASF_Stream_Video);
        index.SetWMStreamType(3, QZ_ASF_Stream_Audio);
    }
    ~AsfPacketFuzzWorld()
    {
        // Closed while the reference from the constructor is still held, since Release may destroy
        // the factory.
        pFactory->Close();
        pFactory->Release();
    }
};

void AsfPacketFuzzCheck(IQZPacket* pPacket)
{
    IQZMultiPayloadPacket* pMulti = nullptr;
    pPacket->QueryInterface(IID_IQZMultiPayloadPacket, reinterpret_cast<void**>(&pMulti));
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    // Without a buffer the size is 0, so a payload with any offset or length traps unless the
    // packet is marked lost.
    const uint64_t ullSize = pBuffer ? pBuffer->GetSize() : 0;
    for (uint32_t i = 0; pMulti && i < pMulti->GetNumPayloads(); ++i) {
        uint32_t ulOffset = 0;
        uint32_t ulLength = 0;
        pMulti->GetPayloadInfo(i, ulOffset, ulLength);
        // Summed in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
        if (uint64_t(ulOffset) + ulLength > ullSize && !pPacket->IsLost())
            __builtin_trap();
    }
    if (pBuffer)
        pBuffer->Release();
    if (pMulti)
        pMulti->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // data[0] gives the split and data[1] is read again for the lookups at the end.
    if (size < 2)
        return 0;
    // Declared before the depacketizer, which is handed its factory and tables, and so destroyed
    // after it.
    AsfPacketFuzzWorld world;
    CQZASFDepacketizer depacketizer(world.pFactory, world.groups, 2, world.streamToGroup, world.streamToSubStream, 128);
    const uint32_t count = 1 + data[0] % 4;
    const size_t each = (size - 1) / count;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* p = data + 1 + k * each;
        // The last packet takes the remainder: 12 bytes with data[0] == 2 give count 3, each 3 and
        // packets of 3, 3 and 5 bytes. A short input makes the earlier packets empty.
        const size_t n = k + 1 == count ? size - 1 - k * each : each;
        auto* pBuffer = new CQZBuffer(const_cast<uint8_t*>(p), uint32_t(n), false);
        pBuffer->AddRef();
        CQZASFPacket packet(uint32_t(n), k, 3000, 1000 + k * each);
        if (packet.Parse(pBuffer) == QZR_OK) {
            for (uint32_t i = 0; i < packet.m_ulPayloadCount; ++i) {
                const CQZASFPayload& payload = packet.m_pPayloads[i];
                if (uint64_t(payload.m_ulPayloadDataOffset) + payload.m_ulPayloadLength > n)
                    __builtin_trap();
            }
            world.index.AddASFPacketToIndex(&packet);
            depacketizer.AddASFPacket(&packet);
        }
        pBuffer->Release();
    }
    IQZPacket* pOut = nullptr;
    // Drained only after all packets are in; each packet handed out carries a reference that is
    // released here.
    while (depacketizer.GetNextOutputPacket(pOut) == QZR_OK) {
        AsfPacketFuzzCheck(pOut);
        pOut->Release();
    }
    uint32_t ulTime = 0;
    uint64_t ullOffset = 0;
    // The times run from 0 to 102000, just past the 100000 given to index.Init. ullOffset starts
    // at 0, so the second lookup has a defined input even if this one finds nothing.
    world.index.LookupIndexEntry(1, data[1] * 400u, true, &ulTime, &ullOffset);
    world.index.LookupPreviousFileOffset(3, data[1] * 400u, ullOffset);
    return 0;
}
