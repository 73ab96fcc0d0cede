#include "framework/engine/next_group_manager.h"

#include <algorithm>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_entry_list.h"
#include "framework/engine/source_info.h"

NextGroupManager::~NextGroupManager() { Cleanup(); }

QZRESULT NextGroupManager::GetCurrentGroup(uint16_t& unGroupIndex, IQZGroup*& pGroup)
{
    pGroup = m_pGroup;
    if (!pGroup)
        return QZR_NO_DATA;
    pGroup->AddRef();
    unGroupIndex = m_unGroupIndex;
    return QZR_OK;
}

QZRESULT NextGroupManager::SetCurrentGroup(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    Cleanup();
    m_unGroupIndex = unGroupIndex;
    if (pGroup)
        pGroup->AddRef();
    m_pGroup = pGroup;
    return QZR_OK;
}

bool NextGroupManager::HoldsGroup(uint16_t unGroupIndex, IQZGroup* pGroup) const
{
    return m_pGroup && m_pGroup == pGroup && m_unGroupIndex == unGroupIndex;
}

QZRESULT NextGroupManager::AddSource(SourceInfo* pEntry)
{
    m_entries.push_back(pEntry);
    return QZR_OK;
}

QZRESULT NextGroupManager::GetSource(uint16_t unPosition, SourceInfo*& pEntry)
{
    return EntryAt(m_entries, unPosition, pEntry) ? QZR_OK : QZR_INVALID_PARAMETER;
}

bool NextGroupManager::Lookup(QZSource* pSource, SourceInfo*& pEntry)
{
    return FindEntryOfSource(m_entries, pSource, pEntry);
}

QZRESULT NextGroupManager::RemoveSource(SourceInfo* pEntry)
{
    auto it = std::find(m_entries.begin(), m_entries.end(), pEntry);
    if (it != m_entries.end())
        m_entries.erase(it);
    m_heldError = QZR_OK;
    return QZR_OK;
}

QZRESULT NextGroupManager::AddRepeatTrack(uint16_t unTrackIndex, IQZValues* pRequest)
{
    for (SourceInfo* pEntry : m_entries) {
        if (pEntry->m_unTrackIndex == unTrackIndex)
            return pEntry->AppendRepeatRequest(unTrackIndex, pRequest);
    }
    return QZR_UNEXPECTED;
}

bool NextGroupManager::CanBeStarted(QZSource* pSource, SourceInfo* pEntry)
{
    if (!pSource || pSource->m_ulDelay == 0 || !pEntry)
        return true;
    for (SourceInfo* pOther : m_entries) {
        QZSource* pOtherSource = pOther->m_pSource;
        if (pOtherSource && !pOtherSource->IsSourceDone() && pOtherSource->IsInitialized() &&
            !pOtherSource->IsLive() && pOtherSource->m_ulDuration <= pSource->m_ulDelay)
            return false;
    }
    return true;
}

void NextGroupManager::StopPreFetch()
{
    if (m_bPrefetchStopped)
        return;
    m_bPrefetchStopped = true;
    for (SourceInfo* pEntry : m_entries) {
        if (!pEntry->m_pSource || (pEntry->m_ulState & SourceInfo::STATE_HELD_BACK))
            continue;
        pEntry->m_ulState |= SourceInfo::STATE_HELD_BACK;
        pEntry->m_pSource->DoPause();
        pEntry->UnRegister();
    }
}

QZRESULT NextGroupManager::ProcessEntry(SourceInfo* pEntry)
{
    QZSource* pSource = pEntry->m_pSource;
    QZRESULT result = QZR_OK;
    if ((pEntry->m_ulState & SourceInfo::STATE_HELD_BACK) && pSource->IsInitialized() &&
        !(m_pPlayer && m_pPlayer->AtInterruptTime())) {
        // Marked told only once a sink heard it: a sink taken later, at renderer set-up,
        // still hears the duration there.
        if (!(pEntry->m_ulState & SourceInfo::STATE_DURATION_ADVISED) && pEntry->m_pRendererAdviseSink) {
            pEntry->m_ulState |= SourceInfo::STATE_DURATION_ADVISED;
            pEntry->m_ulAdvisedDuration = pSource->m_ulDuration;
            pEntry->m_pRendererAdviseSink->TrackDurationSet(pEntry->m_unGroupIndex, pEntry->m_unTrackIndex,
                                                            pSource->m_ulDuration, pSource->m_ulDelay,
                                                            pSource->IsLive());
        }
        if (!(pEntry->m_ulState & SourceInfo::STATE_STREAMS_SET_UP))
            result = pEntry->SetupStreams();
        if (pSource->CanBeResumed() ||
            ((pSource->GetSourceState() & QZSource::STATE_HELD_BY_DELAY) && pSource->TryResume())) {
            pEntry->m_ulState &= ~SourceInfo::STATE_HELD_BACK;
            pEntry->Register();
            if (m_pPlayer)
                m_pPlayer->RegisterSourcesDone();
            result = pSource->DoResume(0, 0);
        }
    }
    if (pEntry->m_ulState & SourceInfo::STATE_HELD_BACK) {
        pSource->ProcessIdle(0, 0);
        return result;
    }
    // Buffered far enough: the source waits, paused, for its group.
    if (pSource->IsPreBufferingDone() && !pSource->IsLive()) {
        pSource->DoPause();
        return result;
    }
    return pSource->ProcessIdle(0, 0);
}

QZRESULT NextGroupManager::ProcessIdle()
{
    if (m_bPrefetchStopped)
        return QZR_OK;
    QZRESULT result = QZR_OK;
    // The pass may hand an entry's failure to the player, which can change the list.
    const std::vector<SourceInfo*> entries = m_entries;
    for (SourceInfo* pEntry : entries) {
        if (m_heldError != QZR_OK || result != QZR_OK)
            break;
        if (pEntry->m_pSource)
            result = ProcessEntry(pEntry);
    }
    if (QZ_FAILED(result) && m_heldError == QZR_OK)
        m_heldError = result;
    return QZR_OK;
}

void NextGroupManager::Cleanup()
{
    const std::vector<SourceInfo*> entries = std::move(m_entries);
    m_entries.clear();
    for (SourceInfo* pEntry : entries) {
        pEntry->Stop(END_CODE_STOPPED);
        if (QZSource* pSource = pEntry->m_pSource) {
            pSource->AddRef();
            pEntry->CloseRenderers();
            pSource->DoCleanup(END_CODE_STOPPED);
            pSource->Release();
        } else {
            pEntry->CloseRenderers();
        }
        delete pEntry;
    }
    QZReleaseAndNull(m_pGroup);
    m_heldError = QZR_OK;
    m_heldErrorText.clear();
    m_pHeldErrorSource = nullptr;
    m_bPrefetchStopped = false;
}

void NextGroupManager::SetLastError(QZRESULT code, QZSource* pSource, const char* pszText)
{
    if (m_heldError != QZR_OK)
        return;
    m_heldError = code;
    m_pHeldErrorSource = pSource;
    m_heldErrorText = pszText ? pszText : "";
}

bool NextGroupManager::ReportError(QZSource* pSource, QZRESULT code, const char* pszText)
{
    SourceInfo* pEntry = nullptr;
    if (!pSource || !Lookup(pSource, pEntry))
        return false;
    m_heldError = code;
    m_pHeldErrorSource = pSource;
    m_heldErrorText = pszText ? pszText : "";
    return true;
}
