// The file source's reports: its pending status, fast start, statistics and registry entries,
// and the relay of the format's download progress to the source's observer.
#include <string>

#include "framework/engine/buffer_manager.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stats_manager.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/sources/file_source.h"

namespace {

constexpr uint32_t kFileSourceDefaultFastStartShare = 150;

void SetStatistic(CStatisticEntry* pEntry, uint32_t ulValue)
{
    if (pEntry)
        pEntry->SetInt(static_cast<int32_t>(ulValue));
}

uint32_t StatisticOf(CStatisticEntry* pEntry)
{
    return pEntry ? static_cast<uint32_t>(pEntry->GetInt()) : 0;
}

}  // namespace

QZRESULT CQZFileSource::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = QZ_STATUS_READY;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    const uint32_t ulState = GetSourceState();
    if (ulState & STATE_HELD_BY_DELAY)
        return QZR_OK;
    if (FastStartPrerequisitesFullfilled(unStatusCode, unPercentDone)) {
        m_unFastStartStatus = unStatusCode;
        FastStartUpdateInfo();
        return QZR_OK;
    }
    if (m_bSourceDone && !m_bPacketless && !(m_bRecordControlActive && !m_bSourceDone)) {
        if (!IsRebufferDone()) {
            unStatusCode = QZ_STATUS_BUFFERING;
            unPercentDone = 99;
            return QZR_OK;
        }
        if (ulState & STATE_INITIAL_BUFFERING)
            InitialBufferingDone();
        m_unLastPercent = 100;
        unStatusCode = QZ_STATUS_READY;
        if (GetRebufferStatus() == 2)
            ChangeRebufferStatus(0);
        return QZR_OK;
    }

    uint16_t unManagerPercent = 100;
    if (IsInitialized() && !m_bPacketless) {
        if (ulState & STATE_NOT_RESUMED) {
            unStatusCode = QZ_STATUS_INITIALIZING;
        } else if (m_pBufferManager) {
            m_pBufferManager->GetStatus(unStatusCode, pStatusDesc, unManagerPercent);
            QZReleaseAndNull(pStatusDesc);
            if (unManagerPercent == 100 && !(ulState & STATE_INITIAL_BUFFERING)) {
                if (!IsRebufferDone()) {
                    unStatusCode = QZ_STATUS_BUFFERING;
                    unManagerPercent = 99;
                } else {
                    unStatusCode = QZ_STATUS_READY;
                    if (GetRebufferStatus() == 2)
                        ChangeRebufferStatus(0);
                }
            }
        }
    }

    uint16_t unFormatStatus = QZ_STATUS_READY;
    uint16_t unFormatPercent = 0;
    IUnknown* pAsked = m_pFileFormat ? static_cast<IUnknown*>(m_pFileFormat) : m_pFileObject;
    if (IQZPendingStatus* pPending = QZQueryAs<IQZPendingStatus>(pAsked, IID_IQZPendingStatus)) {
        pPending->GetStatus(unFormatStatus, pStatusDesc, unFormatPercent);
        pPending->Release();
    }

    uint16_t unPercent = 0;
    if (unFormatStatus == QZ_STATUS_CONTACTING) {
        unStatusCode = QZ_STATUS_CONTACTING;
    } else if (!IsInitialized()) {
        unStatusCode = QZ_STATUS_INITIALIZING;
    } else if (unFormatStatus == QZ_STATUS_READY && unManagerPercent == 100) {
        unStatusCode = QZ_STATUS_READY;
        m_unLastPercent = 100;
    } else {
        unStatusCode = QZ_STATUS_BUFFERING;
        const uint16_t unManager = (m_bPacketless && unFormatStatus == QZ_STATUS_BUFFERING) ? 0 : unManagerPercent;
        unPercent = unFormatStatus == QZ_STATUS_READY ? unManager
                                                      : static_cast<uint16_t>((unFormatPercent + unManager) / 2);
        if (unPercent < m_unLastPercent && m_unLastPercent != 100)
            unPercent = m_unLastPercent;
        else
            m_unLastPercent = unPercent;
        if (unPercent > 100)
            unPercent = 100;
    }
    unPercentDone = unPercent;
    if (unStatusCode == QZ_STATUS_READY && (GetSourceState() & STATE_INITIAL_BUFFERING))
        InitialBufferingDone();
    FastStartUpdateInfo();
    if (m_pPlayer && m_pPlayer->IsPlaying())
        m_bRecordControlSeek = false;
    return QZR_OK;
}

bool CQZFileSource::ShouldDisableFastStart()
{
    bool bNetwork = false;
    bool bAsked = false;
    if (IQZAdvise* pAdvise = QZQueryAs<IQZAdvise>(m_pFileFormat, IID_IQZAdvise)) {
        if (pAdvise->Advise(3) == QZR_ADVISE_NO_FAST_START) {
            pAdvise->Release();
            return true;
        }
        const QZRESULT access = pAdvise->Advise(2);
        pAdvise->Release();
        if (QZ_SUCCEEDED(access)) {
            bAsked = true;
            bNetwork = access != QZR_ADVISE_LOCAL_ACCESS;
        }
    }
    if (!bAsked) {
        if (!m_pFileObject)
            return false;
        if (m_pFileObject->Advise(3) == QZR_ADVISE_NO_FAST_START)
            return true;
        const QZRESULT access = m_pFileObject->Advise(6);
        bNetwork = QZ_SUCCEEDED(access) && access != QZR_ADVISE_LOCAL_ACCESS;
    }
    if (!bNetwork)
        return false;
    uint32_t ulBandwidth = 0;
    if (QZ_FAILED(ReadPrefUINT32(m_pPreferences, "ConnectionBandwidth", ulBandwidth)) || ulBandwidth == 0) {
        if (QZ_FAILED(ReadPrefUINT32(m_pPreferences, "Bandwidth", ulBandwidth)))
            return false;
    }
    uint32_t ulShare = kFileSourceDefaultFastStartShare;
    ReadPrefUINT32(m_pPreferences, "PercentageBW4FS", ulShare);
    return double(m_ulTotalAvgBitRate) * double(ulShare) / 100.0 > double(ulBandwidth);
}

QZRESULT CQZFileSource::AdjustClipBandwidthStats(bool bOn)
{
    m_bClipBandwidthCounted = bOn;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        if (pRecord->streamStats && pRecord->streamStats->m_pClipBandwidth) {
            uint32_t ulBitRate = 0;
            if (pRecord->header)
                pRecord->header->GetPropertyULONG32("AvgBitRate", ulBitRate);
            SetStatistic(pRecord->streamStats->m_pClipBandwidth, bOn ? ulBitRate : 0);
        }
    }
    return QZR_OK;
}

QZRESULT CQZFileSource::UpdateStatistics()
{
    uint32_t ulReceived = 0, ulLost = 0, ulClipBandwidth = 0;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        const StreamCounts& counts = CountsOf(pRecord->streamNumber);
        ulReceived += counts.ulReceived;
        ulLost += counts.ulLost;
        if (STREAM_STATS* pStats = pRecord->streamStats) {
            SetStatistic(pStats->m_pNormal, counts.ulReceived);
            SetStatistic(pStats->m_pReceived, counts.ulReceived);
            SetStatistic(pStats->m_pLost, counts.ulLost);
            SetStatistic(pStats->m_pTotal, counts.ulReceived + counts.ulLost);
            ulClipBandwidth += StatisticOf(pStats->m_pClipBandwidth);
        }
    }
    if (SOURCE_STATS* pStats = GetSourceStats()) {
        SetStatistic(pStats->m_pNormal, ulReceived);
        SetStatistic(pStats->m_pReceived, ulReceived);
        SetStatistic(pStats->m_pTotal, ulReceived + ulLost);
        SetStatistic(pStats->m_pLost, ulLost);
        SetStatistic(pStats->m_pClipBandwidth, ulClipBandwidth);
        SetStatistic(pStats->m_pCurrentBandwidth, ulClipBandwidth);
        SetStatistic(pStats->m_pAverageBandwidth, ulClipBandwidth);
        SetStatistic(pStats->m_pBufferingMode, 0);
    }
    return QZR_OK;
}

QZRESULT CQZFileSource::UpdateRegistry(uint32_t ulRegistryId)
{
    m_ulRegistryId = ulRegistryId;
    if (!GetSourceStats())
        return SetupRegistry();
    if (m_pSourceInfo && !m_pSourceInfo->IsPrimary()) {
        if (m_pStatsManager)
            m_pStatsManager->UpdateRegistry(ulRegistryId);
        return QZR_OK;
    }
    auto* pNew = new (std::nothrow) SOURCE_STATS(m_pPlayer, ulRegistryId);
    if (!pNew)
        return QZR_OUTOFMEMORY;
    *pNew = *m_pSourceStats;
    delete m_pSourceStats;
    m_pSourceStats = pNew;
    m_ulSourceStatsId = ulRegistryId;
    IQZBuffer* pName = nullptr;
    std::string sourceName;
    if (m_pRegistry && QZ_SUCCEEDED(m_pRegistry->GetPropName(ulRegistryId, pName)) && pName) {
        sourceName = BufferTextView(pName);
        pName->Release();
    }
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        if (!pRecord->streamStats || !m_pRegistry)
            continue;
        const std::string name = sourceName + ".Stream" + std::to_string(pRecord->streamNumber);
        uint32_t ulId = m_pRegistry->GetId(name.c_str());
        if (!ulId)
            ulId = m_pRegistry->AddComp(name.c_str());
        auto* pStats = new (std::nothrow) STREAM_STATS(m_pPlayer, ulId);
        if (!pStats)
            return QZR_OUTOFMEMORY;
        *pStats = *pRecord->streamStats;
        delete pRecord->streamStats;
        pRecord->streamStats = pStats;
    }
    return QZR_OK;
}

QZRESULT CQZFileSource::GetID(uint32_t& ulRegistryId)
{
    ulRegistryId = GetSourceStats() ? m_ulSourceStatsId : 0;
    return QZR_OK;
}

QZRESULT CQZFileSource::GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo)
{
    pStreamInfo = LookupStreamInfo(unStreamNumber);
    return pStreamInfo ? QZR_OK : QZR_INVALID_PARAMETER;
}

QZRESULT CQZFileSource::AddObserver(IQZPDStatusObserver* pObserver)
{
    if (!pObserver || m_pObserver)
        return QZR_INVALID_PARAMETER;
    pObserver->AddRef();
    m_pObserver = pObserver;
    return QZR_OK;
}

QZRESULT CQZFileSource::RemoveObserver(IQZPDStatusObserver* pObserver)
{
    if (!pObserver)
        return QZR_INVALID_PARAMETER;
    if (!m_pObserver)
        return QZR_FAIL;
    if (pObserver == m_pObserver)
        QZReleaseAndNull(m_pObserver);
    return QZR_OK;
}

QZRESULT CQZFileSource::SetStatusUpdateGranularityMsec(uint32_t ulMs)
{
    IQZPDStatusMgr* pManager = QZQueryAs<IQZPDStatusMgr>(m_pFileFormat, IID_IQZPDStatusMgr);
    if (!pManager)
        return QZR_FAIL;
    const QZRESULT res = pManager->SetStatusUpdateGranularityMsec(ulMs);
    pManager->Release();
    return res;
}

template <class F>
void CQZFileSource::ForEachObserver(F notify)
{
    if (IQZPDStatusObserver* pObserver = m_pObserver) {
        pObserver->AddRef();
        notify(pObserver);
        pObserver->Release();
    }
}

QZRESULT CQZFileSource::OnDownloadProgress(IUnknown* pSource, uint32_t ulDurationSoFar, uint32_t ulBytesSoFar,
                                           int32_t lTimeSurplus)
{
    ForEachObserver([&](IQZPDStatusObserver* pObserver) {
        pObserver->OnDownloadProgress(pSource, ulDurationSoFar, ulBytesSoFar, lTimeSurplus);
    });
    return QZR_OK;
}

QZRESULT CQZFileSource::SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport)
{
    ForEachObserver([&](IQZPDStatusObserver* pObserver) { pObserver->SrcClaimsSeekSupport(pSource, bSeekSupport); });
    return QZR_OK;
}

QZRESULT CQZFileSource::OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration)
{
    IUnknown* pWho = pSource ? pSource : static_cast<IQZStreamSource*>(this);
    ForEachObserver([&](IQZPDStatusObserver* pObserver) { pObserver->OnTotalDurChanged(pWho, ulDuration); });
    return QZR_OK;
}

QZRESULT CQZFileSource::OnDownloadComplete(IUnknown* pSource)
{
    IUnknown* pWho = pSource ? pSource : static_cast<IQZStreamSource*>(this);
    ForEachObserver([&](IQZPDStatusObserver* pObserver) { pObserver->OnDownloadComplete(pWho); });
    return QZR_OK;
}

QZRESULT CQZFileSource::OnDownloadPause(IUnknown* pSource)
{
    IUnknown* pWho = pSource ? pSource : static_cast<IQZStreamSource*>(this);
    ForEachObserver([&](IQZPDStatusObserver* pObserver) { pObserver->OnDownloadPause(pWho); });
    return QZR_OK;
}

QZRESULT CQZFileSource::OnDownloadResume(IUnknown* pSource)
{
    IUnknown* pWho = pSource ? pSource : static_cast<IQZStreamSource*>(this);
    ForEachObserver([&](IQZPDStatusObserver* pObserver) { pObserver->OnDownloadResume(pWho); });
    return QZR_OK;
}

QZFileSource* MakeFileSource()
{
    return new (std::nothrow) CQZFileSource;
}
