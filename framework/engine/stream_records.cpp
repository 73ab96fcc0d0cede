#include "framework/engine/stream_records.h"

#include "framework/engine/buffer_manager.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/statistics_sets.h"

namespace {

IUnknown* StreamAsUnknown(QZStream* pStream)
{
    return static_cast<IQZStream*>(pStream);
}

// The player's velocity as the source's player answers it; 100 when either is missing.
int32_t PlayerVelocity(QZStreamSourceLink* pSource)
{
    IQZPlayer* pPlayer = nullptr;
    if (!pSource || QZ_FAILED(pSource->GetPlayer(pPlayer)) || !pPlayer)
        return 100;
    int32_t lVelocity = 100;
    void* pVelocity = nullptr;
    if (QZ_SUCCEEDED(pPlayer->QueryInterface(IID_IQZPlaybackVelocity, &pVelocity)) && pVelocity) {
        lVelocity = static_cast<IQZPlaybackVelocity*>(pVelocity)->GetVelocity();
        static_cast<IQZPlaybackVelocity*>(pVelocity)->Release();
    }
    pPlayer->Release();
    return lVelocity;
}

template <class T>
void ReleaseAndNull(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

STREAM_INFO::~STREAM_INFO()
{
    ResetPostEndTimeEventList();
    ResetPreReconnectEventList();
    ResetPosReconnectEventList();
    ReleaseAndNull(displayTarget);
    ReleaseAndNull(header);
    if (stream)
        StreamAsUnknown(stream)->Release();
    stream = nullptr;
    DeleteAllEvents();
}

void STREAM_INFO::OnStream(QZStream* pStream)
{
    if (pStream)
        StreamAsUnknown(pStream)->AddRef();
    if (stream)
        StreamAsUnknown(stream)->Release();
    stream = pStream;
    bufferingState.OnStream(pStream ? StreamAsUnknown(pStream) : nullptr);
}

bool STREAM_INFO::IsTimeStampDelivery() const
{
    return stream && stream->IsTimeStampDelivery();
}

QZRESULT STREAM_INFO::UpdateStartTimes()
{
    QZStreamSourceLink* pLink = stream ? stream->GetQZSource() : nullptr;
    // The stream knows its source as a link; the source's event-time rule is its buffered side.
    auto* pSource = dynamic_cast<IQZBufferedSource*>(pLink);
    const int32_t lVelocity = PlayerVelocity(pLink);
    for (Position pos = GetHeadPosition(); pos; pos = pos->next) {
        auto* pEvent = static_cast<CQZEvent*>(pos->item);
        if (!pSource)
            pEvent->time = 0;
        else if (pEvent->packet)
            pEvent->time = pSource->CalcEventTime(this, pEvent->packet->GetTime(), true, lVelocity);
    }
    if (pLink)
        pLink->Release();
    return QZR_OK;
}

void STREAM_INFO::ResetPostEndTimeEventList()
{
    if (!postEndTimeEvents)
        return;
    postEndTimeEvents->DeleteAllEvents();
    delete postEndTimeEvents;
    postEndTimeEvents = nullptr;
}

void STREAM_INFO::ResetPosReconnectEventList()
{
    if (!postReconnectEvents)
        return;
    while (!postReconnectEvents->IsEmpty())
        delete static_cast<CQZEvent*>(postReconnectEvents->RemoveHead());
    delete postReconnectEvents;
    postReconnectEvents = nullptr;
}

void STREAM_INFO::ResetPreReconnectEventList()
{
    if (!preReconnectEvents)
        return;
    while (!preReconnectEvents->IsEmpty()) {
        // The network source keeps these without a reference on their packets.
        auto* pEvent = static_cast<CQZEvent*>(preReconnectEvents->RemoveHead());
        pEvent->packet = nullptr;
        delete pEvent;
    }
    delete preReconnectEvents;
    preReconnectEvents = nullptr;
}

RTSP_STREAM_INFO::~RTSP_STREAM_INFO()
{
    delete streamStats;
}
