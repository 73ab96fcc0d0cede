#include "framework/codecs/audio/mpeg4/payload/mp4a_payload_format.h"

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

void PayloadFormatFactory::RegisterBuilder(Builder builder)
{
    if (builder)
        m_builders.push_back(builder);
}

QZRESULT PayloadFormatFactory::BuildFormat(IUnknown* pContext, bool bPacketizer, IQZValues* pHeader,
                                           IMP4APayloadFormat*& pOut) const
{
    pOut = nullptr;
    bool upgrade = false;
    for (Builder build : m_builders) {
        IMP4APayloadFormat* format = nullptr;
        if (QZ_FAILED(build(format)) || !format)
            continue;
        if (QZ_SUCCEEDED(format->Init(pContext, bPacketizer ? 1 : 0))) {
            const QZRESULT res = format->SetStreamHeader(pHeader);
            if (QZ_SUCCEEDED(res)) {
                pOut = format;
                return QZR_OK;
            }
            upgrade = upgrade || res == QZR_REQUEST_UPGRADE;
        }
        format->Release();
    }
    return upgrade ? QZR_REQUEST_UPGRADE : QZR_FAIL;
}

QZRESULT PayloadFormatQueryInterface(IMP4APayloadFormat* pFormat, const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZPayloadFormatObject)) {
        *out = static_cast<IQZPayloadFormatObject*>(pFormat);
        pFormat->AddRef();
        return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

void QueueCopiedMediaPacket(std::deque<CMediaPacket*>& queue, IQZCommonClassFactory* pFactory, const uint8_t* pData,
                            uint32_t ulSize, uint32_t ulTime, bool bFollowsLoss)
{
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(CreateAndSetBufferCCF(buffer, pData, ulSize, pFactory)) || !buffer) {
        if (buffer)
            buffer->Release();
        return;
    }
    auto* packet = new (std::nothrow) CMediaPacket;
    if (packet) {
        packet->SetBuffer(buffer, buffer->GetBuffer(), buffer->GetSize(), buffer->GetSize(), MDPCKT_USES_IQZBUFFER_FLAG);
        packet->time = ulTime;
        if (bFollowsLoss)
            packet->flags |= MP4A_FOLLOWS_LOSS;
        queue.push_back(packet);
    }
    buffer->Release();
}
