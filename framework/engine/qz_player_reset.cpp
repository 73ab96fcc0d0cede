// The stop and reset steps every path of the player is built from (stopping the streams,
// resetting a group and the presentation, closing the renderers), the hold and release of
// the audio timeline while the sources get ready, the sources' downloads ahead of Begin, and
// the audio player's set-up.
#include "framework/audio/audio_services.h"
#include "framework/engine/engine_factories.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_callbacks.h"
#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/site_services.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"

namespace {

void DeleteList(CQZSimpleList*& pList)
{
    delete pList;
    pList = nullptr;
}

} // namespace

void QZPlayer::StopAllStreams(uint32_t ulEndCode)
{
    if (!m_pEngine)
        return;
    StopAllStreamsExt(ulEndCode);
    m_bStopped = true;
    if (m_bStoppingStreams)
        return;
    m_bStoppingStreams = true;
    m_bPlaying = false;
    m_bRebuffering = false;

    if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
        pAudioPlayer->Stop(true);
    m_bInternallyPaused = false;

    if (m_pScheduler) {
        if (m_pStatsCallback && m_pStatsCallback->IsCallbackPending()) {
            m_pScheduler->Remove(m_pStatsCallback->GetPendingHandle());
            m_pStatsCallback->SetPending(0);
        }
        for (QZPlayerCallback* pCallback : {m_pPlayerCallback, m_pInterruptSafeCallback, m_pInterruptOnlyCallback}) {
            if (pCallback)
                pCallback->Cancel(m_pScheduler);
        }
        if (m_pAuthenticationCallback)
            m_pAuthenticationCallback->Cancel(m_pScheduler);
    }
    if (m_pAuthenticationRequests)
        m_pAuthenticationRequests->ClearPendingRequests();

    m_bStreamsStopped = true;
    ForEachEntry([ulEndCode](SourceInfo* pEntry) {
        pEntry->Stop(ulEndCode);
        if (pEntry->m_pPeer)
            pEntry->m_pPeer->Stop(ulEndCode);
    });
    DeleteAllEvents();

    if (m_bPresentationOpen) {
        m_bPresentationOpen = false;
        SetClientState(QZ_CLIENT_STATE_READY);
        if (m_pAdviseSinkControl) {
            if (ulEndCode == END_CODE_PLAYED) {
                if (m_bLive && m_ulPresentationDuration == 0)
                    m_pAdviseSinkControl->OnPosLength(m_ulCurrentPlayTime, 0);
                else
                    m_pAdviseSinkControl->OnPosLength(m_ulPresentationDuration, m_ulPresentationDuration);
            }
            m_pAdviseSinkControl->OnStop();
            m_pAdviseSinkControl->OnPresentationClosed();
        }
    }
    m_bStoppingStreams = false;
    m_bStreamsStoppedMarker = true;
}

void QZPlayer::ResetGroup()
{
    m_unActiveSourceCount = 0;
    m_unActiveSourcesNotDone = 0;
    m_ulCurrentPlayTime = 0;
    m_ulPresentationDuration = 0;
    m_ulSeekFromTime = 0;
    m_ulSeekToTime = 0;
    m_ulBufferingReason = 0;
    m_ulPauseDuration = 0;
    m_ulLivePausePlaybackTime = 0;
    m_ulPauseTick = 0;
    m_unNearStartSourceCount = 0;
    m_lastError = QZR_OK;

    m_bInitialized = false;
    m_bStopped = false;
    m_bPaused = false;
    m_bBeginRequested = false;
    m_bAudioHeld = false;
    m_bPlaying = false;
    m_bLive = false;
    m_bPausedWhileLive = false;
    m_bDownloadStarted = false;
    m_bResumeAfterSeek = false;
    m_bSilentPause = false;
    m_bNotBegunSinceReset = true;
    m_bBufferingNotified = true;

    // The timeline loop's own state.
    m_bAudioSetupDue = false;
    m_bPresentationReadyToOpen = false;
    m_bInternallyPaused = false;
    m_bBuffering = false;
    m_bLiveResumeAlignPending = false;
    m_bBufferingStartAligned = false;
    m_bAllEventsDeleted = false;
    m_bEventListChanged = false;
    m_bEndTimePending = true;
    m_bFirstTimeSyncPending = true;
    m_bFirstSyncAfterResume = false;
    m_bStatusPollingOver = false;
    m_bLayoutDoneCalledOnce = false;
    m_bRendererNotInterruptSafe = false;
    m_bSubordinateLifetimeStream = false;
    m_bSeekCached = false;
    m_ulMinimumGranularity = 100;
    m_ulReadyTick = 0;
    m_ulQuickSeekTick = 0;
    m_unLastBufferingPercent = 0;
    m_unSourcesToResume = 0;

    if (m_pPrefetchManager) {
        m_pPrefetchManager->Cleanup();
        delete m_pPrefetchManager;
        m_pPrefetchManager = nullptr;
    }
    QZReleaseAndNull(m_pCurrentGroupObject);
    EmptyDelayedTracks();
}

void QZPlayer::ResetPlayer()
{
    if (m_pCookies)
        m_pCookies->SyncCookies(true);
    m_beginList.RemoveAll();
    ResetGroup();
    if (m_pAltURLQueue)
        m_pAltURLQueue->RemoveAll();
    if (m_pOppositeSourceQueue)
        m_pOppositeSourceQueue->RemoveAll();

    if (m_pGroupManager && m_pGroupManager->GetGroupCount() > 0)
        m_pGroupManager->RemoveAllGroup();
    if (m_pNextGroupManager)
        m_pNextGroupManager->Cleanup();
    if (m_pPrefetchManager)
        m_pPrefetchManager->Cleanup();
    if (m_pPersistentComponentManager)
        m_pPersistentComponentManager->Reset();

    m_bOpeningNextGroup = false;
    m_bLastGroup = false;
    m_bNextGroupStarted = false;
    m_bSourceMapEmpty = false;
    m_bBegun = false;
    m_bSourcesChanged = false;
    m_bNetworkServicesStarted = false;
    m_bLayoutSiteGroupPresent = false;
    m_bStopped = true;
    m_bDone = true;

    if (!m_bRedirecting)
        TellSiteSupplierDone();
    if (m_pBandwidthManager)
        m_pBandwidthManager->PresentationDone(static_cast<IQZPlayer*>(this));
    if (m_bPlayStateNotified) {
        m_bPlayStateNotified = false;
        NotifyEnginePlayState(false);
    }
    if (m_pSiteManager)
        m_pSiteManager->NeedFocus(false);
    if (const auto& clearCache = QZGetEngineFactories().clearConnectionCache)
        clearCache();
    CloseVelocityControl();
}

void QZPlayer::CloseAllRenderers(uint16_t unGroup)
{
    DeleteList(m_pAltURLQueue);
    DeleteList(m_pOppositeSourceQueue);
    DeleteList(m_pRedirectQueue);
    DeleteList(m_pSDPQueue);
    if (m_pSourceMap) {
        ForEachEntry([](SourceInfo* pEntry) {
            if (SourceInfo* pPeer = pEntry->m_pPeer) {
                pEntry->m_pPeer = nullptr;
                pPeer->m_pPeer = nullptr;
                pPeer->CloseRenderers();
                delete pPeer;
            }
            // A persistent entry keeps its renderers and lives on with its component.
            if (QZ_SUCCEEDED(pEntry->CloseRenderers()))
                delete pEntry;
        });
        m_pSourceMap->RemoveAll();
    }
    m_bSourcesChanged = true;
    if (m_pPersistentComponentManager)
        m_pPersistentComponentManager->CloseAllRenderers(unGroup);
    m_bStreamsStopped = false;
}

QZRESULT QZPlayer::InternalPause()
{
    if (m_bBeginRequested || m_bNotBegunSinceReset || m_bAudioHeld)
        return QZR_OK;
    m_bPlaying = false;
    m_bAudioHeld = true;
    if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
        pAudioPlayer->Pause();
    return QZR_OK;
}

QZRESULT QZPlayer::CheckForAudioResume()
{
    // A source that starts soon holds the audio only until its renderers are set up.
    ForEachEntry([this](SourceInfo* pEntry) {
        if (pEntry->m_bNearStart && pEntry->AreRenderersInitialized()) {
            pEntry->m_bNearStart = false;
            if (m_unNearStartSourceCount > 0)
                --m_unNearStartSourceCount;
        }
    });
    if (!m_bInitialized || m_bAudioSetupDue || m_bPaused || !(m_bBeginRequested || m_bAudioHeld) ||
        m_unNearStartSourceCount != 0)
        return QZR_OK;
    if (m_bBufferingNotified) {
        m_bBufferingNotified = false;
        SetClientState(QZ_CLIENT_STATE_PREFETCHED);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnBuffering(m_ulBufferingReason, 100);
    }
    if (m_ulBufferingReason == 0)
        m_ulBufferingReason = 2;
    if (m_bPaused || !m_bInitialized)
        return QZR_OK;
    m_bBeginRequested = false;
    m_bAudioHeld = false;
    m_bPlaying = true;
    m_bInternallyPaused = false;
    m_bFirstSyncAfterResume = true;
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::CheckForAudioResume(): resuming audio player", static_cast<void*>(this));
    SetClientState(QZ_CLIENT_STATE_PLAYING);
    if (QZLoggingEnabled()) {
        ForEachEntry([](SourceInfo* pEntry) {
            if (pEntry->m_pSource && pEntry->m_pSource->GetBufferManager())
                pEntry->m_pSource->GetBufferManager()->OnResumed();
        });
    }
    IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer();
    return pAudioPlayer ? pAudioPlayer->Resume() : QZR_OK;
}

QZRESULT QZPlayer::StartDownload()
{
    QZRESULT result = QZR_OK;
    if (!m_bStopped) {
        CheckSourceRegistration();
        ForEachEntry([&result](SourceInfo* pEntry) {
            if (QZ_SUCCEEDED(result) && pEntry->m_pSource && pEntry->m_pSource->CanBeResumed())
                result = pEntry->m_pSource->StartInitialization();
        });
    }
    m_bDownloadStarted = true;
    return result;
}

QZRESULT QZPlayer::PauseDownload()
{
    m_bDownloadStarted = false;
    QZRESULT result = QZR_OK;
    ForEachEntry([this, &result](SourceInfo* pEntry) {
        if (QZ_SUCCEEDED(result) && !m_bStopped && pEntry->m_pSource && !pEntry->m_pSource->IsLive())
            result = pEntry->m_pSource->StopInitialization();
    });
    if (m_bBufferingNotified) {
        m_bBufferingNotified = false;
        SetClientState(QZ_CLIENT_STATE_PREFETCHED);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnBuffering(m_ulBufferingReason, 100);
    }
    return result;
}

QZRESULT QZPlayer::SetupAudioPlayer()
{
    m_bAudioSetupDue = false;
    PrepareAudioPlayer();
    QZRESULT result = QZR_OK;
    if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer()) {
        uint32_t ulGranularity = 100;
        result = pAudioPlayer->Setup(ulGranularity);
        if (QZ_SUCCEEDED(result))
            m_ulAudioGranularity = ulGranularity;
    }
    if (result == QZR_RETRY)
        m_bAudioSetupDue = true; // not ready yet: the next tick asks again
    else if (QZ_FAILED(result))
        SetLastError(result);
    else
        m_bPresentationReadyToOpen = true;
    return result;
}

void QZPlayer::UnregisterNonActiveSources()
{
    ForEachEntry([this](SourceInfo* pEntry) {
        QZSource* pSource = pEntry->m_pSource;
        if (m_bStopped || !pSource)
            return;
        if (pSource->IsSourceDone() || !(pEntry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE)) {
            pEntry->UnRegister();
            pSource->AdjustClipBandwidthStats(false);
        }
    });
}

QZRESULT QZPlayer::UnRegisterCurrentSources()
{
    QZRESULT result = QZR_OK;
    ForEachEntry([&result](SourceInfo* pEntry) {
        if (QZ_SUCCEEDED(result))
            result = pEntry->UnRegister();
    });
    return result;
}

void QZPlayer::EmptyDelayedTracks()
{
    if (!m_pDelayedTracks)
        return;
    while (!m_pDelayedTracks->IsEmpty())
        delete static_cast<DelayedTrack*>(m_pDelayedTracks->RemoveHead());
}

void QZPlayer::TellSiteSupplierDone()
{
    if (m_bLayoutDoneSent)
        return;
    m_bLayoutDoneSent = true;
    if (m_pSiteSupplier)
        m_pSiteSupplier->DoneChangeLayout();
}

void QZPlayer::NotifyEnginePlayState(bool bPlaying)
{
    if (!m_pScheduler)
        return;
    void* found = nullptr;
    if (QZ_FAILED(m_pScheduler->QueryInterface(IID_IQZScheduler2, &found)) || !found)
        return;
    auto* pControl = static_cast<IQZScheduler2*>(found);
    pControl->NotifyPlayState(bPlaying);
    pControl->Release();
}
