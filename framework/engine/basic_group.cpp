/*
 * Builds tracks around property sets and keeps them at consecutive indices. AddTrack makes the
 * track object and DoAddTrack stores it, while lookups go through TrackAt to the track's own
 * property sets. The group and its manager reference each other while the group is in the table,
 * so the manager's Close or RemoveAllGroup is what breaks that cycle.
 */
#include "framework/engine/basic_group.h"

#include <new>

#include "framework/engine/basic_group_manager.h"
#include "framework/engine/basic_track.h"

QZBasicGroup::QZBasicGroup(QZBasicGroupManager* pManager) : m_pManager(pManager) { m_pManager->AddRef(); }

QZBasicGroup::~QZBasicGroup()
{
    // The qualified name avoids virtual dispatch, since a derived part is already gone here; the
    // manager must outlive this call and is released after it.
    QZBasicGroup::Close();
    m_pManager->Release();
}

QZRESULT QZBasicGroup::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZGroup), QZ_QI_UNKNOWN_ENTRY(IQZGroup)};
    return QIFind(entries, iid, out);
}

QZRESULT QZBasicGroup::SetGroupProperties(IQZValues*) { return QZR_NOTIMPL; }

IQZValues* QZBasicGroup::GetGroupProperties() { return nullptr; }

QZRESULT QZBasicGroup::GetTrack(uint16_t unTrackIndex, IQZValues*& pTrack)
{
    IQZValues* pSecond = nullptr;
    const QZRESULT result = DoGetTrack(unTrackIndex, pTrack, pSecond);
    // This interface hands out just the first set, so the reference on the second has to be
    // dropped here.
    QZReleaseAndNull(pSecond);
    return result;
}

QZRESULT QZBasicGroup::AddTrack(IQZValues* pTrack)
{
    auto* pTrackObject = new (std::nothrow) QZBasicTrack(this);
    if (!pTrackObject)
        return QZR_OUTOFMEMORY;
    pTrackObject->AddRef();
    const QZRESULT result = DoAddTrack(pTrack, nullptr, pTrackObject);
    // On success the stored pointer keeps the reference taken above; on refusal releasing it
    // destroys the new track.
    if (QZ_FAILED(result))
        pTrackObject->Release();
    return result;
}

QZRESULT QZBasicGroup::RemoveTrack(uint16_t) { return QZR_NOTIMPL; }

QZRESULT QZBasicGroup::CurrentGroupSet() { return QZR_OK; }

void QZBasicGroup::Close()
{
    std::vector<QZBasicTrack*> tracks;
    // Emptying the member first means a call back into the group during a track's Close finds no
    // tracks.
    tracks.swap(m_tracks);
    for (QZBasicTrack* pTrack : tracks) {
        pTrack->Close();
        pTrack->Release();
    }
}

IQZGroupPlayerHost* QZBasicGroup::GetPlayer() const { return m_pManager->GetPlayer(); }

QZBasicTrack* QZBasicGroup::TrackAt(uint16_t unTrackIndex) const
{
    return unTrackIndex < m_tracks.size() ? m_tracks[unTrackIndex] : nullptr;
}

QZRESULT QZBasicGroup::DoGetTrack(uint16_t unTrackIndex, IQZValues*& pTrack, IQZValues*& pSecond)
{
    pTrack = nullptr;
    pSecond = nullptr;
    QZBasicTrack* pTrackObject = TrackAt(unTrackIndex);
    if (!pTrackObject)
        return QZR_UNEXPECTED;
    if (!pTrackObject->IsActive())
        return QZR_IGNORE;
    return pTrackObject->GetTrackProperties(pTrack, pSecond);
}

QZRESULT QZBasicGroup::DoAddTrack(IQZValues* pTrack, IQZValues* pSecond, QZBasicTrack* pTrackObject)
{
    if (!pTrack || !pTrackObject)
        return QZR_UNEXPECTED;
    pTrackObject->SetTrackProperties(pTrack, pSecond);
    // The size before the push is the new index: with two tracks stored, the next one gets 2.
    const auto unTrackIndex = static_cast<uint16_t>(m_tracks.size());
    pTrackObject->SetTrackIndex(unTrackIndex);
    m_tracks.push_back(pTrackObject);
    if (m_bInManager)
        m_pManager->TrackAdded(GetGroupIndex(), unTrackIndex, pTrack);
    return QZR_OK;
}
