// Construction, Init, SetClientContext and the reference count of the player.
#include "framework/engine/qz_player.h"

#include <cstdio>

#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/bandwidth_manager.h"
#include "framework/engine/engine_factories.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_callbacks.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/statistics_sets.h"

namespace {

// Takes the interface from the object when it answers it; the member stays as it was otherwise.
template <class I>
bool QueryInto(IUnknown* pObject, const GUID& iid, I*& pMember)
{
    // A null object counts as one that lacks the interface, so the engine fallbacks in
    // SetClientContext need no null check of their own.
    if (!pObject)
        return false;
    void* found = nullptr;
    if (QZ_FAILED(pObject->QueryInterface(iid, &found)) || !found)
        return false;
    QZReleaseAndNull(pMember);
    pMember = static_cast<I*>(found);
    return true;
}

// Adds one reference and hands the same pointer back, so that creating or borrowing an object and
// holding it fit in one expression. The object must not be null.
template <class T>
T* Referenced(T* pObject)
{
    pObject->AddRef();
    return pObject;
}

} // namespace

// Builds the service objects that can exist without an engine; Init supplies the engine to those
// that need it. The order matters where one object is passed to another: the client-state sink
// precedes the client state, and the persistent component manager must exist before it is added as
// a group sink.
QZPlayer::QZPlayer()
{
    m_pSourceMap = new CQZMapPtrToPtr;
    m_pPresentationFeatures = new CQZMapStringToOb;
    ClearErrorState();
    m_pStatsCallback = Referenced(new UpdateStatsCallback(this));
    // The three timeline callbacks all end in ProcessIdle. This one passes false for
    // bFromInterruptChain, while the next two share ProcessIdleAtInterruptTime and pass true;
    // those two differ only in their flags.
    m_pPlayerCallback = Referenced(new QZPlayerCallback(this, &QZPlayer::ProcessIdleAtSystemTime, false, false));
    m_pInterruptSafeCallback =
        Referenced(new QZPlayerCallback(this, &QZPlayer::ProcessIdleAtInterruptTime, true, false));
    m_pInterruptOnlyCallback =
        Referenced(new QZPlayerCallback(this, &QZPlayer::ProcessIdleAtInterruptTime, false, true));
    m_pAuthenticationCallback = Referenced(new CQZGenericCallback(this, &QZPlayer::ProcessPendingAuthentication));

    m_pErrorSinkControl = Referenced(new CQZErrorSinkControl);
    m_pAdviseSinkControl = Referenced(new CQZAdviseSinkControl);
    m_pClientStateAdviseSink = Referenced(new CQZClientStateAdviseSink);
    m_pClientState = new QZPlayerClientState(m_pClientStateAdviseSink);
    m_pErrorSinkTranslator = Referenced(new CQZErrorSinkTranslator);

    // The factory entry may be unset or may return null. The player is then built without a site
    // manager, which is why AddRef is guarded here instead of going through Referenced.
    const auto& newSiteManager = QZGetEngineFactories().newSiteManager;
    m_pSiteManager = newSiteManager ? newSiteManager(static_cast<IQZPlayer*>(this)) : nullptr;
    if (m_pSiteManager)
        m_pSiteManager->AddRef();
    m_pGroupManager = Referenced(new QZAdvancedGroupManager(static_cast<IQZGroupPlayerHost*>(this), this));
    m_pNextGroupManager = new NextGroupManager(this);
    m_pViewPortManager = Referenced(new QZViewPortManager(static_cast<IQZPlayer*>(this)));
    m_pMediaMarkerManager = Referenced(new CQZMediaMarkerManager(static_cast<IQZPlayer*>(this)));
    m_pPersistentComponentManager =
        Referenced(new QZPersistentComponentManager(this));
    m_pMetaInfo = Referenced(new CQZMetaInfo(static_cast<IQZPlayer*>(this)));

    // The group manager holds a reference on each sink; Close takes both out again.
    m_pGroupManager->AddSink(static_cast<IQZGroupSink*>(this));
    m_pGroupManager->AddSink(static_cast<IQZGroupSink*>(m_pPersistentComponentManager));
}

// Teardown runs while both maps still exist, so a ForEachEntry walk made during it still finds the
// source map. Virtual steps reached from here run QZPlayer's own versions, because the derived
// part of the object is already gone.
QZPlayer::~QZPlayer()
{
    CloseAllRenderers(m_unCurrentGroup);
    ResetPlayer();
    Close();
    delete m_pSourceMap;
    delete m_pPresentationFeatures;
}

QZRESULT QZPlayer::Init(IUnknown* pEngine, uint32_t ulRegistryId, CQZAudioPlayer* pAudioPlayer)
{
    QZRESULT result = QZR_INVALID_PARAMETER;
    m_pEngine = pEngine;
    if (m_pEngine) {
        m_ulRegistryId = ulRegistryId;
        // Held from here on, so that Close releases a reference it took even when Init
        // stops before handing the player to it.
        m_pAudioPlayer = pAudioPlayer;
        if (m_pAudioPlayer)
            m_pAudioPlayer->AddRef();
        void* found = nullptr;
        if (QZ_SUCCEEDED(m_pEngine->QueryInterface(IID_IQZMutex, &found)) && found) {
            // The core mutex is lent, not held.
            m_pCoreMutex = static_cast<IQZMutex*>(found);
            // The pointer stays usable only as long as the engine keeps its mutex alive, and it
            // must not be released a second time.
            m_pCoreMutex->Release();
        }
        IQZMutex* pRequestMutex = nullptr;
        // This has to start as null, because QueryInto releases whatever the variable held before.
        IQZCommonClassFactory* pFactory = nullptr;
        if (QueryInto(m_pEngine, IID_IQZCommonClassFactory, pFactory)) {
            void* mutex = nullptr;
            if (QZ_SUCCEEDED(pFactory->CreateInstance(IID_IQZMutex, &mutex)))
                pRequestMutex = static_cast<IQZMutex*>(mutex);
            pFactory->Release();
        }
        // The request mutex is separate from the core mutex. It is null here when the engine has
        // no class factory or the factory makes no mutex.
        m_pAuthenticationRequests = new _CQZAuthenticationRequests(pRequestMutex);
        QZReleaseAndNull(pRequestMutex);
        // This is the counted reference for the pointer stored at the top of Init. Nothing returns
        // between the two, so they stay paired.
        m_pEngine->AddRef();

        m_pAdviseSinkControl->Init(m_pEngine);
        m_pClientStateAdviseSink->Init(m_pEngine);
        m_pErrorSinkControl->Init(m_pEngine);
        m_pErrorSinkControl->AddErrorSink(m_pErrorSinkTranslator, QZ_SEVERITY_CORE_DEBUG, QZ_SEVERITY_CORE_DEBUG);

        // Of the engine's interfaces only the scheduler decides the result. The queries after it
        // ignore failure and leave their members unchanged, so users of those members must expect
        // null.
        result = QueryInto(m_pEngine, IID_IQZScheduler, m_pScheduler) ? QZR_OK : QZR_NOINTERFACE;
        QueryInto(m_pEngine, IID_IQZBandwidthManager, m_pBandwidthManager);
        QueryInto(m_pEngine, IID_IQZClientViewSource, m_pViewSource);
        QueryInto(m_pEngine, IID_IQZPreferredTransportManager, m_pPreferredTransportManager);
        QueryInto(m_pEngine, IID_IQZNetInterfaces, m_pNetInterfaces);
        QueryInto(m_pEngine, IID_IQZRegistry, m_pRegistry);

        if (m_pRegistry) {
            m_pPlayerStats = new PLAYER_STATS(static_cast<IQZPlayer*>(this), m_ulRegistryId);
            IQZBuffer* pName = nullptr;
            if (QZ_SUCCEEDED(m_pRegistry->GetPropName(m_ulRegistryId, pName)) && pName) {
                const char* name = reinterpret_cast<const char*>(pName->GetBuffer());
                // Each key is cut to 255 characters plus the terminator. The longest suffix,
                // ".StreamSwitchOccured", takes 20 of them, so a player name of up to 235
                // characters fits whole in all three keys.
                char key[256];
                std::snprintf(key, sizeof key, "%s.StreamSwitchOccured", name);
                m_pRegistry->AddInt(key, 0);
                std::snprintf(key, sizeof key, "%s.Repeat", name);
                m_ulRepeatRegistryId = m_pRegistry->AddComp(key);
                std::snprintf(key, sizeof key, "%s.NextGroup", name);
                m_ulNextGroupRegistryId = m_pRegistry->AddComp(key);
                pName->Release();
            }
        }

        QueryInto(m_pEngine, IID_IQZCookies3, m_pCookies);

        IUnknown* pEngineUnknown = nullptr;
        // Without this answer there is no renderer event manager, and NotifyAllPFSinks then
        // returns QZR_UNEXPECTED.
        if (QueryInto(m_pEngine, IID_IUnknown, pEngineUnknown)) {
            m_pRendererEventManager = Referenced(new CRendererEventManager(pEngineUnknown));
            pEngineUnknown->Release();
        }

        // Skipped when the scheduler is missing, so that QZR_NOINTERFACE is not overwritten.
        // Coming last in the block, it hands over a player whose engine interfaces have already
        // been fetched.
        if (m_pAudioPlayer && result == QZR_OK)
            result = m_pAudioPlayer->Init(static_cast<IQZPlayer*>(this));
    }

    m_pMasterTAC = Referenced(new QZMasterTAC(static_cast<IQZPlayer*>(this), m_pGroupManager));
    uint32_t ulId = 0;
    GetID(ulId);
    // The registry passed here can be null, after a null engine or one that does not answer
    // IID_IQZRegistry.
    m_pMasterTAC->SetRegistry(m_pRegistry, ulId);
    m_pGroupManager->SetMasterTAC(m_pMasterTAC);
    m_pNextGroupManager->Init();
    return result;
}

// Collects the services the client offers. Preferences and hyper-navigation fall back to the
// engine, so Init should have run first; the site supplier and the request sink come from the
// context alone. Interfaces that are missing do not change the QZR_OK result.
QZRESULT QZPlayer::SetClientContext(IUnknown* pContext)
{
    if (!pContext || m_pClientContext)
        return QZR_UNEXPECTED;
    m_pClientContext = Referenced(pContext);

    // The engine is asked only when the context has no preferences, so the client's settings win.
    if (!QueryInto(m_pClientContext, IID_IQZPreferences, m_pPreferences))
        QueryInto(m_pEngine, IID_IQZPreferences, m_pPreferences);

    IQZHyperNavigateWithContext* pWithContext = nullptr;
    IQZHyperNavigate* pHyperNavigate = nullptr;
    QueryInto(m_pClientContext, IID_IQZHyperNavigateWithContext, pWithContext);
    if (!QueryInto(m_pClientContext, IID_IQZHyperNavigate, pHyperNavigate))
        QueryInto(m_pEngine, IID_IQZHyperNavigate, pHyperNavigate);
    // Either interface is enough to build the wrapper, so one of the two pointers given to its
    // Init may be null. An earlier wrapper is closed before its release, since the release alone
    // would not end it while someone else holds a reference.
    if (pWithContext || pHyperNavigate) {
        if (m_pHyperNavigate)
            m_pHyperNavigate->Close();
        QZReleaseAndNull(m_pHyperNavigate);
        m_pHyperNavigate = Referenced(new PlayerHyperNavigate(this));
        m_pHyperNavigate->Init(static_cast<IQZPlayer*>(this), pHyperNavigate, pWithContext);
    }
    QZReleaseAndNull(pWithContext);
    QZReleaseAndNull(pHyperNavigate);

    QueryInto(m_pClientContext, IID_IQZSiteSupplier, m_pSiteSupplier);
    QueryInto(m_pClientContext, IID_IQZClientRequestSink, m_pClientRequestSink);

    bool bLoadTest = false;
    ReadPrefBOOL(m_pPreferences, "LoadTest", bLoadTest);
    if (bLoadTest) {
        IUnknown* pLoadTest = CreateBandwidthManager();
        if (pLoadTest) {
            // CreateBandwidthManager returns an object without a reference, so this takes the
            // first one. The query below adds a second, held through m_pBandwidthManager.
            m_pLoadTestBandwidthManager = Referenced(pLoadTest);
            // Released explicitly because QueryInto would keep the old pointer on failure. During
            // a load test the member is thus either the load-test manager or null, never the
            // engine's manager.
            QZReleaseAndNull(m_pBandwidthManager);
            QueryInto(m_pLoadTestBandwidthManager, IID_IQZBandwidthManager, m_pBandwidthManager);
        }
    }
    // Must follow the choice of m_pPreferences above, as every setting is read through it.
    ReadPreferences();
    return QZR_OK;
}

IUnknown* QZPlayer::CreateBandwidthManager()
{
    // The cast names the base through which the object becomes an IUnknown, which keeps the
    // conversion unambiguous if the class has several interfaces.
    QZSM* pManager = QZSM::Create();
    return pManager ? static_cast<IQZBandwidthManager*>(pManager) : nullptr;
}

void QZPlayer::ReadPreferences()
{
    ReadPrefUINT32(m_pPreferences, "PlayerUpdateInterval", m_ulPlayerUpdateInterval);
    ReadPrefUINT32(m_pPreferences, "PlayerSystemTimeProcessingInterval", m_ulSystemTimeProcessingInterval);
    ReadPrefUINT32(m_pPreferences, "PlayerInterruptTimeProcessingInterval", m_ulInterruptTimeProcessingInterval);
    // The doubled backslash is an escape for one character, so the name looked up is
    // PlaybackVelocity\NumForwardKeyFramesAhead.
    ReadPrefUINT32(m_pPreferences, "PlaybackVelocity\\NumForwardKeyFramesAhead", m_ulNumForwardKeyFramesAhead);
    ReadPrefUINT32(m_pPreferences, "PlaybackVelocity\\NumReverseKeyFramesAhead", m_ulNumReverseKeyFramesAhead);
    ReadPrefBOOL(m_pPreferences, "PlaybackVelocity\\StopWhenHitStartInReverse", m_bStopWhenHitStartInReverse);
    ReadPrefBOOL(m_pPreferences, "YieldLessToOthers", m_bYieldLessToOthers);
}

// Returns the error members to their initial values. Both strings must come from new[]. Nulling
// them after deletion makes repeated calls harmless, and the constructor's call deletes only null
// pointers.
void QZPlayer::ClearErrorState()
{
    m_unLastSeverity = 3;
    m_lastError = QZR_OK;
    m_ulLastUserCode = 0;
    delete[] m_pszLastUserString;
    m_pszLastUserString = nullptr;
    delete[] m_pszLastMoreInfoURL;
    m_pszLastMoreInfoURL = nullptr;
}

// The context must have been a QZPlayer* when it became void*. A pointer to one of the interface
// bases may have a different address, and this cast would not correct it.
void QZPlayer::ProcessIdleAtSystemTime(void* pContext) { static_cast<QZPlayer*>(pContext)->ProcessIdle(false); }

void QZPlayer::ProcessIdleAtInterruptTime(void* pContext) { static_cast<QZPlayer*>(pContext)->ProcessIdle(true); }
