// The statistics timer of the player and the registry names of its sources' statistics.
#include <cstdio>
#include <string>

#include "framework/engine/buffer_text_view.h"
#include "framework/engine/player_callbacks.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"

namespace {

constexpr uint32_t kStatisticsOff = 0xFFFFFFFF;

// The registry name of the id, empty when it cannot be read.
std::string RegistryName(IQZRegistry* pRegistry, uint32_t ulId)
{
    IQZBuffer* pName = nullptr;
    if (QZ_FAILED(pRegistry->GetPropName(ulId, pName)) || !pName)
        return {};
    std::string name(BufferTextView(pName));
    pName->Release();
    return name;
}

} // namespace

// Gathering the sources' statistics into the player's entries comes with the statistics
// features; until then the update only keeps its timer running.
void QZPlayer::UpdateStatistics()
{
    if (!m_pScheduler || !m_pStatsCallback || m_pStatsCallback->IsCallbackPending() ||
        m_ulStatsGranularity == kStatisticsOff)
        return;
    m_pStatsCallback->SetPending(m_pScheduler->RelativeEnter(m_pStatsCallback, m_ulStatsGranularity));
}

QZRESULT QZPlayer::SetStatsGranularity(uint32_t ulGranularity)
{
    m_ulStatsGranularity = ulGranularity;
    const bool bPending = m_pStatsCallback && m_pStatsCallback->IsCallbackPending();
    if (ulGranularity == kStatisticsOff) {
        if (bPending && m_pScheduler) {
            m_pScheduler->Remove(m_pStatsCallback->GetPendingHandle());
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
        m_pRegistry->DeleteByName(key);
        std::snprintf(key, sizeof key, "%s.Persistent%u", parent.c_str(),
                      static_cast<unsigned>(pEntry->m_ulPersistentRegistryNumber));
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
