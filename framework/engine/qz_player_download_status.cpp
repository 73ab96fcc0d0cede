// Progressive-download status: the player observes its file source's download and passes
// the progress on to the one observer the application registered, with an estimate of how
// far playback is ahead of the download (negative: playback will catch up with it).
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/engine/qz_player.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kNoDuration = 0xFFFFFFFF;
constexpr int32_t kNoEstimate = 0x7FFFFFFF;
constexpr int32_t kReachedEnd = 0x7FFFFFF0;
constexpr int32_t kStalled = static_cast<int32_t>(0x80000010u);
// Samples older than this (and with a next one at least half as old) leave the history.
constexpr uint64_t kHistoryWindowMs = 60001;

} // namespace

QZRESULT QZPlayer::AddObserver(IQZPDStatusObserver* pObserver)
{
    // One observer per player until its Close, also after a removal.
    if (!pObserver || m_bDownloadObserverListMade)
        return QZR_INVALID_PARAMETER;
    m_bDownloadObserverListMade = true;
    pObserver->AddRef();
    m_downloadObservers.push_back(pObserver);
    return QZR_OK;
}

QZRESULT QZPlayer::RemoveObserver(IQZPDStatusObserver* pObserver)
{
    if (!pObserver)
        return QZR_INVALID_PARAMETER;
    if (!m_bDownloadObserverListMade)
        return QZR_FAIL;
    for (auto it = m_downloadObservers.begin(); it != m_downloadObservers.end(); ++it) {
        if (*it == pObserver) {
            m_downloadObservers.erase(it);
            pObserver->Release();
            break;
        }
    }
    return QZR_OK;
}

QZRESULT QZPlayer::SetStatusUpdateGranularityMsec(uint32_t ulMs)
{
    return m_pDownloadStatusManager ? m_pDownloadStatusManager->SetStatusUpdateGranularityMsec(ulMs) : QZR_FAIL;
}

int32_t QZPlayer::EstimateTimeSurplus(uint32_t ulDownloaded, int32_t lSourceSurplus)
{
    const uint32_t ulNow = GetTickCount();
    const DownloadSample sample{ulNow - m_ulOpenStartTick, ulDownloaded};
    if (lSourceSurplus != kNoEstimate || m_ulTotalDuration == kNoDuration || ulDownloaded == 0 ||
        ulDownloaded == kNoDuration)
        return kNoEstimate;

    DownloadSample reference;
    if (m_downloadHistory.empty()) {
        const uint32_t ulPlayed = GetCurrentPlayTime();
        reference = {sample.ulElapsed, ulPlayed < ulDownloaded ? ulPlayed : ulDownloaded};
    } else {
        while (m_downloadHistory.size() > 1 &&
               uint64_t{sample.ulElapsed - m_downloadHistory[0].ulElapsed} >= kHistoryWindowMs &&
               2 * uint64_t{sample.ulElapsed - m_downloadHistory[1].ulElapsed} >= kHistoryWindowMs)
            m_downloadHistory.pop_front();
        reference = m_downloadHistory.front();
    }
    m_downloadHistory.push_back(sample);

    const uint32_t ulPlayed = GetCurrentPlayTime();
    const uint32_t ulTotal = m_ulTotalDuration;
    if (ulTotal <= ulDownloaded || ulTotal <= ulPlayed)
        return kReachedEnd;
    const uint32_t ulElapsed = sample.ulElapsed - reference.ulElapsed;
    if (ulElapsed == 0)
        return kNoEstimate;
    const uint32_t ulGained = ulDownloaded - (reference.ulDownloaded < ulDownloaded ? reference.ulDownloaded : ulDownloaded);
    const float fRate = static_cast<float>(ulGained) / static_cast<float>(ulElapsed);
    if (!(fRate >= 0.001f))
        return kStalled;
    const float fToDownload = static_cast<float>(ulTotal - ulDownloaded) / fRate;
    const int64_t llSurplus = int64_t{ulTotal - ulPlayed} - static_cast<int64_t>(std::trunc(fToDownload));
    // A slow download of a long clip can fall short by more than 32 bits hold: the surplus
    // stays at the ends of its range, below the values that mean no estimate and the end.
    return static_cast<int32_t>(
        std::clamp<int64_t>(llSurplus, std::numeric_limits<int32_t>::min(), int64_t{kReachedEnd} - 1));
}

QZRESULT QZPlayer::OnDownloadProgress(IUnknown* pSource, uint32_t ulDurationSoFar, uint32_t ulBytesSoFar,
                                      int32_t lTimeSurplus)
{
    for (IQZPDStatusObserver* pObserver : std::vector<IQZPDStatusObserver*>(m_downloadObservers)) {
        const int32_t lSurplus = EstimateTimeSurplus(ulDurationSoFar, lTimeSurplus);
        pObserver->OnDownloadProgress(pSource, ulDurationSoFar, ulBytesSoFar, lSurplus);
    }
    return QZR_OK;
}

QZRESULT QZPlayer::OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration)
{
    m_ulTotalDuration = ulDuration;
    for (IQZPDStatusObserver* pObserver : std::vector<IQZPDStatusObserver*>(m_downloadObservers))
        pObserver->OnTotalDurChanged(pSource, ulDuration);
    return QZR_OK;
}

QZRESULT QZPlayer::OnDownloadComplete(IUnknown* pSource)
{
    for (IQZPDStatusObserver* pObserver : std::vector<IQZPDStatusObserver*>(m_downloadObservers))
        pObserver->OnDownloadComplete(pSource);
    return QZR_OK;
}

QZRESULT QZPlayer::SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport)
{
    for (IQZPDStatusObserver* pObserver : std::vector<IQZPDStatusObserver*>(m_downloadObservers))
        pObserver->SrcClaimsSeekSupport(pSource, bSeekSupport);
    return QZR_OK;
}

QZRESULT QZPlayer::OnDownloadPause(IUnknown* pSource)
{
    for (IQZPDStatusObserver* pObserver : std::vector<IQZPDStatusObserver*>(m_downloadObservers))
        pObserver->OnDownloadPause(pSource);
    return QZR_OK;
}

QZRESULT QZPlayer::OnDownloadResume(IUnknown* pSource)
{
    for (IQZPDStatusObserver* pObserver : std::vector<IQZPDStatusObserver*>(m_downloadObservers))
        pObserver->OnDownloadResume(pSource);
    return QZR_OK;
}

void QZPlayer::CloseDownloadStatus()
{
    for (IQZPDStatusObserver* pObserver : m_downloadObservers)
        pObserver->Release();
    m_downloadObservers.clear();
    m_bDownloadObserverListMade = false;
    m_downloadHistory.clear();
}
