/*
 * Holds frames from a depacketizer callback as media packets in a queue, and CreateMediaPacket
 * hands them out from the front. Init has to succeed before frames arrive, since OnFrame passes on
 * the factory obtained there. Queued packets belong to this object; one taken out belongs to the
 * caller.
 */
#include "framework/renderers/audio/payload/frame_queue_payload_format.h"

#include "framework/runtime/qz_guids.h"

CFrameQueuePayloadFormat::~CFrameQueuePayloadFormat()
{
    DropQueuedPackets();
    if (m_pFactory)
        m_pFactory->Release();
}

QZRESULT CFrameQueuePayloadFormat::Init(IUnknown* pContext, int packetizeMode)
{
    if (packetizeMode)
        return QZR_UNEXPECTED;
    if (!pContext)
        return QZR_FAIL;
    // A repeated Init gives back the earlier reference first, because QueryInterface overwrites
    // the pointer.
    if (m_pFactory) {
        m_pFactory->Release();
        m_pFactory = nullptr;
    }
    return pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
}

void CFrameQueuePayloadFormat::OnFrame(void* pUser, uint32_t ulTime, const uint8_t* pFrame, uint32_t ulSize,
                                       bool bFollowsLoss)
{
    auto* self = static_cast<CFrameQueuePayloadFormat*>(pUser);
    QueueCopiedMediaPacket(self->m_queue, self->m_pFactory, pFrame, ulSize, ulTime, bFollowsLoss);
}

void CFrameQueuePayloadFormat::DropQueuedPackets()
{
    // The queue holds raw pointers, so clearing it alone would leak the packets.
    for (CMediaPacket* packet : m_queue)
        CMediaPacket::DeletePacket(packet);
    m_queue.clear();
}

QZRESULT CFrameQueuePayloadFormat::CreateMediaPacket(CMediaPacket*& pOut)
{
    // An empty queue leaves the caller with null, not a stale pointer.
    pOut = nullptr;
    if (m_queue.empty())
        return QZR_NO_DATA;
    pOut = m_queue.front();
    m_queue.pop_front();
    return QZR_OK;
}

QZRESULT CFrameQueuePayloadFormat::SetAUDuration(uint32_t ulDuration)
{
    m_ulAUDuration = ulDuration;
    return QZR_OK;
}

QZRESULT CFrameQueuePayloadFormat::SetTimeAnchor(uint32_t ulMs)
{
    m_converter.setQZAnchor(ulMs);
    return QZR_OK;
}
