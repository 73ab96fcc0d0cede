/*
 * Keeps resolved markers in a list sorted by time and passes each accepted resolve on to the
 * registered sinks. ResolveMarker wraps its arguments in a CMarkerInfo, finds its place by walking
 * back from the tail, drops the new record if an identical one is there, then calls the sinks. The
 * marker list owns its CMarkerInfo objects and the sink list owns one reference per sink; both
 * lists are created on first use. Close empties and frees them, and the destructor runs it again
 * without harm because the members are null by then.
 */
#include "framework/engine/media_marker_manager.h"

#include <cstring>
#include <vector>

namespace {

bool SameBytes(IQZBuffer* a, IQZBuffer* b)
{
    const uint32_t size = a->GetSize();
    // Sizes are compared first, so memcmp never reads past the shorter buffer, and two empty
    // buffers match without their pointers being looked at.
    return size == b->GetSize() && (size == 0 || std::memcmp(a->GetBuffer(), b->GetBuffer(), size) == 0);
}

} // namespace

CMarkerInfo::CMarkerInfo(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues* pProperties)
    : m_pURL(QZHeld(pURL)), m_pName(QZHeld(pName)), m_ulTime(ulTime), m_pProperties(QZHeld(pProperties))
{
}

CMarkerInfo::~CMarkerInfo()
{
    QZReleaseAndNull(m_pURL);
    QZReleaseAndNull(m_pName);
    QZReleaseAndNull(m_pProperties);
}

// Properties are left out of the comparison: a marker that differs only in them counts as a
// duplicate, and the properties recorded first stay.
bool CMarkerInfo::IsIdentical(const CMarkerInfo& other) const
{
    return m_pURL && m_pName && other.m_pURL && other.m_pName && SameBytes(m_pURL, other.m_pURL) &&
           SameBytes(m_pName, other.m_pName) && m_ulTime == other.m_ulTime;
}

CQZMediaMarkerManager::CQZMediaMarkerManager(IUnknown* pPlayer) : m_pPlayer(QZHeld(pPlayer)) {}

CQZMediaMarkerManager::~CQZMediaMarkerManager() { Close(); }

QZRESULT CQZMediaMarkerManager::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaMarkerManager), QZ_QI_ENTRY(IQZMediaMarkerManager)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZMediaMarkerManager::AddMediaMarkerSink(IQZMediaMarkerSink* pSink)
{
    if (!pSink || (m_pSinks && m_pSinks->Find(pSink)))
        return QZR_FAIL;
    if (!m_pSinks)
        m_pSinks = new CQZSimpleList;
    pSink->AddRef();
    m_pSinks->AddTail(pSink);
    return QZR_OK;
}

QZRESULT CQZMediaMarkerManager::RemoveMediaMarkerSink(IQZMediaMarkerSink* pSink)
{
    if (!pSink)
        return QZR_FAIL;
    if (m_pSinks) {
        if (CQZSimpleList::Position pos = m_pSinks->Find(pSink)) {
            m_pSinks->RemoveAt(pos);
            pSink->Release();
        }
    }
    return QZR_OK;
}

QZRESULT CQZMediaMarkerManager::AddMediaMarkerSinkFilter(IQZMediaMarkerSink*, IQZValues*) { return QZR_NOTIMPL; }

bool CQZMediaMarkerManager::IsMarkerResolved(IQZBuffer*, IQZBuffer*) { return false; }

QZRESULT CQZMediaMarkerManager::GetFirstMarker(IQZBuffer*&, IQZBuffer*&, uint32_t&, IQZValues*&)
{
    return QZR_NOTIMPL;
}

QZRESULT CQZMediaMarkerManager::GetNextMarker(IQZBuffer*&, IQZBuffer*&, uint32_t&, IQZValues*&)
{
    return QZR_NOTIMPL;
}

QZRESULT CQZMediaMarkerManager::ResolveMarker(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime,
                                              IQZValues* pProperties)
{
    if (!pURL || !pName)
        return QZR_FAIL;
    // From here the record has one owner to find: it is either linked into the list or deleted as
    // a duplicate below.
    auto* pMarker = new CMarkerInfo(pURL, pName, ulTime, pProperties);
    if (!m_pMarkers)
        m_pMarkers = new CQZSimpleList;

    // From the tail: the first marker at or before the new one's time; equal times keep the
    // order in which they were resolved.
    CQZSimpleList::Position pos = m_pMarkers->GetTailPosition();
    // With a@10 and b@20 recorded, c@20 stops at b and goes after it, while d@5 passes both and
    // leaves pos null, which means the head.
    while (pos && static_cast<CMarkerInfo*>(m_pMarkers->GetAt(pos))->m_ulTime > ulTime)
        m_pMarkers->GetPrev(pos);
    bool bDuplicate = false;
    // Records of equal time are neighbours ending at pos, so the search can stop at the first
    // other time. A second cursor keeps pos as the insertion point.
    for (CQZSimpleList::Position at = pos; at && !bDuplicate;) {
        auto* pRecorded = static_cast<CMarkerInfo*>(m_pMarkers->GetPrev(at));
        if (pRecorded->m_ulTime != ulTime)
            break;
        bDuplicate = pRecorded->IsIdentical(*pMarker);
    }
    if (bDuplicate)
        delete pMarker;
    else if (pos)
        m_pMarkers->InsertAfter(pos, pMarker);
    else
        m_pMarkers->AddHead(pMarker);

    // A held copy of the sinks: a sink's callback may remove sinks, add them or close the manager, so
    // each is told only while it is still registered.
    std::vector<IQZMediaMarkerSink*> sinks;
    for (CQZSimpleList::Position at = m_pSinks ? m_pSinks->GetHeadPosition() : nullptr; at;)
        sinks.push_back(QZHeld(static_cast<IQZMediaMarkerSink*>(m_pSinks->GetNext(at))));
    for (IQZMediaMarkerSink* pSink : sinks) {
        if (m_pSinks && m_pSinks->Find(pSink))
            pSink->OnMarkerResolved(pURL, pName, ulTime, pProperties);
    }
    // The references last until the whole round is over, so a sink removed by a callback is still
    // a valid pointer for the Find above.
    for (IQZMediaMarkerSink* pSink : sinks)
        pSink->Release();
    return QZR_OK;
}

QZRESULT CQZMediaMarkerManager::Close()
{
    QZReleaseAndNull(m_pPlayer);
    if (m_pMarkers) {
        while (!m_pMarkers->IsEmpty())
            delete static_cast<CMarkerInfo*>(m_pMarkers->RemoveHead());
        delete m_pMarkers;
        m_pMarkers = nullptr;
    }
    if (m_pSinks) {
        while (!m_pSinks->IsEmpty())
            static_cast<IQZMediaMarkerSink*>(m_pSinks->RemoveHead())->Release();
        delete m_pSinks;
        m_pSinks = nullptr;
    }
    return QZR_OK;
}
