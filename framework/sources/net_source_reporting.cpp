// The network source's reports: statistics summed from the protocol's streams, the registry
// place they live at, the options the protocol learns from the server, the information log
// and the timer that sends the statistics to the server.
#include <string>

#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stats_manager.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/sources/net_source.h"

void CQZNetSource::Log(const char* pszName, const char* pszText)
{
    LogInformation(pszName, pszText);
}

QZRESULT CQZNetSource::LogInformation(const char* pszType, const char* pszData)
{
    // The type is tested first, so a null type gives QZR_FAIL even when there is no log; a valid
    // type without a log gives QZR_UNEXPECTED.
    if (!pszType)
        return QZR_FAIL;
    if (!m_infoLog.Exists())
        return QZR_UNEXPECTED;
    return m_infoLog.Log(pszType, pszData, GetTickCount(), PlayerTime());
}

// The options object judges and stores the value first; the later steps carry the change over to
// the bandwidth cap, the transport and the statistics timer. A value it refuses changes none of
// these.
QZRESULT CQZNetSource::SetOption(uint32_t ulOption, uint32_t ulValue)
{
    QZNetSourceOptions::Effects effects;
    // Read before the call below can overwrite it: the timer is set again when the stored interval
    // differs, even if the effects report no change.
    const uint32_t ulOldInterval = m_options.ulStatsInterval;
    const QZRESULT result = m_options.SetOption(static_cast<uint16_t>(ulOption), &ulValue, effects);
    if (QZ_FAILED(result))
        return result;
    // Zero leaves the cap at its last value instead of clearing it.
    if (ulOption == 11 && ulValue)
        m_ulZinteraBandwidthCap = ulValue;
    // The flag and the state bit come before the registry write, because that write asks
    // IsPalomirAllowed(). Without a protocol the change stays in the source; an existing one is
    // told at once and moved to TCP.
    if (effects.bForcePalomir) {
        m_bIsPalomir = true;
        SetSourceStateBits(STATE_PALOMIR_ALLOWED);
        WritePalomirToRegistry();
        if (m_pProtocol) {
            m_pProtocol->set_transport(kTransportTCP, m_ulTransportMask);
            m_pProtocol->set_palomir(true);
        }
    }
    // An interval of 0 cancels the timer but keeps the object for a later interval. Otherwise the
    // timer is made at first need, provided statistics are sent, and scheduled unless it is
    // suspended or the source is not initialised yet.
    if (effects.bIntervalChanged || m_options.ulStatsInterval != ulOldInterval) {
        if (m_options.ulStatsInterval == 0) {
            if (m_pStatsTimer)
                m_pStatsTimer->Cancel();
        } else if (m_bSendStatistics) {
            if (!m_pStatsTimer)
                m_pStatsTimer = QZNetSourceTimer::Make(this, m_pScheduler, true);
            if (m_pStatsTimer && !m_pStatsTimer->IsSuspended() && IsInitialized())
                m_pStatsTimer->Schedule(m_options.ulStatsInterval);
        }
    }
    return QZR_OK;
}

// Sends one report and schedules the next, so the reports form a chain: when sending is off or the
// protocol is gone, the early return schedules nothing and the chain ends.
void CQZNetSource::ReportStats()
{
    if (!m_bSendStatistics || !m_pProtocol)
        return;
    UpdateStatistics();
    m_pProtocol->send_statistics(m_options.ulStatsMask);
    if (m_pStatsTimer && m_options.ulStatsInterval)
        m_pStatsTimer->Schedule(m_options.ulStatsInterval);
}

// Not a plain read: for a live source it also starts a new latency period, so a second call
// straight after the first no longer has the latencies the first one gave.
QZSessionReportFigures CQZNetSource::SessionFigures()
{
    QZSessionReportFigures figures;
    figures.transportMode = static_cast<uint32_t>(m_lCurrentMode);
    figures.fastStart = IsFastStartOn();
    figures.fastStartOffReason = m_ulZinteraOffReason;
    figures.delay = m_ulDelay;
    figures.currentPlayTime = PlayerTime();
    figures.rebufferTime = m_ulRebufferTotalTime;
    figures.live = IsLive();
    figures.sourceTick = GetTickCount();
    figures.ulAudioStreamNumber = m_ulAudioStreamNumber;
    // The latency of a live session since the last report.
    if (figures.live) {
        GetLatencyStats(figures.latency[0], figures.latency[1], figures.latency[2]);
        ResetLatencyStats();
    }
    return figures;
}

bool CQZNetSource::IsRateAdaptationUsed()
{
    return m_pProtocol && m_pProtocol->IsRateAdaptationUsed();
}

QZRESULT CQZNetSource::UpdateStatistics()
{
    if (!IsInitialized() || !m_pProtocol)
        return QZR_OK;
    m_pProtocol->UpdateStatistics();
    std::vector<QZNetStreamStatistics> streams;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        STREAM_STATS* pStats = nullptr;
        // A stream without statistics is left out of the sums; it does not fail the update.
        if (QZ_SUCCEEDED(m_pProtocol->GetStreamStatistics(pRecord->streamNumber, pStats)) && pStats)
            streams.push_back({pStats, 0});
    }
    QZNetSourceFigures figures;
    figures.transport = m_lCurrentMode;
    figures.bRTSP = m_bRTSP;
    figures.bScalableMulticast = m_bSDP;
    figures.bDone = m_bSourceDone;
    figures.bPalomir = m_bIsPalomir;
    figures.bOptionWord4 = m_options.OptionWord4();
    figures.bBufferedPlay = m_bBufferedPlay;
    UpdateNetSourceStatistics(GetSourceStats(), streams, figures);
    return QZR_OK;
}

QZRESULT CQZNetSource::AdjustClipBandwidthStats(bool bOn)
{
    if (!m_pProtocol)
        return QZR_OK;
    m_bClipBandwidthCounted = bOn;
    std::vector<QZNetStreamStatistics> streams;
    std::vector<uint32_t> bandwidths;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        STREAM_STATS* pStats = nullptr;
        if (QZ_FAILED(m_pProtocol->GetStreamStatistics(pRecord->streamNumber, pStats)) || !pStats)
            continue;
        uint32_t ulBitRate = 0;
        if (pRecord->header)
            pRecord->header->GetPropertyULONG32("AvgBitRate", ulBitRate);
        // The two lists are filled together, so an index means the same stream in both, and a
        // stream skipped above is missing from both. A stream without a header or bit rate stays
        // in with 0.
        streams.push_back({pStats, 0});
        bandwidths.push_back(ulBitRate);
    }
    AdjustNetClipBandwidth(streams, bandwidths, bOn);
    return QZR_OK;
}

void CQZNetSource::WritePalomirToRegistry()
{
    if (!m_pRegistry || !GetSourceStats())
        return;
    const std::string key = RegistryName(m_pRegistry, m_ulSourceStatsId) + ".PalomirAllowed";
    const int32_t lValue = IsPalomirAllowed() ? 1 : 0;
    // Setting by name fails while the entry does not exist, and then it is added.
    if (QZ_FAILED(m_pRegistry->SetIntByName(key.c_str(), lValue)))
        m_pRegistry->AddInt(key.c_str(), lValue);
}

// Without statistics they are simply set up; at an unchanged id nothing moves; a source without an
// entry of its own leaves the move to its statistics manager. Otherwise new statistics are made
// and take over the old values.
QZRESULT CQZNetSource::UpdateRegistry(uint32_t ulRegistryId)
{
    m_ulRegistryId = ulRegistryId;
    if (!GetSourceStats())
        return SetupRegistry();
    if (ulRegistryId == m_ulSourceStatsId)
        return QZR_OK;
    const bool bOwnEntry = m_pSourceInfo && m_pSourceInfo->IsPrimary() && !m_pSourceInfo->HasRepeatList();
    if (!bOwnEntry && m_pStatsManager) {
        m_pStatsManager->UpdateRegistry(ulRegistryId);
        return QZR_OK;
    }
    // The base makes the new statistics: at the id for its own entry, else at a key of the
    // entry's own, mirrored there by a statistics manager.
    SOURCE_STATS* pOld = m_pSourceStats;
    // Cleared so that a new pointer shows success. The old statistics wait in pOld, and a failure
    // puts them back, leaving the source with what it had.
    m_pSourceStats = nullptr;
    const QZRESULT result = SetupRegistry();
    if (QZ_FAILED(result) || !m_pSourceStats) {
        delete m_pSourceStats;
        m_pSourceStats = pOld;
        return QZ_FAILED(result) ? result : QZR_OUTOFMEMORY;
    }
    *m_pSourceStats = *pOld;
    delete pOld;
    // Every stream's statistics follow, under the new place.
    const std::string name = RegistryName(m_pRegistry, m_ulSourceStatsId);
    if (!m_pProtocol || !m_pRegistry || name.empty())
        return QZR_OK;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        const std::string key = name + ".Stream" + std::to_string(pRecord->streamNumber);
        // An id of 0 means that the key is not there yet, so it is created, for instance one
        // ending in ".Stream0" for stream 0.
        uint32_t ulId = m_pRegistry->GetId(key.c_str());
        if (!ulId)
            ulId = m_pRegistry->AddComp(key.c_str());
        m_pProtocol->UpdateRegistry(pRecord->streamNumber, ulId);
        // The stream's record points at the statistics now kept.
        STREAM_STATS* pStats = nullptr;
        if (QZ_SUCCEEDED(m_pProtocol->GetStreamStatistics(pRecord->streamNumber, pStats)))
            pRecord->streamStats = pStats;
    }
    return QZR_OK;
}

QZRESULT CQZNetSource::GetID(uint32_t& ulRegistryId)
{
    // An id of 0 tells the caller that there are no statistics; the call itself succeeds either
    // way.
    ulRegistryId = GetSourceStats() ? m_ulSourceStatsId : 0;
    return QZR_OK;
}
