/*
 * Holds a track's two property sets by reference count and gives callers a reference of their own
 * with each. The group link is a plain pointer, which LeaveGroup clears under the mutex before
 * Close drops the sets.
 */
#include "framework/engine/basic_track.h"

QZBasicTrack::QZBasicTrack(QZBasicGroup* pGroup) : m_pGroup(pGroup) {}

QZBasicTrack::~QZBasicTrack() { QZBasicTrack::Close(); }

QZRESULT QZBasicTrack::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZTrack), QZ_QI_UNKNOWN_ENTRY(IQZTrack)};
    return QIFind(entries, iid, out);
}

QZRESULT QZBasicTrack::GetTrackProperties(IQZValues*& pProperties, IQZValues*& pSecond)
{
    pProperties = m_pProperties;
    if (pProperties)
        pProperties->AddRef();
    pSecond = m_pSecond;
    if (pSecond)
        pSecond->AddRef();
    return QZR_OK;
}

void QZBasicTrack::SetTrackProperties(IQZValues* pProperties, IQZValues* pSecond)
{
    // The new sets gain their reference before the old ones lose theirs, so passing in a set
    // already held cannot destroy it midway.
    if (pProperties)
        pProperties->AddRef();
    if (pSecond)
        pSecond->AddRef();
    QZReleaseAndNull(m_pProperties);
    QZReleaseAndNull(m_pSecond);
    m_pProperties = pProperties;
    m_pSecond = pSecond;
}

void QZBasicTrack::LeaveGroup()
{
    std::lock_guard<std::mutex> lock(m_groupMutex);
    m_pGroup = nullptr;
}

void QZBasicTrack::Close()
{
    QZBasicTrack::LeaveGroup();
    QZReleaseAndNull(m_pProperties);
    QZReleaseAndNull(m_pSecond);
}
