/*
 * Keeps a group's tracks, prefetch tracks and sinks in step with the player, which is looked up
 * through GetPlayer for each operation and may be missing. Control of a track goes to the player
 * and then to the track sinks; removing a track or prefetch track renumbers those behind it and
 * sends the player their new indices. Stored objects carry one reference each, given back on
 * removal or in Close. The mutex guards the track sink list alone, so the other tables must not be
 * changed from two threads at once. LeftManager ends the registration that AddPrefetchTrack makes
 * with the player's prefetch.
 */
#include "framework/engine/advanced_group.h"

#include <new>

#include "framework/engine/advanced_track.h"
#include "framework/engine/basic_group_manager.h"
#include "framework/runtime/qz_header.h"

namespace {

// A new property set holding only the 32-bit "TrackIndex", with one reference; null when it
// cannot be made.
IQZValues* NewTrackIndexSet(uint16_t unTrackIndex)
{
    IUnknown* pUnknown = nullptr;
    if (QZ_FAILED(CQZHeader::CreateInstance(nullptr, &pUnknown)))
        return nullptr;
    void* pValues = nullptr;
    pUnknown->QueryInterface(IID_IQZValues, &pValues);
    // Gives back the creating reference. If the query succeeded, its own reference keeps the
    // object alive; if not, this release drops the last one and pValues is still null.
    pUnknown->Release();
    auto* pSet = static_cast<IQZValues*>(pValues);
    if (pSet)
        pSet->SetPropertyULONG32("TrackIndex", unTrackIndex);
    return pSet;
}

// The player's IQZPrefetch with a reference, or null.
IQZPrefetch* PlayerPrefetch(IQZGroupPlayerHost* pPlayer)
{
    void* pFound = nullptr;
    // A player without IQZPrefetch is a normal case: AddPrefetchTrack then calls the player
    // itself, and LeftManager does nothing.
    if (!pPlayer || QZ_FAILED(pPlayer->QueryInterface(IID_IQZPrefetch, &pFound)))
        return nullptr;
    return static_cast<IQZPrefetch*>(pFound);
}

// Takes out one entry and gives back the reference the list held for it. An item stored twice
// needs two calls: removing A from {A, B, A} leaves {B, A}. The erase comes before the release, so
// the list never holds a pointer whose reference is already gone.
template <class I>
bool RemoveFirst(std::vector<I*>& list, I* pItem)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == pItem) {
            list.erase(it);
            pItem->Release();
            return true;
        }
    }
    return false;
}

// Empties the member list before the first release, so a destructor that calls back into the group
// finds an empty list and not half-released entries.
template <class I>
void ReleaseAll(std::vector<I*>& list)
{
    std::vector<I*> items;
    items.swap(list);
    for (I* pItem : items)
        pItem->Release();
}

} // namespace

QZAdvancedGroup::QZAdvancedGroup(QZBasicGroupManager* pManager) : QZBasicGroup(pManager) {}

// The base destructor cannot reach this class's override any more, so the members declared here
// have to be released now. Running after an explicit Close is harmless for them, since Close
// leaves them null or empty.
QZAdvancedGroup::~QZAdvancedGroup() { QZAdvancedGroup::Close(); }

QZRESULT QZAdvancedGroup::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is answered through the IQZGroup base. The class has several interface bases, and
    // COM identity demands the same IUnknown pointer for every query.
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZGroup), QZ_QI_UNKNOWN_ENTRY(IQZGroup), QZ_QI_ENTRY(IQZGroup2),
                                  QZ_QI_ENTRY(IQZPrefetch), QZ_QI_ENTRY(IQZPrefetchSink)};
    return QIFind(entries, iid, out);
}

QZRESULT QZAdvancedGroup::SetGroupProperties(IQZValues* pProperties)
{
    // Properties can be set once; a second set is refused even if it is the same object. A null
    // set is refused without using up that one chance.
    if (!pProperties || m_pGroupProperties)
        return QZR_UNEXPECTED;
    pProperties->AddRef();
    m_pGroupProperties = pProperties;
    uint32_t ulDuration = 0;
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    // The duration goes out at once only if this group's index is the manager's current one. A set
    // without a 32-bit "duration" is still kept, and the player's time stays as it was.
    if (pPlayer && GetGroupIndex() == m_pManager->GetCurrentGroupIndex() &&
        QZ_SUCCEEDED(pProperties->GetPropertyULONG32("duration", ulDuration)))
        pPlayer->SetPresentationTime(ulDuration);
    return QZR_OK;
}

IQZValues* QZAdvancedGroup::GetGroupProperties()
{
    if (m_pGroupProperties)
        m_pGroupProperties->AddRef();
    return m_pGroupProperties;
}

QZRESULT QZAdvancedGroup::AddTrack(IQZValues* pTrack) { return AddTrack2(pTrack, nullptr); }

QZRESULT QZAdvancedGroup::AddTrack2(IQZValues* pTrack, IQZValues* pSecond)
{
    auto* pTrackObject = new (std::nothrow) QZAdvancedTrack(this);
    if (!pTrackObject)
        return QZR_OUTOFMEMORY;
    pTrackObject->AddRef();
    // On success the reference taken above stays with the track's entry in the group, and
    // RemoveTrack gives it back. On failure it is released here, which frees the track object.
    const QZRESULT result = DoAddTrack(pTrack, pSecond, pTrackObject);
    if (QZ_FAILED(result))
        pTrackObject->Release();
    return result;
}

QZRESULT QZAdvancedGroup::RemoveTrack(uint16_t unTrackIndex)
{
    QZBasicTrack* pTrack = TrackAt(unTrackIndex);
    if (!pTrack)
        return QZR_UNEXPECTED;
    // The entry's reference passes to pTrack, so the track stays valid through the notifications
    // below until the release at the end.
    m_tracks.erase(m_tracks.begin() + unTrackIndex);
    // The track's sound-level hook must not outlive its place in the group.
    pTrack->LeaveGroup();
    IQZValues* pProperties = nullptr;
    IQZValues* pSecond = nullptr;
    pTrack->GetTrackProperties(pProperties, pSecond);
    const uint16_t unGroupIndex = GetGroupIndex();
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    if (pPlayer)
        pPlayer->RemoveTrack(unGroupIndex, unTrackIndex, pProperties);
    QZRESULT result = QZR_OK;
    // A group that is not in the manager still tells the player, but no group sink hears of the
    // removal. The manager's answer becomes the result and does not stop the renumbering.
    if (m_bInManager)
        result = m_pManager->TrackRemoved(unGroupIndex, unTrackIndex, pProperties);
    // With tracks 0 to 2 and track 1 removed, the former track 2 is now at j = 1, and the player,
    // which knows it as j + 1 = 2, is sent TrackIndex 1. Going upwards matters: each index handed
    // out has just been vacated by the step before.
    for (size_t j = unTrackIndex; j < m_tracks.size(); ++j) {
        const auto unNewIndex = static_cast<uint16_t>(j);
        m_tracks[j]->SetTrackIndex(unNewIndex);
        IQZValues* pUpdate = NewTrackIndexSet(unNewIndex);
        if (pUpdate && pPlayer)
            pPlayer->UpdateTrack(unGroupIndex, static_cast<uint16_t>(j + 1), pUpdate);
        QZReleaseAndNull(pUpdate);
    }
    QZReleaseAndNull(pProperties);
    QZReleaseAndNull(pSecond);
    pTrack->Release();
    return result;
}

QZRESULT QZAdvancedGroup::CurrentGroupSet()
{
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    if (!pPlayer)
        return QZR_OK;
    // The cast relies on the tracks being QZAdvancedTrack objects, the type AddTrack2 creates.
    for (QZBasicTrack* pTrack : m_tracks)
        static_cast<QZAdvancedTrack*>(pTrack)->HandRepeatsTo(pPlayer, GetGroupIndex());
    return QZR_OK;
}

void QZAdvancedGroup::Close()
{
    QZBasicGroup::Close();
    QZReleaseAndNull(m_pGroupProperties);
    {
        std::vector<IQZTrackSink*> sinks;
        {
            std::lock_guard<std::mutex> lock(m_trackSinkMutex);
            // The list is taken over under the lock and released after it, so a sink's destructor
            // never runs while the mutex is held.
            sinks.swap(m_trackSinks);
        }
        for (IQZTrackSink* pSink : sinks)
            pSink->Release();
    }
    ReleaseAll(m_prefetchTracks);
    ReleaseAll(m_prefetchSinks);
    LeftManager();
    std::map<uint32_t, IQZValues*> properties;
    properties.swap(m_componentProperties);
    for (auto& entry : properties)
        entry.second->Release();
}

void QZAdvancedGroup::LeftManager()
{
    // Both the manager's RemoveGroup and Close come through here; the flag makes the second call
    // do nothing.
    if (!m_bRegisteredWithPlayer)
        return;
    if (IQZPrefetch* pPrefetch = PlayerPrefetch(GetPlayer())) {
        // The player's prefetch may drop its reference on this group here, so the caller must hold
        // one of its own for the flag to be written afterwards.
        pPrefetch->RemovePrefetchSink(static_cast<IQZPrefetchSink*>(this));
        m_bRegisteredWithPlayer = false;
        pPrefetch->Release();
    }
}

QZRESULT QZAdvancedGroup::GetIQZTrack(uint16_t unTrackIndex, IQZTrack*& pTrack)
{
    pTrack = TrackAt(unTrackIndex);
    if (pTrack)
        pTrack->AddRef();
    // An index past the end is no error: the answer is QZR_OK with a null track, so callers must
    // test the pointer and not the result.
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::AddTrackSink(IQZTrackSink* pSink)
{
    if (!pSink)
        return QZR_UNEXPECTED;
    pSink->AddRef();
    std::lock_guard<std::mutex> lock(m_trackSinkMutex);
    // Duplicates are not filtered. A sink added twice hears each event twice and has to be removed
    // twice.
    m_trackSinks.push_back(pSink);
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::RemoveTrackSink(IQZTrackSink* pSink)
{
    std::lock_guard<std::mutex> lock(m_trackSinkMutex);
    return RemoveFirst(m_trackSinks, pSink) ? QZR_OK : QZR_UNEXPECTED;
}

std::vector<IQZTrackSink*> QZAdvancedGroup::SnapshotTrackSinks()
{
    std::lock_guard<std::mutex> lock(m_trackSinkMutex);
    for (IQZTrackSink* pSink : m_trackSinks)
        pSink->AddRef();
    // The returned copy is made before the lock guard is destroyed, so the references just taken
    // and the copied pointers belong to the same state of the list.
    return m_trackSinks;
}

template <class F>
void QZAdvancedGroup::TellTrackSinks(F tell)
{
    // The mutex is free while the sinks are told, so a sink may add or remove sinks from its
    // callback without a deadlock. The snapshot's reference keeps a sink alive even if it is
    // removed meanwhile.
    for (IQZTrackSink* pSink : SnapshotTrackSinks()) {
        tell(pSink);
        pSink->Release();
    }
}

QZRESULT QZAdvancedGroup::GetTrack2(uint16_t unTrackIndex, IQZValues*& pTrack, IQZValues*& pSecond)
{
    return DoGetTrack(unTrackIndex, pTrack, pSecond);
}

QZRESULT QZAdvancedGroup::SetPersistentComponentProperties(uint32_t ulComponentId, IQZValues* pProperties)
{
    if (!pProperties)
        return QZR_FAIL;
    // The first set for a component wins; a later one is dropped, yet the answer is still QZR_OK.
    if (m_componentProperties.count(ulComponentId))
        return QZR_OK;
    pProperties->AddRef();
    m_componentProperties[ulComponentId] = pProperties;
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::GetPersistentComponentProperties(uint32_t ulComponentId, IQZValues*& pProperties)
{
    pProperties = nullptr;
    auto it = m_componentProperties.find(ulComponentId);
    if (it == m_componentProperties.end())
        return QZR_FAIL;
    pProperties = it->second;
    pProperties->AddRef();
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::AddPrefetchTrack(IQZValues* pTrack)
{
    if (!pTrack)
        return QZR_UNEXPECTED;
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    if (!pPlayer)
        return QZR_UNEXPECTED;
    const uint16_t unGroupIndex = GetGroupIndex();
    const auto unPrefetchIndex = static_cast<uint16_t>(m_prefetchTracks.size());
    // Both indices are written before the player is asked, because IQZPrefetch receives nothing
    // but the property set and has to read them from it. They stay on the track even if it is then
    // refused.
    pTrack->SetPropertyULONG32("GroupIndex", unGroupIndex);
    pTrack->SetPropertyULONG32("TrackIndex", unPrefetchIndex);

    QZRESULT result = QZR_OK;
    IQZPrefetch* pPrefetch = PlayerPrefetch(pPlayer);
    if (pPrefetch) {
        result = pPrefetch->AddPrefetchTrack(pTrack);
        // Only this answer leads to the fallback; another failure is returned as it is and the
        // track is not stored.
        if (result == QZR_NOT_SUPPORTED) {
            result = pPlayer->AddPrefetchTrack(unGroupIndex, unPrefetchIndex, pTrack);
        } else if (QZ_SUCCEEDED(result) && !m_bRegisteredWithPlayer) {
            // Registration waits for the first track the player's prefetch accepts and happens
            // once, however many follow. It is what lets PrefetchTrackDone reach this group.
            pPrefetch->AddPrefetchSink(static_cast<IQZPrefetchSink*>(this));
            m_bRegisteredWithPlayer = true;
        }
    } else {
        result = pPlayer->AddPrefetchTrack(unGroupIndex, unPrefetchIndex, pTrack);
    }

    if (QZ_SUCCEEDED(result)) {
        pTrack->AddRef();
        m_prefetchTracks.push_back(pTrack);
        for (IQZPrefetchSink* pSink : std::vector<IQZPrefetchSink*>(m_prefetchSinks))
            pSink->PrefetchTrackAdded(unGroupIndex, unPrefetchIndex, pTrack);
    }
    QZReleaseAndNull(pPrefetch);
    return result;
}

QZRESULT QZAdvancedGroup::RemovePrefetchTrack(uint16_t unTrackIndex)
{
    if (unTrackIndex >= m_prefetchTracks.size())
        return QZR_FAIL;
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    IQZValues* pTrack = m_prefetchTracks[unTrackIndex];
    const uint16_t unGroupIndex = GetGroupIndex();
    // The player is asked before anything changes, so its refusal, or a missing player, leaves
    // table and sinks untouched.
    if (!pPlayer || QZ_FAILED(pPlayer->RemovePrefetchTrack(unGroupIndex, unTrackIndex, pTrack)))
        return QZR_FAIL;
    // The entry is still in the table at this point, so a sink that asks for the count gets the
    // number before the removal.
    for (IQZPrefetchSink* pSink : std::vector<IQZPrefetchSink*>(m_prefetchSinks))
        pSink->PrefetchTrackRemoved(unGroupIndex, unTrackIndex, pTrack);
    m_prefetchTracks.erase(m_prefetchTracks.begin() + unTrackIndex);
    pTrack->Release();
    // Same scheme as in RemoveTrack: the player is addressed by the old index j + 1 and sent the
    // new index j.
    for (size_t j = unTrackIndex; j < m_prefetchTracks.size(); ++j) {
        IQZValues* pUpdate = NewTrackIndexSet(static_cast<uint16_t>(j));
        if (pUpdate)
            pPlayer->UpdatePrefetchTrack(unGroupIndex, static_cast<uint16_t>(j + 1), pUpdate);
        QZReleaseAndNull(pUpdate);
    }
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::GetPrefetchTrack(uint16_t unTrackIndex, IQZValues*& pTrack)
{
    pTrack = nullptr;
    if (unTrackIndex >= m_prefetchTracks.size())
        return QZR_FAIL;
    pTrack = m_prefetchTracks[unTrackIndex];
    pTrack->AddRef();
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::AddPrefetchSink(IQZPrefetchSink* pSink)
{
    if (!pSink)
        return QZR_FAIL;
    pSink->AddRef();
    m_prefetchSinks.push_back(pSink);
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::RemovePrefetchSink(IQZPrefetchSink* pSink)
{
    return pSink && RemoveFirst(m_prefetchSinks, pSink) ? QZR_OK : QZR_FAIL;
}

QZRESULT QZAdvancedGroup::PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status)
{
    for (IQZPrefetchSink* pSink : std::vector<IQZPrefetchSink*>(m_prefetchSinks))
        pSink->PrefetchTrackDone(unGroupIndex, unTrackIndex, status);
    return QZR_OK;
}

QZRESULT QZAdvancedGroup::BeginTrack(uint16_t unTrackIndex, IQZValues* pTrack)
{
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    const uint16_t unGroupIndex = GetGroupIndex();
    // The group index was read before this call, so player and sinks are given the same number.
    // Without a player the result is QZR_UNEXPECTED, but the sinks are still told.
    const QZRESULT result = pPlayer ? pPlayer->BeginTrack(unGroupIndex, unTrackIndex, pTrack) : QZR_UNEXPECTED;
    TellTrackSinks([&](IQZTrackSink* pSink) { pSink->OnTrackBegin(unGroupIndex, unTrackIndex); });
    return result;
}

QZRESULT QZAdvancedGroup::PauseTrack(uint16_t unTrackIndex, IQZValues* pTrack)
{
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    const uint16_t unGroupIndex = GetGroupIndex();
    const QZRESULT result = pPlayer ? pPlayer->PauseTrack(unGroupIndex, unTrackIndex, pTrack) : QZR_UNEXPECTED;
    TellTrackSinks([&](IQZTrackSink* pSink) { pSink->OnTrackPause(unGroupIndex, unTrackIndex); });
    return result;
}

QZRESULT QZAdvancedGroup::SeekTrack(uint16_t unTrackIndex, IQZValues* pTrack, uint32_t ulSeekTime)
{
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    const uint16_t unGroupIndex = GetGroupIndex();
    const QZRESULT result =
        pPlayer ? pPlayer->SeekTrack(unGroupIndex, unTrackIndex, pTrack, ulSeekTime) : QZR_UNEXPECTED;
    TellTrackSinks([&](IQZTrackSink* pSink) { pSink->OnTrackSeek(unGroupIndex, unTrackIndex, ulSeekTime); });
    return result;
}

QZRESULT QZAdvancedGroup::StopTrack(uint16_t unTrackIndex, IQZValues* pTrack)
{
    IQZGroupPlayerHost* pPlayer = GetPlayer();
    const uint16_t unGroupIndex = GetGroupIndex();
    const QZRESULT result = pPlayer ? pPlayer->StopTrack(unGroupIndex, unTrackIndex, pTrack) : QZR_UNEXPECTED;
    TellTrackSinks([&](IQZTrackSink* pSink) { pSink->OnTrackStop(unGroupIndex, unTrackIndex); });
    return result;
}
