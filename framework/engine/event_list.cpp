#include "framework/engine/event_list.h"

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

void CQZEventList::DeleteAllEvents()
{
    while (!IsEmpty())
        delete static_cast<CQZEvent*>(RemoveHead());
}
