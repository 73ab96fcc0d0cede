// The engine's lazy initialisation: the shared services made in order, the registry entries,
// identity and preferences, the schedulers, and the services that need them.
#include <new>

#include "framework/engine/client_engine.h"
#include "framework/engine/connection_bw_info.h"
#include "framework/engine/engine_factories.h"
#include "framework/engine/qz_player.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_log.h"

// Builds the shared services on first need and records in one result whether that worked. Several
// failures are noted while the run goes on, but a missing audio session ends it at once. The
// engine passes itself as context, so the new objects can look up services through its
// QueryInterface. The schedulers are fetched from the registered context after the preferences are
// read, and the initialised mark is set only at the end of a run without failure.
void QZClientEngine::InitializeIfNeeded()
{
    if (!m_bInitialized)
        Initialize();
}

// Services already held are kept, since their pointers are tested first. If the allocator cannot
// be made, for instance, the result becomes QZR_OUTOFMEMORY, the cache, overlay manager and audio
// session are still attempted, the steps from identity to bandwidth are skipped, and
// m_bInitialized stays false.
void QZClientEngine::Initialize()
{
    // An engine that failed once answers every request with the failure; nothing more is made.
    if (m_constructionResult != QZR_OK)
        return;
    // Headers that carry "SDPData" are merged through the SDP plug-in's stream description.
    if (const QZEngineFactories& factories = QZGetEngineFactories(); factories.installStreamDescriptionCreator)
        factories.installStreamDescriptionCreator();
    if (!m_pAllocator) {
        m_pAllocator = new (std::nothrow) CMediumBlockAllocator(AsContext());
        if (m_pAllocator) {
            m_pAllocator->AddRef();
            CQZBuffer::SetAllocator(m_pAllocator);
            m_pAllocator->SetScheduler(m_pScheduler);
        } else {
            m_constructionResult = QZR_OUTOFMEMORY;
        }
    }
    if (!m_pCredentialsCache) {
        m_pCredentialsCache = new (std::nothrow) CQZCredentialsCache(AsContext());
        if (m_pCredentialsCache)
            m_pCredentialsCache->AddRef();
        else
            m_constructionResult = QZR_OUTOFMEMORY;
    }
    if (!m_pOverlayManager) {
        const auto& make = QZGetEngineFactories().newOverlayManager;
        m_pOverlayManager = make ? make(AsContext()) : nullptr;
        if (m_pOverlayManager) {
            m_pOverlayManager->AddRef();
            m_pOverlayManager->Initialize();
        } else {
            m_constructionResult = QZR_OUTOFMEMORY;
        }
    }
    if (!m_pAudioSession) {
        m_pAudioSession = NewAudioSession();
        // Later steps call the audio session without testing it, so the run cannot go on without
        // one.
        if (!m_pAudioSession) {
            m_constructionResult = QZR_OUTOFMEMORY;
            return;
        }
        m_pAudioSession->AddRef();
    }
    if (!m_pConnectionBWInfo && QZ_FAILED(QZConnectionBWInfo::Create(AsContext(), AsContext(), m_pConnectionBWInfo)))
        m_constructionResult = QZR_OUTOFMEMORY;

    InitializeRegistryDefaults();
    if (m_constructionResult == QZR_OK) {
        InitializeClientIdentity();
        InitializeDefaultPreferences();
        InitializeDataPath();
        InitializeBandwidth();
    }
    // An application's own choice outranks the preference. This comes before InitThreadedObjects,
    // which may turn the flag off and hands it to the players.
    if (!m_bInterruptSetByApplication)
        ReadPrefBOOL(m_pPreferences, "UseCoreThread", m_bInterruptEnabled);

    InitThreadedObjects();
    QZEnableLogging(AsContext());
    // The first failure is kept: an audio error is recorded only when nothing failed before it.
    const QZRESULT audioResult = m_pAudioSession->Init(AsContext());
    if (m_constructionResult == QZR_OK)
        m_constructionResult = audioResult;
    m_pAudioSession->SetCoreMutex(m_pCoreMutex);
    if (!m_pExternalResourceManager)
        m_pExternalResourceManager = QZExternalResourceManager::Instance(AsContext());
    if (!m_pResMgr)
        m_pResMgr = new (std::nothrow) CQZResMgr(AsContext());
    if (m_pProxyManager)
        m_pProxyManager->Initialize(AsContext());
    if (m_pCalibrator)
        m_pCalibrator->AddAutoBWCalibrationSink(this);
    if (m_constructionResult == QZR_OK)
        m_bInitialized = true;
}

void QZClientEngine::InitThreadedObjects()
{
    if (m_pContext) {
        // The old references go first because QueryInterface overwrites the pointers. The
        // scheduler control is asked of the new scheduler, so the two belong together.
        QZReleaseAndNull(m_pScheduler);
        QZReleaseAndNull(m_pSchedulerControl);
        QZReleaseAndNull(m_pOptimizedScheduler);
        m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
        if (m_pScheduler)
            m_pScheduler->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&m_pSchedulerControl));
        m_pContext->QueryInterface(IID_IQZOptimizedScheduler, reinterpret_cast<void**>(&m_pOptimizedScheduler));
    }
    IQZSchedulerInterruptSupport* support = nullptr;
    if (m_pScheduler &&
        QZ_SUCCEEDED(m_pScheduler->QueryInterface(IID_IQZSchedulerInterruptSupport, reinterpret_cast<void**>(&support))) &&
        support) {
        // The scheduler can only switch the flag off: true here and false from the scheduler gives
        // false, while false here stays false whatever it answers.
        if (!support->IsInterruptEnabled())
            m_bInterruptEnabled = false;
        support->Release();
    }
    // Reaches players made before this run; CreatePlayer passes the flag to later ones.
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next)
        PlayerAt(pos)->SetInterruptSafe(m_bInterruptEnabled);
    ReadPrefBOOL(m_pPreferences, "NetworkThreading", m_bNetworkThreading);
}
