// CAuvelaSSRenderer's time-sync unregistration queue: entries of (sub-stream, due time) kept in
// ascending due order, each sub-stream's sync unregistered when its time syncs reach it.
#include "framework/renderers/audio/auvela_ss_renderer.h"

namespace {

CAuvelaRenderer::CUnregisterInfo* Info(void* item) { return static_cast<CAuvelaRenderer::CUnregisterInfo*>(item); }

}  // namespace

std::vector<std::pair<uint16_t, uint32_t>> CAuvelaSSRenderer::UnregisterQueue() const
{
    std::vector<std::pair<uint16_t, uint32_t>> entries;
    if (!m_pQueue)
        return entries;
    for (CQZSimpleList::Position pos = m_pQueue->GetHeadPosition(); pos;) {
        const auto* info = Info(static_cast<const CQZSimpleList&>(*m_pQueue).GetNext(pos));
        entries.emplace_back(info->m_unSubStream, info->m_ulDue);
    }
    return entries;
}

void CAuvelaSSRenderer::ClearQueue()
{
    while (m_pQueue && !m_pQueue->IsEmpty())
        delete Info(m_pQueue->RemoveHead());
}

void CAuvelaSSRenderer::DoSyncRegister(uint16_t unSubStream)
{
    if (m_pQueue) {
        for (CQZSimpleList::Position pos = m_pQueue->GetHeadPosition(); pos;) {
            const CQZSimpleList::Position at = pos;
            auto* info = Info(m_pQueue->GetNext(pos));
            if (info->m_unSubStream == unSubStream) {
                m_pQueue->RemoveAt(at);
                delete info;
            }
        }
    }
    CAuvelaRenderer::DoSyncRegister(unSubStream);
}

void CAuvelaSSRenderer::QueueUnregisterSync(uint16_t unSubStream, uint32_t ulTime)
{
    if (!m_pQueue) {
        CAuvelaRenderer::QueueUnregisterSync(unSubStream, ulTime);
        return;
    }
    bool inserted = false;
    bool covered = false;
    for (CQZSimpleList::Position pos = m_pQueue->GetHeadPosition(); pos;) {
        const CQZSimpleList::Position at = pos;
        auto* info = Info(m_pQueue->GetNext(pos));
        const bool mine = info->m_unSubStream == unSubStream;
        if (ulTime != EW_NO_TIME) {
            if (info->m_ulDue == EW_NO_TIME || EWTimeDiff(info->m_ulDue, ulTime) <= 0) {
                covered = covered || mine;
                continue;
            }
            if (!inserted && !covered) {
                m_pQueue->InsertBefore(at, new CUnregisterInfo(unSubStream, ulTime));
                inserted = true;
            }
        }
        if (mine) {
            m_pQueue->RemoveAt(at);
            delete info;
        }
    }
    if (inserted || covered)
        return;
    if (ulTime == EW_NO_TIME)
        UnregisterNow(unSubStream);
    else
        m_pQueue->AddTail(new CUnregisterInfo(unSubStream, ulTime));
}

void CAuvelaSSRenderer::UnregisterTimeSyncs(uint32_t ulTime)
{
    if (Flags() & kEndOfPacketsHandled) {
        bool allDone = true;
        for (uint16_t i = 0; i < SubStreamCount(); ++i)
            if (Format(i) && !Format(i)->IsStreamDone())
                allDone = false;
        if (allDone || EWTimeDiff(ulTime, Duration()) >= 0) {
            ClearFlags(kEndOfPacketsHandled);
            for (uint16_t i = 0; i < SubStreamCount(); ++i)
                UnregisterNow(i);
            ClearQueue();
        }
    }
    if (!m_pQueue) {
        CAuvelaRenderer::UnregisterTimeSyncs(ulTime);
        return;
    }
    while (!m_pQueue->IsEmpty()) {
        auto* head = Info(m_pQueue->GetHead());
        if (head->m_ulDue != EW_NO_TIME && EWTimeDiff(head->m_ulDue, ulTime) > 0)
            break;
        m_pQueue->RemoveHead();
        UnregisterNow(head->m_unSubStream);
        delete head;
    }
}

void CAuvelaSSRenderer::FlushUnregisterQueue(bool bFinal)
{
    if (!m_pQueue) {
        CAuvelaRenderer::FlushUnregisterQueue(bFinal);
        return;
    }
    while (!m_pQueue->IsEmpty()) {
        auto* info = Info(m_pQueue->RemoveHead());
        UnregisterNow(info->m_unSubStream);
        delete info;
    }
    if (bFinal)
        m_pQueue.reset();
}
