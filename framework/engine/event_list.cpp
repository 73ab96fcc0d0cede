#include "framework/engine/event_list.h"

#include "framework/engine/qz_stream.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/engine/renderer_info.h"
#include "framework/engine/stream_records.h"

CQZEvent::CQZEvent(IQZPacket* pPacket, uint32_t ulTime, int32_t lTimeOffset)
    : time(ulTime), packet(pPacket), timeOffset(lTimeOffset)
{
    if (packet)
        packet->AddRef();
}

CQZEvent::~CQZEvent()
{
    if (packet)
        packet->Release();
}

CQZSimpleList::Position CQZEventList::InsertBefore(Position pos, void* item)
{
    return CQZSimpleList::InsertBefore(pos, item);
}

CQZSimpleList::Position CQZEventList::InsertAfter(Position pos, void* item)
{
    return CQZSimpleList::InsertAfter(pos, item);
}

void CQZEventList::Dump(const char*) const {}

QZRESULT CQZEventList::InsertEvent(CQZEvent* pEvent)
{
    const bool bImmediate = pEvent->isImmediate != 0;
    const bool bForward = m_lVelocity >= 0;
    for (Position pos = GetTailPosition(); pos; pos = pos->prev) {
        auto* p = static_cast<CQZEvent*>(pos->item);
        const bool bOtherImmediate = p->isImmediate != 0;
        // Times compare through their signed difference, so that a wrap keeps the order.
        const int32_t lDiff = static_cast<int32_t>(p->time - pEvent->time);
        if ((bOtherImmediate == bImmediate && (bForward ? lDiff <= 0 : lDiff >= 0)) ||
            (bOtherImmediate && !bImmediate))
            return InsertAfter(pos, pEvent) ? QZR_OK : QZR_OUTOFMEMORY;
    }
    return AddHead(pEvent) ? QZR_OK : QZR_OUTOFMEMORY;
}

namespace {

// Frees an event taken out of the list and lowers its renderer's queued count.
void DropEvent(CQZEvent* pEvent)
{
    if (pEvent->rendererInfo)
        --pEvent->rendererInfo->queuedEvents;
    delete pEvent;
}

} // namespace

QZRESULT CQZEventList::MakeSourceEventsImmediate(QZStreamSourceLink* pSource)
{
    if (!pSource)
        return QZR_INVALID_PARAMETER;
    QZRESULT res = QZR_OK;
    CQZSimpleList taken;
    for (Position pos = GetHeadPosition(); pos;) {
        auto* pEvent = static_cast<CQZEvent*>(pos->item);
        RendererInfo* pRenderer = pEvent->rendererInfo;
        if (!pRenderer || !pRenderer->streamInfo || !pRenderer->streamInfo->stream) {
            res = QZR_UNEXPECTED;
            break;
        }
        QZStreamSourceLink* pOwner = pRenderer->streamInfo->stream->GetQZSource();
        if (pOwner)
            pOwner->Release();
        Position next = pos->next;
        if (pOwner == pSource) {
            RemoveNode(pos);
            if (!taken.AddTail(pEvent)) {
                DropEvent(pEvent);
                res = QZR_OUTOFMEMORY;
                break;
            }
        }
        pos = next;
    }
    while (!taken.IsEmpty()) {
        auto* pEvent = static_cast<CQZEvent*>(taken.RemoveHead());
        if (QZ_FAILED(res)) {
            DropEvent(pEvent);
            continue;
        }
        pEvent->isImmediate = 1;
        if (QZ_FAILED(InsertEvent(pEvent))) {
            DropEvent(pEvent);
            res = QZR_OUTOFMEMORY;
        }
    }
    return res;
}

void CQZEventList::DeleteAllEvents()
{
    while (!IsEmpty())
        delete static_cast<CQZEvent*>(RemoveHead());
}
