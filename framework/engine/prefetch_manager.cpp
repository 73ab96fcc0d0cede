/*
 * Keeps a table of source entries opened ahead of play and works on them in idle passes until
 * their sources report the prefetch done. Entries are found by their source or by a track's URL,
 * start and delay. RemoveSource only takes an entry out, while Cleanup also deletes it. Each
 * change to the table sets a shared flag that makes an idle pass stop after the next entry it
 * works on.
 */
#include "framework/engine/prefetch_manager.h"

#include <strings.h>

#include <algorithm>
#include <string>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_entry_list.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/buffer_text_view.h"

namespace {

// A source whose delay is at most this much later than the track's still plays the track.
constexpr uint32_t kDelayToleranceMs = 100;

} // namespace

QZRESULT PrefetchManager::AddSource(SourceInfo* pEntry)
{
    if (!pEntry)
        return QZR_OK;
    m_entries.push_back(pEntry);
    m_bChanged = true;
    return QZR_OK;
}

QZRESULT PrefetchManager::RemoveSource(SourceInfo* pEntry)
{
    auto it = std::find(m_entries.begin(), m_entries.end(), pEntry);
    if (it != m_entries.end()) {
        it = m_entries.erase(it);
        // Only the entries behind the gap moved, so renumbering starts there: with 0, 1, 2 and 1
        // removed, the last becomes 1.
        for (; it != m_entries.end(); ++it)
            (*it)->m_unTrackIndex = static_cast<uint16_t>(it - m_entries.begin());
    }
    m_bChanged = true;
    return QZR_OK;
}

QZRESULT PrefetchManager::GetSource(uint16_t unIndex, SourceInfo*& pEntry)
{
    return EntryAt(m_entries, unIndex, pEntry) ? QZR_OK : QZR_UNEXPECTED;
}

bool PrefetchManager::Lookup(QZSource* pSource, SourceInfo*& pEntry)
{
    return FindEntryOfSource(m_entries, pSource, pEntry);
}

bool PrefetchManager::Lookup(IQZValues* pTrack, SourceInfo*& pEntry)
{
    pEntry = nullptr;
    if (!pTrack)
        return false;
    IQZBuffer* pProbe = nullptr;
    // "src" counts only when there is no "url" at all (an empty "url" matches nothing).
    const bool bHasURL = QZ_SUCCEEDED(pTrack->GetPropertyCString("url", pProbe)) ||
                         QZ_SUCCEEDED(pTrack->GetPropertyBuffer("url", pProbe));
    QZReleaseAndNull(pProbe);
    const std::string url = PropertyText(pTrack, bHasURL ? "url" : "src");
    if (url.empty())
        return false;
    uint32_t ulStart = 0;
    uint32_t ulDelay = 0;
    pTrack->GetPropertyULONG32("Start", ulStart);
    pTrack->GetPropertyULONG32("Delay", ulDelay);
    for (SourceInfo* pCandidate : m_entries) {
        QZSource* pSource = pCandidate->m_pSource;
        const char* pszSourceURL = pSource ? pSource->GetURL() : nullptr;
        // The sum is made in 64 bits because a track delay near the 32-bit limit would wrap:
        // 4294967295 plus 100 would become 99 and refuse nearly every source.
        if (pszSourceURL && strcasecmp(pszSourceURL, url.c_str()) == 0 && pSource->m_ulStartTime == ulStart &&
            uint64_t{pSource->m_ulDelay} <= uint64_t{ulDelay} + kDelayToleranceMs) {
            pEntry = pCandidate;
            return true;
        }
    }
    return false;
}

QZRESULT PrefetchManager::ProcessIdle()
{
    QZRESULT result = QZR_OK;
    // Walks by index, since the calls below may change the table and invalidate iterators.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        SourceInfo* pEntry = m_entries[i];
        QZSource* pSource = pEntry->m_pSource;
        if (!pSource || pSource->IsPrefetchDone())
            continue;
        // At interrupt time a held-back source takes the other branch and stays held back. One
        // that cannot be resumed yet also stays so and is tried again in a later pass.
        if ((pEntry->m_ulState & SourceInfo::STATE_HELD_BACK) && pSource->IsInitialized() &&
            !(m_pPlayer && m_pPlayer->AtInterruptTime())) {
            if (!(pEntry->m_ulState & SourceInfo::STATE_STREAMS_SET_UP))
                result = pEntry->SetupStreams();
            if (pSource->CanBeResumed()) {
                pEntry->m_ulState &= ~SourceInfo::STATE_HELD_BACK;
                pEntry->Register();
                if (m_pPlayer)
                    m_pPlayer->RegisterSourcesDone();
                result = pSource->DoResume(0, 0);
            }
        } else {
            result = pSource->ProcessIdle(0, 0);
        }
        // After a change the index may point past an entry that moved, so the rest waits for the
        // next pass.
        if (m_bChanged) {
            m_bChanged = false;
            break;
        }
    }
    return result;
}

void PrefetchManager::Cleanup()
{
    // Moved out first, so anything that looks into the manager during Remove finds an empty table,
    // not entries already deleted.
    const std::vector<SourceInfo*> entries = std::move(m_entries);
    m_entries.clear();
    for (SourceInfo* pEntry : entries) {
        pEntry->Remove();
        delete pEntry;
    }
    m_bChanged = true;
}
