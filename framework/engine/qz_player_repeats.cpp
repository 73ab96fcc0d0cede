// Repeated tracks on the player's side: the twin entry that opens the next repetition ahead,
// the hand-over of the source map to it once its delay is reached, and seeks that land in
// another repetition than the one playing.
#include <memory>
#include <vector>

#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/qz_url.h"

QZRESULT QZPlayer::SpawnSourceIfNeeded(SourceInfo* pEntry)
{
    if (!pEntry || !pEntry->HasRepeatList() || pEntry->m_pPeer || !pEntry->m_pSource ||
        !pEntry->m_pSource->IsInitialized())
        return QZR_OK;
    CQZSimpleList::Position next = pEntry->m_repeatCursor ? pEntry->m_repeatCursor->next : nullptr;
    const char* pszURL = pEntry->m_pSource->GetURL();
    if (!next || !pszURL)
        return QZR_OK;
    const auto* pElement = static_cast<const SourceInfo::RepeatElement*>(next->item);

    SourceInfo* pTwin = NewSourceInfo();
    if (!pTwin)
        return QZR_OUTOFMEMORY;
    // The twin's source opens the URL with the next repetition's clip times.
    std::unique_ptr<CQZURL> url(new CQZURL(pszURL, m_pEngine));
    if (pElement->start)
        url->AddOption("Start", pElement->start);
    if (pElement->end)
        url->AddOption("End", pElement->end);
    url->AddOption("Delay", pElement->delay + pEntry->m_ulRepeatOffset);
    url->AddOption("Duration", pElement->duration);
    CQZURL* pSavedURL = m_pCurrentURL;
    m_pCurrentURL = url.get();

    pTwin->m_repeatCursor = next;
    pTwin->m_unTrackIndex = pElement->trackIndex;
    constexpr uint8_t kCopiedBits = SourceInfo::REPEAT_BOUNDED | SourceInfo::REPEAT_INDEFINITE;
    pTwin->m_unRepeatBits = static_cast<uint8_t>(pEntry->m_unRepeatBits & kCopiedBits);
    pTwin->m_ulRepeatOffset = pEntry->m_ulRepeatOffset;
    pTwin->m_ulRepeatPeriod = pEntry->m_ulRepeatPeriod;
    pTwin->m_ulMaxDuration = pEntry->m_ulMaxDuration;
    pTwin->m_ulState |= pEntry->m_ulState & SourceInfo::STATE_REFLUSH_HINT;
    pTwin->m_unGroupIndex = pEntry->m_unGroupIndex;
    pTwin->m_ulPersistentComponentId = pEntry->m_ulPersistentComponentId;
    pTwin->m_ulDurationOverride = pEntry->m_ulDurationOverride;
    pTwin->m_trackId = pEntry->m_trackId;

    const QZRESULT result = CreateSourceInfo(pTwin, false);
    if (pTwin && pTwin->m_pSource) {
        pTwin->m_pSource->UpdateRegistry(pEntry->m_pSource->m_ulRegistryId);
        pTwin->m_pPeer = pEntry;
        pEntry->m_pPeer = pTwin;
    } else if (pTwin) {
        delete pTwin;
    }
    m_pCurrentURL = pSavedURL;
    return result;
}

QZRESULT QZPlayer::SwitchSourceIfNeeded()
{
    SourceInfo* pEntry = nullptr;
    ForEachEntry([this, &pEntry](SourceInfo* pCandidate) {
        SourceInfo* pTwin = pCandidate->m_pPeer;
        if (pEntry || !pTwin || !pTwin->m_pSource || !pCandidate->m_pSource)
            return;
        const uint32_t ulTwinDelay = pTwin->m_pSource->m_ulDelay;
        if (pCandidate->GetActiveDuration() > m_ulCurrentPlayTime && pCandidate->m_pSource->m_ulDelay < ulTwinDelay &&
            m_ulCurrentPlayTime >= ulTwinDelay)
            pEntry = pCandidate;
    });
    if (!pEntry)
        return QZR_OK;
    SourceInfo* pTwin = pEntry->m_pPeer;
    const uint32_t ulActive = pEntry->GetActiveDuration();
    if (ulActive < pTwin->m_pSource->m_ulDuration)
        pTwin->UpdateDuration(ulActive - pTwin->m_pSource->m_ulDelay);
    m_pSourceMap->RemoveKey(pEntry->m_pSource);
    if (!pEntry->m_pSource->IsSourceDone())
        pEntry->m_pSource->SetEndOfClip(true);
    // The entry has played its repetition: it stands by to be prepared for a later one.
    pEntry->m_unRepeatBits |= SourceInfo::REPEAT_PEER_STANDING_BY;
    pEntry->m_ulState |= SourceInfo::STATE_DONE;
    pTwin->m_unRepeatBits &= ~SourceInfo::REPEAT_PEER_STANDING_BY;
    m_pSourceMap->SetAt(pTwin->m_pSource, pTwin);
    m_bSourcesChanged = true;
    m_bStatisticsDirty = true;
    return QZR_OK;
}

QZRESULT QZPlayer::AdjustSeekOnRepeatedSource(SourceInfo* pEntry, uint32_t ulTime)
{
    SourceInfo* pChosen = pEntry->DoAdjustSeek(ulTime);
    if (pChosen == pEntry)
        return pEntry->m_pSource ? pEntry->m_pSource->DoSeek(ulTime) : QZR_OK;
    m_pSourceMap->RemoveKey(pEntry->m_pSource);
    if (pChosen->m_pSource)
        m_pSourceMap->SetAt(pChosen->m_pSource, pChosen);
    m_bSourcesChanged = true;
    if (pChosen->m_ulState & SourceInfo::STATE_WAITING_FOR_RESUME)
        ++m_unSourcesToResume;
    return QZR_OK;
}
