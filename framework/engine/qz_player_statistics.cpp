// The player's statistics, gathered from its sources into the registry at the statistics
// granularity, and the registry names of its sources' statistics.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "framework/engine/player_callbacks.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/engine/statistics_interface.h"
#include "framework/engine/stats_manager.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/statistics_sets.h"

namespace {

constexpr uint32_t kStatisticsOff = 0xFFFFFFFF;

} // namespace

namespace {

// The entries summed over the sources, as members of a statistics set.
constexpr CStatisticEntry* STATS::*kSummed[] = {
    &STATS::m_pNormal,       &STATS::m_pRecovered,      &STATS::m_pReceived,        &STATS::m_pOutOfOrder,
    &STATS::m_pFilledBufferSize, &STATS::m_pLost,       &STATS::m_pLate,            &STATS::m_pDuplicate,
    &STATS::m_pTotal,        &STATS::m_pLost30,         &STATS::m_pTotal30,         &STATS::m_pResendRequested,
    &STATS::m_pResendReceived, &STATS::m_pClipBandwidth, &STATS::m_pAverageBandwidth, &STATS::m_pCurrentBandwidth,
};

// A null entry reads as 0, so it adds nothing to a sum.
int32_t ValueOf(const CStatisticEntry* pEntry) { return pEntry ? pEntry->GetInt() : 0; }

} // namespace

// Needs m_pPlayerStats to be set, which UpdateStatistics checks before calling; the timer is left
// alone.
void QZPlayer::GatherStatistics()
{
    // Kept in 64 bits, since adding several 32-bit values could overflow an int32_t; sums[i]
    // belongs to kSummed[i] in both loops below.
    int64_t sums[std::size(kSummed)] = {};
    int32_t lHighLatency = 0;
    int32_t lLowLatency = 65535;
    int64_t llLatencySum = 0;
    int32_t lLatencySources = 0;
    int32_t lBufferingMode = 0;
    ForEachEntry([&](SourceInfo* pEntry) {
        // The renderers are updated before the source's entries are read further down.
        if (CQZMapLongToObj* pRecords = pEntry->GetRendererMap()) {
            for (auto it = pRecords->Begin(); it != pRecords->End(); ++it) {
                IQZRenderer* pRenderer = static_cast<RendererInfo*>(*it)->renderer;
                IQZStatistics* pStatistics = nullptr;
                if (pRenderer && QZ_SUCCEEDED(pRenderer->QueryInterface(IID_IQZStatistics,
                                                                      reinterpret_cast<void**>(&pStatistics))) &&
                    pStatistics) {
                    pStatistics->UpdateStatistics();
                    pStatistics->Release();
                }
            }
        }
        QZSource* pSource = pEntry->m_pSource;
        SOURCE_STATS* pStats = pSource ? pSource->GetSourceStats() : nullptr;
        // Ends this source's turn, not the walk: without a statistics set or after a failed update
        // it contributes nothing.
        if (!pStats || QZ_FAILED(pSource->UpdateStatistics()))
            return;
        for (size_t i = 0; i < std::size(kSummed); ++i)
            sums[i] += ValueOf(pStats->*kSummed[i]);
        lHighLatency = std::max(lHighLatency, ValueOf(pStats->m_pHighLatency));
        lLowLatency = std::min(lLowLatency, ValueOf(pStats->m_pLowLatency));
        // The average latency of the presentation is the mean of the sources that measure one.
        if (const int32_t lAverage = ValueOf(pStats->m_pAverageLatency); lAverage > 0) {
            llLatencySum += lAverage;
            ++lLatencySources;
        }
        // Only the low 16 bits are compared, and the highest mode among the sources wins:
        // 0x00010002 counts as 2.
        lBufferingMode = std::max(lBufferingMode, ValueOf(pStats->m_pBufferingMode) & 0xFFFF);
        if (StatsManager* pMirrors = pSource->GetStatsManager())
            pMirrors->Copy();
    });

    bool bChanged = false;
    for (size_t i = 0; i < std::size(kSummed); ++i)
        bChanged |= SetIntIfNecessary(m_pPlayerStats->*kSummed[i], static_cast<int32_t>(sums[i])) != 0;
    bChanged |= SetIntIfNecessary(m_pPlayerStats->m_pHighLatency, lHighLatency) != 0;
    bChanged |= SetIntIfNecessary(m_pPlayerStats->m_pLowLatency, lLowLatency) != 0;
    // Averages of 100, 0 and 300 give 400 / 2 = 200, because the 0 is not counted. With no
    // measuring source the division is skipped and 0 is written.
    bChanged |= SetIntIfNecessary(m_pPlayerStats->m_pAverageLatency,
                                  lLatencySources ? static_cast<int32_t>(llLatencySum / lLatencySources) : 0) != 0;
    bChanged |= SetIntIfNecessary(m_pPlayerStats->m_pBufferingMode, lBufferingMode) != 0;
    // The dirty flag forces a notification when the values came out the same. It is cleared before
    // the sink control is called, so a change flagged during that call is kept for the next pass.
    if (bChanged || m_bStatisticsDirty) {
        m_bStatisticsDirty = false;
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnStatisticsChanged();
    }
}

void QZPlayer::UpdateStatistics()
{
    // Gathering stops while paused, but the scheduling below goes on, so the values are picked up
    // again after the pause.
    if (m_bInitialized && !m_bPaused && m_pPlayerStats)
        GatherStatistics();
    // A pending callback blocks a second one, so calls from outside the timer do not multiply the
    // passes.
    if (!m_pScheduler || !m_pStatsCallback || m_pStatsCallback->IsCallbackPending() ||
        m_ulStatsGranularity == kStatisticsOff)
        return;
    m_pStatsCallback->SetPending(m_pScheduler->RelativeEnter(m_pStatsCallback, m_ulStatsGranularity));
}

// With a callback already pending, a new granularity applies from the next scheduling on; the
// pending one keeps its old time.
QZRESULT QZPlayer::SetStatsGranularity(uint32_t ulGranularity)
{
    m_ulStatsGranularity = ulGranularity;
    const bool bPending = m_pStatsCallback && m_pStatsCallback->IsCallbackPending();
    if (ulGranularity == kStatisticsOff) {
        if (bPending && m_pScheduler) {
            m_pScheduler->Remove(m_pStatsCallback->GetPendingHandle());
            // Handle 0 marks the callback as not pending, without which a later granularity could
            // not start the timer again.
            m_pStatsCallback->SetPending(0);
        }
    } else if (!bPending) {
        UpdateStatistics();
    }
    return QZR_OK;
}

QZRESULT QZPlayer::UpdateSourceInfo(SourceInfo* pEntry, uint32_t ulParentId, uint16_t unTrackIndex)
{
    if (m_pRegistry && m_pPlayerStats) {
        const std::string parent = RegistryName(m_pRegistry, ulParentId);
        char key[256];
        std::snprintf(key, sizeof key, "%s.Source%u", parent.c_str(), static_cast<unsigned>(unTrackIndex));
        // Whatever is registered under the new key is deleted first, so AddComp starts a fresh
        // component without values left by an earlier source. Parent P with track 3 gives
        // P.Source3.
        m_pRegistry->DeleteByName(key);
        const uint32_t ulId = m_pRegistry->AddComp(key);
        if (pEntry->m_pSource)
            pEntry->m_pSource->UpdateRegistry(ulId);
        pEntry->m_unTrackIndex = unTrackIndex;
    }
    pEntry->ReInitializeStats();
    return QZR_OK;
}

QZRESULT QZPlayer::UpdatePersistentSrcInfo(SourceInfo* pEntry, uint32_t ulParentId, uint16_t unTrackIndex)
{
    if (m_pRegistry && m_pPlayerStats) {
        const std::string parent = RegistryName(m_pRegistry, ulParentId);
        char key[256];
        std::snprintf(key, sizeof key, "%s.Source%u", parent.c_str(), static_cast<unsigned>(unTrackIndex));
        // Frees the track's key, since this source's entries live under its persistent number
        // instead.
        m_pRegistry->DeleteByName(key);
        std::snprintf(key, sizeof key, "%s.Persistent%u", parent.c_str(),
                      static_cast<unsigned>(pEntry->m_ulPersistentRegistryNumber));
        // An existing component is kept, so repeated calls give the source the same id; 0 means
        // there is none yet.
        uint32_t ulId = m_pRegistry->GetId(key);
        if (!ulId)
            ulId = m_pRegistry->AddComp(key);
        if (pEntry->m_pSource)
            pEntry->m_pSource->UpdateRegistry(ulId);
        pEntry->m_unTrackIndex = unTrackIndex;
    }
    pEntry->ReInitializeStats();
    return QZR_OK;
}
