// Sources opened ahead of their use: the next group's sources, opened while the current
// group's end and taken over when that group becomes current, and the current group's
// prefetch tracks, whose running source a later track of the same URL takes over.
#include <string>

#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_log.h"
#include "framework/engine/prefetch_manager.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"

// Opens the group after the current one as soon as no active source is left unfinished. The opened
// sources stay with the next-group manager until TakeOverNextGroup enters them in the source map.
void QZPlayer::CheckToStartNextGroup()
{
    if (m_bLastGroup)
        return;
    // With fewer than two groups there is nothing to open ahead. The flag makes later calls return
    // at the first test.
    if (m_unGroupCount < 2) {
        m_bLastGroup = true;
        return;
    }
    if (m_unActiveSourcesNotDone != 0 || !m_pNextGroupManager)
        return;
    // Sources are still held from an earlier opening, for example after a seek stopped their
    // prefetch. They are continued instead of being opened a second time.
    if (m_pNextGroupManager->GetNumSources() > 0) {
        UnRegisterCurrentSources();
        m_pNextGroupManager->ContinuePreFetch();
        m_bNextGroupStarted = true;
        return;
    }
    // With three groups and group 2 current, 2 + 1 >= 3 holds and nothing is opened.
    if (m_unCurrentGroup + 1 >= m_unGroupCount || !m_pGroupManager)
        return;
    auto unNext = static_cast<uint16_t>(m_unCurrentGroup + 1);
    m_pGroupManager->GetNextGroup(unNext);
    IQZGroup* pGroup = nullptr;
    if (QZ_FAILED(m_pGroupManager->GetGroup(unNext, pGroup)) || !pGroup)
        return;
    m_pNextGroupManager->SetCurrentGroup(unNext, pGroup);
    pGroup->Release();
    UnRegisterCurrentSources();
    // The flag must be set for exactly the length of DoOpenGroup. While it is set, AddURL keeps
    // new entries out of the source map and the active counts, and the open routines mark the
    // sources as part of the next group.
    m_bOpeningNextGroup = true;
    const QZRESULT result = DoOpenGroup(unNext);
    m_bOpeningNextGroup = false;
    m_bNextGroupStarted = true;
    QZPLAYER_LOG("TRAN", "Next Group is prefetched: %lu", static_cast<unsigned long>(unNext));
    // The current group has not been left yet, so a failure is kept in the manager and reported by
    // TakeOverNextGroup.
    if (QZ_FAILED(result))
        m_pNextGroupManager->SetLastError(result, nullptr, nullptr);
}

// Gives up the group opened ahead when a different one is to come next. If group 1 is held, a call
// with 1 keeps it and a call with 0 cleans it up.
QZRESULT QZPlayer::NextGroupSet(uint16_t unGroupIndex)
{
    uint16_t unHeld = 0;
    IQZGroup* pHeld = nullptr;
    if (m_pNextGroupManager && QZ_SUCCEEDED(m_pNextGroupManager->GetCurrentGroup(unHeld, pHeld))) {
        pHeld->Release();
        if (unHeld != unGroupIndex) {
            m_pNextGroupManager->Cleanup();
            m_bNextGroupStarted = false;
        }
    }
    return QZR_OK;
}

bool QZPlayer::IsStartedNextGroup(uint16_t unGroupIndex, IQZGroup* pGroup) const
{
    return m_bNextGroupStarted && m_pNextGroupManager && m_pNextGroupManager->HoldsGroup(unGroupIndex, pGroup);
}

// The returned entry still belongs to the next-group manager. Null means that nothing was started,
// another group is held, or no held entry has this track index.
SourceInfo* QZPlayer::FindNextGroupEntry(uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    if (!m_bNextGroupStarted || !m_pNextGroupManager)
        return nullptr;
    uint16_t unHeld = 0;
    IQZGroup* pHeld = nullptr;
    if (QZ_FAILED(m_pNextGroupManager->GetCurrentGroup(unHeld, pHeld)))
        return nullptr;
    pHeld->Release();
    if (unHeld != unGroupIndex)
        return nullptr;
    for (uint16_t i = 0; i < m_pNextGroupManager->GetNumSources(); ++i) {
        SourceInfo* pEntry = nullptr;
        m_pNextGroupManager->GetSource(i, pEntry);
        if (pEntry && pEntry->m_unTrackIndex == unTrackIndex)
            return pEntry;
    }
    return nullptr;
}

// Does the counting that AddURL left out for an entry opened ahead. The state bit and both
// counters have to change together, and pEntry must have a source, since the source is the map
// key.
void QZPlayer::EnterTakenOverEntry(SourceInfo* pEntry)
{
    m_pSourceMap->SetAt(pEntry->m_pSource, pEntry);
    m_bSourceMapEmpty = false;
    m_bSourcesChanged = true;
    // From now on the entry counts among the presentation's active sources, as an entry
    // opened for its group does.
    pEntry->m_ulState |= SourceInfo::STATE_COUNTED_ACTIVE;
    ++m_unActiveSourceCount;
    ++m_unActiveSourcesNotDone;
}

// Returns false when this group is not the one held, having changed nothing but heldError. True
// means the group was dealt with here even if its opening had failed; heldError then carries the
// failure.
bool QZPlayer::TakeOverNextGroup(uint16_t unGroupIndex, IQZGroup* pGroup, QZRESULT& heldError)
{
    heldError = QZR_OK;
    if (!m_pNextGroupManager || !m_pNextGroupManager->HoldsGroup(unGroupIndex, pGroup))
        return false;
    for (uint16_t i = 0; i < m_pNextGroupManager->GetNumSources(); ++i) {
        SourceInfo* pEntry = nullptr;
        m_pNextGroupManager->GetSource(i, pEntry);
        if (!pEntry || !pEntry->m_pSource)
            continue;
        EnterTakenOverEntry(pEntry);
        pEntry->m_pSource->ClearSourceStateBits(QZSource::STATE_PART_OF_NEXT_GROUP);
        // AddURL marked the entry as near its start without counting it, so the count is made up
        // here.
        if (pEntry->m_bNearStart)
            ++m_unNearStartSourceCount;
        UpdateSourceInfo(pEntry, m_ulRegistryId, pEntry->m_unTrackIndex);
    }
    // Error, source and text are fetched before Cleanup, and the text is copied into a string.
    // RemoveAllSources comes before Cleanup too, because the entries now belong to the source map.
    heldError = m_pNextGroupManager->GetHeldError();
    QZSource* pHeldSource = m_pNextGroupManager->GetHeldErrorSource();
    const std::string heldText = m_pNextGroupManager->GetHeldErrorText();
    m_pNextGroupManager->RemoveAllSources();
    SetLastError(heldError);
    if (m_lastError != QZR_OK) {
        m_bStopped = true;
        ReportError(pHeldSource, m_lastError, heldText.empty() ? nullptr : heldText.c_str());
    } else {
        m_unCurrentGroup = unGroupIndex;
    }
    m_pNextGroupManager->Cleanup();
    // A group without a Duration property leaves the presentation's duration as it was.
    if (IQZValues* pProperties = pGroup ? pGroup->GetGroupProperties() : nullptr) {
        uint32_t ulDuration = 0;
        if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("Duration", ulDuration)))
            m_ulPresentationDuration = ulDuration;
        pProperties->Release();
    }
    m_bPresentationOpen = false;
    return true;
}

// Turns a running prefetch entry into a normal track of the group without opening a new source.
// False means that no usable prefetch entry matches pTrack.
bool QZPlayer::TakeOverPrefetchedTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    SourceInfo* pEntry = nullptr;
    if (!m_pPrefetchManager || !m_pPrefetchManager->Lookup(pTrack, pEntry) || !pEntry->m_pSource)
        return false;
    // The entry is no prefetch entry any more: the group's removal of its prefetch track
    // takes it out of the prefetch manager and leaves it alive.
    pEntry->m_bPrefetchSource = false;
    QZRESULT removal = QZR_OK;
    void* found = nullptr;
    if (m_pCurrentGroupObject && QZ_SUCCEEDED(m_pCurrentGroupObject->QueryInterface(IID_IQZPrefetch, &found)) && found) {
        auto* pPrefetch = static_cast<IQZPrefetch*>(found);
        // The entry still carries its prefetch index here. This call has to come before
        // m_unTrackIndex is overwritten below, or the wrong prefetch track would be removed.
        removal = pPrefetch->RemovePrefetchTrack(pEntry->m_unTrackIndex);
        pPrefetch->Release();
    }
    pEntry->m_unGroupIndex = unGroupIndex;
    pEntry->m_unTrackIndex = unTrackIndex;
    PrepareSourceInfo(pTrack, pEntry);
    pEntry->m_pSource->UpdatePlayTimes(pTrack);
    EnterTakenOverEntry(pEntry);
    m_bStatisticsDirty = true;
    AdjustPresentationTime();
    InternalPause();
    // A failed removal is reported, but the track has already joined, so the takeover still counts
    // as done.
    if (QZ_FAILED(removal))
        ReportError(nullptr, removal, nullptr);
    return true;
}

QZRESULT QZPlayer::AddPrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack)
{
    IQZGroup* pGroup = nullptr;
    const QZRESULT found = m_pGroupManager ? m_pGroupManager->GetGroup(unGroupIndex, pGroup) : QZR_UNEXPECTED;
    if (QZ_FAILED(found))
        return found;
    QZRESULT result = QZR_OK;
    // The source is opened only if the group is current both by index and by identity. For another
    // group the call succeeds without opening anything.
    if (unGroupIndex == m_unCurrentGroup && pGroup && pGroup == m_pCurrentGroupObject)
        result = OpenOrKeepBack(unGroupIndex, unPrefetchIndex, pTrack);
    QZReleaseAndNull(pGroup);
    return result;
}

// A track that is not in the prefetch manager is no error. The entry is deleted only while it is
// still marked as a prefetch entry; TakeOverPrefetchedTrack clears that mark first, so an entry
// that became a normal track survives this call.
QZRESULT QZPlayer::RemovePrefetchTrack(uint16_t, uint16_t, IQZValues* pTrack)
{
    SourceInfo* pEntry = nullptr;
    if (!m_pPrefetchManager || !m_pPrefetchManager->Lookup(pTrack, pEntry))
        return QZR_OK;
    const QZRESULT result = m_pPrefetchManager->RemoveSource(pEntry);
    if (pEntry->m_bPrefetchSource) {
        pEntry->Remove();
        delete pEntry;
    }
    return result;
}

QZRESULT QZPlayer::UpdatePrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack)
{
    if (!m_pPrefetchManager)
        return QZR_FAIL;
    uint32_t ulNewIndex = 0;
    if (!pTrack || QZ_FAILED(pTrack->GetPropertyULONG32("TrackIndex", ulNewIndex)))
        return QZR_OK;
    SourceInfo* pEntry = nullptr;
    const bool bCurrentPrefetch = unGroupIndex == m_unCurrentGroup &&
                                  QZ_SUCCEEDED(m_pPrefetchManager->GetSource(unPrefetchIndex, pEntry)) && pEntry;
    if (!bCurrentPrefetch && m_bNextGroupStarted && m_pNextGroupManager) {
        uint16_t unHeld = 0;
        IQZGroup* pHeld = nullptr;
        if (QZ_SUCCEEDED(m_pNextGroupManager->GetCurrentGroup(unHeld, pHeld))) {
            pHeld->Release();
            if (unHeld == unGroupIndex)
                return QZR_NOTIMPL;
        }
    }
    return QZR_OK;
}
