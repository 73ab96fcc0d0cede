// The player's teardown: Close in its fixed order (also run by the destructor, so every step
// is guarded by the presence of its member), ClosePlayer, ClosePresentation and ShutDown.
#include "framework/engine/qz_player.h"

#include "framework/audio/audio_session.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/player_callbacks.h"
#include "framework/engine/site_services.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/packet_hook_manager.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/statistics_sets.h"

namespace {

template <class T>
void CloseAndRelease(T*& pObject)
{
    if (pObject) {
        pObject->Close();
        pObject->Release();
        pObject = nullptr;
    }
}

template <class T>
void DeleteAndNull(T*& pObject)
{
    delete pObject;
    pObject = nullptr;
}

void CancelAndRelease(CQZGenericCallback*& pCallback, IQZScheduler* pScheduler)
{
    if (!pCallback)
        return;
    if (pScheduler)
        pCallback->Cancel(pScheduler);
    QZReleaseAndNull(pCallback);
}

} // namespace

void QZPlayer::Close()
{
    // 1. The presentation.
    StopAllStreams(2);
    ResetPlayer();
    CloseAllRenderers(m_unCurrentGroup);

    // 2. Meta information.
    CloseAndRelease(m_pMetaInfo);

    // 3. Registry entries.
    if (m_pRegistry) {
        if (m_pPlayerStats && m_ulRegistryId)
            m_pRegistry->DeleteById(m_ulRegistryId);
        DeleteAndNull(m_pPlayerStats);
        if (m_ulRepeatRegistryId)
            m_pRegistry->DeleteById(m_ulRepeatRegistryId);
        if (m_ulNextGroupRegistryId)
            m_pRegistry->DeleteById(m_ulNextGroupRegistryId);
        m_ulRepeatRegistryId = 0;
        m_ulNextGroupRegistryId = 0;
    }

    // 4. The statistics timer.
    if (m_pStatsCallback) {
        if (m_pStatsCallback->IsCallbackPending() && m_pScheduler)
            m_pScheduler->Remove(m_pStatsCallback->GetPendingHandle());
        m_pStatsCallback->SetPending(0);
        QZReleaseAndNull(m_pStatsCallback);
    }

    // 5. Closing events owed to the advise sinks.
    if (m_bPresentationOpen) {
        m_bPresentationOpen = false;
        if (m_pClientState)
            m_pClientState->SetClientState(QZ_CLIENT_STATE_READY);
        if (m_pAdviseSinkControl) {
            m_pAdviseSinkControl->OnStop();
            m_pAdviseSinkControl->OnPresentationClosed();
        }
    }

    // 6. The advise-sink fan-out.
    QZReleaseAndNull(m_pAdviseSinkControl);

    // 7. The three timeline callbacks.
    for (QZPlayerCallback** ppCallback : {&m_pPlayerCallback, &m_pInterruptSafeCallback, &m_pInterruptOnlyCallback}) {
        CQZGenericCallback* pCallback = *ppCallback;
        *ppCallback = nullptr;
        CancelAndRelease(pCallback, m_pScheduler);
    }

    // 8. Pending authentication.
    if (m_pAuthenticationRequests)
        m_pAuthenticationRequests->ClearPendingRequests();
    CancelAndRelease(m_pAuthenticationCallback, m_pScheduler);
    DeleteAndNull(m_pAuthenticationRequests);

    // 9. The request, URL and work queues.
    QZReleaseAndNull(m_pAuthenticationValues);
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pVelocityResponse);
    QZReleaseAndNull(m_pVelocityCaps);
    DeleteAndNull(m_pRedirectQueue);
    DeleteAndNull(m_pSDPQueue);
    DeleteAndNull(m_pCurrentURL);
    DeleteAndNull(m_pAltURLQueue);
    DeleteAndNull(m_pOppositeSourceQueue);

    // 10. Engine services and the client context.
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pEngine);
    m_pCoreMutex = nullptr;
    QZReleaseAndNull(m_pClientContext);
    QZReleaseAndNull(m_pScheduler);
    DeleteAndNull(m_pClientState);
    QZReleaseAndNull(m_pClientStateAdviseSink);

    // 11. Error fan-out.
    if (m_pErrorSinkControl) {
        if (m_pErrorSinkTranslator)
            m_pErrorSinkControl->RemoveErrorSink(m_pErrorSinkTranslator);
        m_pErrorSinkControl->Close();
    }
    QZReleaseAndNull(m_pErrorSinkTranslator);
    QZReleaseAndNull(m_pErrorSinkControl);

    // 12. Client services and navigation.
    QZReleaseAndNull(m_pClientRequestSink);
    QZReleaseAndNull(m_pPreferences);
    CloseAndRelease(m_pHyperNavigate);

    // 13. The group manager and its sinks. Closing it drops its groups (which hold it) and
    // its reference on the player, so neither outlives the player's Close.
    if (m_pGroupManager) {
        m_pGroupManager->RemoveSink(static_cast<IQZGroupSink*>(this));
        if (m_pPersistentComponentManager)
            m_pGroupManager->RemoveSink(static_cast<IQZGroupSink*>(m_pPersistentComponentManager));
        CloseAndRelease(m_pGroupManager);
    }

    // 14. Sites, packet hooks and the engine's network services.
    QZReleaseAndNull(m_pSiteManager);
    QZReleaseAndNull(m_pSiteSupplier);
    for (const auto& request : m_sitesNeeded)
        request.first->Release();
    m_sitesNeeded.clear();
    QZReleaseAndNull(m_pPacketHookManager);
    QZReleaseAndNull(m_pPreferredTransportManager);
    QZReleaseAndNull(m_pNetInterfaces);
    QZReleaseAndNull(m_pViewSource);
    CloseAndRelease(m_pViewPortManager);
    QZReleaseAndNull(m_pCookies);

    // 15. Markers, renderer events and persistent components.
    CloseAndRelease(m_pMediaMarkerManager);
    CloseAndRelease(m_pRendererEventManager);
    CloseAndRelease(m_pPersistentComponentManager);

    // 16. The audio timeline.
    if (m_pAudioPlayer) {
        if (CQZAudioSession* pSession = m_pAudioPlayer->GetAudioSession())
            pSession->CloseAudioPlayer(m_pAudioPlayer);
        QZReleaseAndNull(m_pAudioPlayer);
    }
    QZReleaseAndNull(m_pReplacementAudioPlayer);

    // 17. Title/author/copyright master, prefetch and next-group sources.
    CloseAndRelease(m_pMasterTAC);
    DeleteAndNull(m_pPrefetchManager);
    DeleteAndNull(m_pNextGroupManager);

    // 18. Bandwidth management.
    if (m_pBandwidthManager) {
        m_pBandwidthManager->PresentationDone(static_cast<IQZPlayer*>(this));
        QZReleaseAndNull(m_pBandwidthManager);
    }
    QZReleaseAndNull(m_pLoadTestBandwidthManager);

    // 19. Delayed tracks, child and parent players, presentation-feature lists.
    EmptyDelayedTracks();
    DeleteAndNull(m_pDelayedTracks);
    ReleaseChildPlayers();
    if (m_pDownloadStatusManager)
        m_pDownloadStatusManager->RemoveObserver(static_cast<IQZPDStatusObserver*>(this));
    QZReleaseAndNull(m_pDownloadStatusManager);
    CloseDownloadStatus();
    ClosePresentationFeatureSinks();
    QZReleaseAndNull(m_pParentPlayer);

    // 20. The rest.
    m_bNetworkUsed = false;
    QZReleaseAndNull(m_pPluginHandler);
    UnloadRecordService();
    ClearErrorState();
}

QZRESULT QZPlayer::ReleaseChildPlayers()
{
    if (!m_pChildPlayers)
        return QZR_OK;
    while (!m_pChildPlayers->IsEmpty())
        static_cast<IQZPlayer*>(m_pChildPlayers->RemoveHead())->Release();
    DeleteAndNull(m_pChildPlayers);
    return QZR_OK;
}

QZRESULT QZPlayer::ClosePlayer()
{
    IQZMutex* pMutex = m_pCoreMutex;
    if (pMutex)
        pMutex->AddRef();
    {
        QZPlayerBusyScope busy(pMutex, m_lBusyCount);
        Close();
    }
    QZReleaseAndNull(pMutex);
    return QZR_OK;
}

QZRESULT QZPlayer::ClosePresentation()
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    StopAllStreams(2);
    ResetPlayer();
    CloseAllRenderers(0);
    if (m_pSiteSupplier && !m_bLayoutDoneSent) {
        m_bLayoutDoneSent = true;
        m_pSiteSupplier->DoneChangeLayout();
    }
    return QZR_OK;
}

QZRESULT QZPlayer::ShutDown()
{
    if (!m_bStopped) {
        m_bPresentationOpen = false;
        StopAllStreams(2);
        ResetPlayer();
    }
    CloseAllRenderers(m_unCurrentGroup);
    return QZR_OK;
}
