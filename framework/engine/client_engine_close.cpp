// The engine's teardown, in a fixed order; also run by the destructor, so every step is
// guarded by the presence of what it closes.
#include "framework/engine/client_engine.h"
#include "framework/engine/qz_player.h"
#include "framework/runtime/qz_buffer.h"

// Closes the players first, then gives back the shared services, with the context and kicker last.
// Pointers are nulled as they are released, and steps that call into a service test it first, so a
// second run, such as the destructor's after an explicit Close, finds nothing left to do. Clearing
// the initialised mark lets a later request run the lazy initialisation again, but a recorded
// construction failure stays.
QZRESULT QZClientEngine::Close()
{
    QZReleaseAndNull(m_pSiteEventHandler);
    QZReleaseAndNull(m_pConnectionBWInfo);

    // The player leaves the list before it is closed, so code reached from ClosePlayer no longer
    // finds it there. The Release gives back the list's reference.
    while (!m_players.IsEmpty()) {
        auto* player = static_cast<QZPlayer*>(m_players.RemoveHead());
        if (m_pPlayerSinkControl)
            m_pPlayerSinkControl->PlayerClosed(static_cast<IQZPlayer*>(player));
        player->ClosePlayer();
        player->Release();
    }

    if (m_pPlayerSinkControl) {
        m_pPlayerSinkControl->Terminate();
        QZReleaseAndNull(m_pPlayerSinkControl);
    }
    if (m_pAudioSession) {
        m_pAudioSession->Close();
        QZReleaseAndNull(m_pAudioSession);
    }
    if (m_pRegistry) {
        if (m_ulRegistryID != 0)
            m_pRegistry->DeleteById(m_ulRegistryID);
        m_ulRegistryID = 0;
        QZReleaseAndNull(m_pRegistry);
    }
    QZReleaseAndNull(m_pNetServices);
    QZReleaseAndNull(m_pAsyncIOSelection);

    // The allocator outlives the schedulers here, so it lets go of its scheduler before that
    // reference is dropped.
    if (m_pAllocator)
        m_pAllocator->SetScheduler(nullptr);
    QZReleaseAndNull(m_pSchedulerControl);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pOptimizedScheduler);

    QZReleaseAndNull(m_pBandwidthManager);
    QZReleaseAndNull(m_pValidator);
    QZReleaseAndNull(m_pExternalResourceManager);
    // Made with plain new and held without a reference, hence the delete; nulling it keeps a
    // second Close from deleting it twice.
    delete m_pResMgr;
    m_pResMgr = nullptr;
    QZReleaseAndNull(m_pViewSource);
    QZReleaseAndNull(m_pSystemRequired);
    QZReleaseAndNull(m_pMultiPlayPauseSupport);

    if (m_pProxyManager) {
        m_pProxyManager->Close();
        QZReleaseAndNull(m_pProxyManager);
    }
    if (m_pCalibrator) {
        // Undoes the registration made in Initialize while the calibrator is still held.
        m_pCalibrator->RemoveAutoBWCalibrationSink(this);
        m_pCalibrator->Close();
        QZReleaseAndNull(m_pCalibrator);
    }
    if (m_pPreferredTransportManager) {
        m_pPreferredTransportManager->Close();
        QZReleaseAndNull(m_pPreferredTransportManager);
    }
    if (m_pOverlayManager) {
        m_pOverlayManager->Close();
        QZReleaseAndNull(m_pOverlayManager);
    }
    if (m_pCredentialsCache) {
        m_pCredentialsCache->Close();
        QZReleaseAndNull(m_pCredentialsCache);
    }

    // Only the allocator this engine installed is taken out of the buffers again.
    if (m_pAllocator) {
        CQZBuffer::ReleaseAllocator();
        QZReleaseAndNull(m_pAllocator);
    }

    delete m_pSelectCallbacks;
    m_pSelectCallbacks = nullptr;
    delete m_pNetwork;
    m_pNetwork = nullptr;

    QZReleaseAndNull(m_pMimePluginInfo);
    QZReleaseAndNull(m_pInterruptStateStandIn);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pCoreMutex);
    QZReleaseAndNull(m_pPluginHandler);
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pKicker);

    m_bInitialized = false;
    return QZR_OK;
}
