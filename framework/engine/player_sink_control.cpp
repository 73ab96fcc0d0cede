/*
 * Holds the registered sinks with one reference each and passes player creations and closings on
 * to them through one shared walk, Notify. While a closing is told, removals are only noted in a
 * second list, and PlayerClosed carries them out once the walk is over. Terminate detaches the
 * list before emptying it, so a walk still running finds no list and tells nobody else.
 */
#include "framework/engine/player_sink_control.h"

#include <new>
#include <vector>

CQZPlayerSinkControl::~CQZPlayerSinkControl()
{
    Terminate();
}

QZRESULT CQZPlayerSinkControl::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlayerSinkControl),
        QZ_QI_ENTRY(IQZPlayerSinkControl),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZPlayerSinkControl::AddSink(IQZPlayerCreationSink* pSink)
{
    if (!pSink)
        return QZR_OK;
    if (!m_pSinkList) {
        m_pSinkList = new (std::nothrow) CQZSimpleList;
        if (!m_pSinkList)
            return QZR_OUTOFMEMORY;
    }
    // The reference is taken only after the list has accepted the sink, so a failed add leaves its
    // count alone. Nothing checks for duplicates: a sink added twice has two entries and two
    // references.
    if (!m_pSinkList->AddTail(pSink))
        return QZR_OUTOFMEMORY;
    pSink->AddRef();
    return QZR_OK;
}

QZRESULT CQZPlayerSinkControl::RemoveSink(IQZPlayerCreationSink* pSink)
{
    if (!m_pSinkList)
        return QZR_FAIL;
    CQZSimpleList::Position pos = m_pSinkList->Find(pSink);
    if (!pos)
        return QZR_FAIL;
    if (m_bNotifyingClosed) {
        if (!m_deferredRemovals.Find(pSink) && !m_deferredRemovals.AddTail(pSink))
            return QZR_OUTOFMEMORY;
        return QZR_OK;
    }
    m_pSinkList->RemoveAt(pos);
    pSink->Release();
    return QZR_OK;
}

void CQZPlayerSinkControl::PlayerCreated(IUnknown* pPlayer)
{
    Notify(Notification::Created, pPlayer);
}

void CQZPlayerSinkControl::PlayerClosed(IUnknown* pPlayer)
{
    m_bNotifyingClosed = true;
    Notify(Notification::Closed, pPlayer);
    // Cleared before the loop below: with the flag still set, RemoveSink would note each sink
    // again and the loop would not end.
    m_bNotifyingClosed = false;
    while (!m_deferredRemovals.IsEmpty())
        RemoveSink(static_cast<IQZPlayerCreationSink*>(m_deferredRemovals.RemoveHead()));
}

void CQZPlayerSinkControl::Notify(Notification which, IUnknown* pPlayer)
{
    if (!m_pSinkList)
        return;
    std::vector<IQZPlayerCreationSink*> snapshot;
    snapshot.reserve(static_cast<size_t>(m_pSinkList->GetCount()));
    for (CQZSimpleList::Position pos = m_pSinkList->GetHeadPosition(); pos; pos = pos->next) {
        auto* sink = static_cast<IQZPlayerCreationSink*>(pos->item);
        // Keeps the sink alive until the walk is over, even if another sink removes it meanwhile.
        sink->AddRef();
        snapshot.push_back(sink);
    }
    // The list itself may be dropped by a sink that calls Terminate through the engine.
    for (IQZPlayerCreationSink* sink : snapshot) {
        if (!m_pSinkList || !m_pSinkList->Find(sink))
            continue;
        if (which == Notification::Created)
            sink->PlayerCreated(pPlayer);
        else
            sink->PlayerClosed(pPlayer);
    }
    for (IQZPlayerCreationSink* sink : snapshot)
        sink->Release();
}

void CQZPlayerSinkControl::Terminate()
{
    m_deferredRemovals.RemoveAll();
    CQZSimpleList* list = m_pSinkList;
    // Detached before the releases, so code run by a sink's last Release sees no list.
    m_pSinkList = nullptr;
    if (!list)
        return;
    while (!list->IsEmpty())
        static_cast<IQZPlayerCreationSink*>(list->RemoveHead())->Release();
    delete list;
}
