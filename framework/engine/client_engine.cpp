/*
 * Provides the process-wide player engine: its shared creation and closing, the services its
 * players use, and calls that act on the players together. Each successful create adds a user, and
 * the last close shuts the engine down. The constructor makes the default services, after which
 * RegisterContext and Setup let the host supply its own, with Setup taking replacements before it
 * initializes. Several services are optional, so the methods using them test for null first.
 */
#include "framework/engine/client_engine.h"

#include <cstring>
#include <new>

#include "framework/engine/engine_factories.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/system_required.h"
#include "framework/runtime/qz_thread.h"

namespace {

// The process-wide engine and its users; creation and closing happen on one thread.
QZClientEngine* g_pEngine = nullptr;
// Counts successful creates that have not been closed yet. With two users the first close only
// lowers it from 2 to 1, and the second closes the engine.
uint16_t g_unEngineUsers = 0;

template <class T>
void AddRefIfSet(T* p)
{
    if (p)
        p->AddRef();
}

} // namespace

// Hands out the shared engine and adds no reference for the caller. The single reference taken at
// creation belongs to g_pEngine, so each successful call is paired with QZDLL_CloseEngine and not
// with Release.
QZRESULT QZDLL_CreateEngine(IQZClientEngine*& pEngine)
{
    ++g_unEngineUsers;
    if (!g_pEngine) {
        auto* engine = new (std::nothrow) QZClientEngine;
        if (!engine) {
            // Takes back the count added above, as a failed create has no matching close.
            --g_unEngineUsers;
            pEngine = nullptr;
            return QZR_OUTOFMEMORY;
        }
        engine->AddRef();
        g_pEngine = engine;
    }
    pEngine = g_pEngine;
    return QZR_OK;
}

uint16_t QZDLL_GetEngineUsers() { return g_unEngineUsers; }

QZRESULT QZDLL_CloseEngine(IQZClientEngine* pEngine)
{
    if (!g_pEngine || !pEngine)
        return QZR_OK;
    if (g_unEngineUsers > 0 && --g_unEngineUsers > 0)
        return QZR_OK;
    QZClientEngine* engine = g_pEngine;
    // Cleared before closing, so that code reached from Close no longer finds this engine as the
    // shared one.
    g_pEngine = nullptr;
    // The destructor calls Close again when the last reference goes, so Close has to tolerate a
    // second run.
    engine->Close();
    engine->Release();
    return QZR_OK;
}

QZClientEngine::QZClientEngine()
{
    // A factory may be unset, which leaves its service null. The factories given AsContext()
    // receive an engine still under construction, so they must not count on services made further
    // down.
    const QZEngineFactories& factories = QZGetEngineFactories();
    m_pBandwidthManager = QZSM::Create();
    m_pPlayerSinkControl = new (std::nothrow) CQZPlayerSinkControl;
    m_pSystemRequired = new (std::nothrow) QZSystemRequired;
    m_pProxyManager = factories.newProxyManager ? factories.newProxyManager() : nullptr;
    m_pPreferredTransportManager =
        factories.newPreferredTransportManager ? factories.newPreferredTransportManager(AsContext()) : nullptr;
    m_pCalibrator = factories.newCalibrator ? factories.newCalibrator(AsContext()) : nullptr;
    // Every object made is held, so that Close releases it even when another one is missing.
    AddRefIfSet(m_pBandwidthManager);
    AddRefIfSet(m_pPlayerSinkControl);
    AddRefIfSet(m_pSystemRequired);
    AddRefIfSet(m_pProxyManager);
    AddRefIfSet(m_pPreferredTransportManager);
    AddRefIfSet(m_pCalibrator);
    // A constructor cannot return a result, so a missing service is recorded here for later.
    if (!m_pCalibrator || !m_pBandwidthManager || !m_pPlayerSinkControl || !m_pSystemRequired || !m_pProxyManager ||
        !m_pPreferredTransportManager)
        m_constructionResult = QZR_OUTOFMEMORY;
    m_pSelectCallbacks = new (std::nothrow) CQZSelectCallbackList;
}

QZClientEngine::~QZClientEngine()
{
    Close();
}

// Takes a reference to the context and asks it for the services it offers. It works once: a second
// context, like a null one, gets QZR_FAIL and changes nothing. Single query results are not
// checked, because a context may lack some of these interfaces.
QZRESULT QZClientEngine::RegisterContext(IUnknown* pContext)
{
    if (m_pContext || !pContext)
        return QZR_FAIL;
    m_pContext = pContext;
    m_pContext->AddRef();
    m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
    m_pContext->QueryInterface(IID_IQZMutex, reinterpret_cast<void**>(&m_pCoreMutex));
    m_pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&m_pPluginHandler));
    m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences));
    // Asked for only while none is held, so a kicker obtained earlier stays in use.
    if (!m_pKicker)
        m_pContext->QueryInterface(IID_IQZMediaPlatformKicker, reinterpret_cast<void**>(&m_pKicker));
    return QZR_OK;
}

namespace {

// Replaces what *pHeld holds by the object's answer to the interface, when it answers.
template <class I>
void TakeIfAnswered(IUnknown* pObject, const GUID& iid, I*& pHeld)
{
    // The query writes to a local pointer, so an object without the interface leaves the held
    // service untouched.
    I* answered = nullptr;
    if (QZ_SUCCEEDED(pObject->QueryInterface(iid, reinterpret_cast<void**>(&answered))) && answered) {
        // The old service is let go only once its replacement is in hand. The reference from
        // QueryInterface is taken over, so no AddRef follows.
        QZReleaseAndNull(pHeld);
        pHeld = answered;
    }
}

} // namespace

// Allowed only before initialization and while there are no players, so that services are not
// exchanged under a running player. A null context is accepted and simply initializes with the
// services already held.
QZRESULT QZClientEngine::Setup(IUnknown* pContext)
{
    if (m_bInitialized || !m_players.IsEmpty())
        return QZR_UNEXPECTED;
    if (pContext) {
        TakeIfAnswered(pContext, IID_IQZAsyncIOSelection, m_pAsyncIOSelection);
        TakeIfAnswered(pContext, IID_IQZSystemRequired, m_pSystemRequired);
        TakeIfAnswered(pContext, IID_IQZMultiPlayPauseSupport, m_pMultiPlayPauseSupport);
        OverrideServices(pContext);
    }
    Initialize();
    return QZR_OK;
}

QZRESULT QZClientEngine::OverrideServices(IUnknown* pServices)
{
    if (!pServices)
        return QZR_UNEXPECTED;
    TakeIfAnswered(pServices, IID_IQZNetServices, m_pNetServices);
    TakeIfAnswered(pServices, IID_IQZPreferences, m_pPreferences);
    return QZR_OK;
}

bool QZClientEngine::AtInterruptTime()
{
    return m_pInterruptStateStandIn ? m_pInterruptStateStandIn->AtInterruptTime() : false;
}

void QZClientEngine::SetInterruptStateStandIn(IQZInterruptState* pStandIn)
{
    AddRefIfSet(pStandIn);
    QZReleaseAndNull(m_pInterruptStateStandIn);
    m_pInterruptStateStandIn = pStandIn;
}

// Refused while any player is playing, before anything is changed. Ahead of initialization the
// choice is just stored; afterwards the threaded objects are set up again, but only if the value
// really changes.
QZRESULT QZClientEngine::EnableInterrupt(bool bEnable)
{
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next) {
        if (PlayerAt(pos)->IsPlaying())
            return QZR_FAIL;
    }
    m_bInterruptSetByApplication = true;
    if (!m_bInitialized) {
        m_bInterruptEnabled = bEnable;
    } else if (m_bInterruptEnabled != bEnable) {
        m_bInterruptEnabled = bEnable;
        InitThreadedObjects();
    }
    return QZR_OK;
}

// QZR_FAIL means that no context supplied a mutex and nothing was locked, so the caller holds no
// lock.
QZRESULT QZClientEngine::LockCoreMutex()
{
    if (!m_pCoreMutex)
        return QZR_FAIL;
    m_pCoreMutex->Lock();
    return QZR_OK;
}

QZRESULT QZClientEngine::UnlockCoreMutex()
{
    if (!m_pCoreMutex)
        return QZR_FAIL;
    m_pCoreMutex->Unlock();
    return QZR_OK;
}

QZRESULT QZClientEngine::AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth)
{
    // A failed calibration or a bandwidth of 0 is ignored, so it cannot overwrite the value held
    // by the transport manager.
    if (status == QZR_OK && ulBandwidth != 0 && m_pPreferredTransportManager)
        m_pPreferredTransportManager->SetAutoBWDetectionValue(ulBandwidth);
    return QZR_OK;
}

CQZAudioSession* QZClientEngine::NewAudioSession()
{
    const auto& make = QZGetEngineFactories().newAudioSession;
    return make ? make() : nullptr;
}

QZPlayer* QZClientEngine::NewPlayer()
{
    if (m_fnNewPlayer)
        return m_fnNewPlayer();
    return new (std::nothrow) QZPlayer;
}

void QZClientEngine::NotifyPlayState(bool bPlaying)
{
    if (m_pSchedulerControl)
        m_pSchedulerControl->NotifyPlayState(bPlaying);
}

// Looks up the plugin for the extension and returns its MIME type if it is a file format plugin.
// The text stays valid only until the next call. If nothing matches, the result is still QZR_OK
// and pszMimeType is left unchanged, so callers should set it to null beforehand.
QZRESULT QZClientEngine::MapFromExtToMime(const char* pszExtension, const char*& pszMimeType)
{
    // The text handed out last time stays valid until now.
    QZReleaseAndNull(m_pMimePluginInfo);
    if (!m_pPluginHandler)
        return QZR_FAIL;
    uint32_t index = 0;
    IQZValues* info = nullptr;
    if (QZ_FAILED(m_pPluginHandler->FindIndexUsingStrings("FileExtensions", pszExtension, index)) ||
        QZ_FAILED(m_pPluginHandler->GetPluginInfo(index, info)) || !info)
        return QZR_OK;
    IQZBuffer* type = nullptr;
    IQZBuffer* mime = nullptr;
    const bool fileFormat = QZ_SUCCEEDED(info->GetPropertyCString(QZ_PLUGIN_TYPE, type)) && type &&
                            std::strcmp(reinterpret_cast<const char*>(type->GetBuffer()), "PLUGIN_FILE_FORMAT") == 0;
    QZReleaseAndNull(type);
    if (fileFormat && QZ_SUCCEEDED(info->GetPropertyCString("FileMime", mime)) && mime) {
        pszMimeType = reinterpret_cast<const char*>(mime->GetBuffer());
        // The text belongs to the information, which is kept.
        mime->Release();
        // Kept instead of released, because the returned text lives in this object.
        m_pMimePluginInfo = info;
        return QZR_OK;
    }
    info->Release();
    return QZR_OK;
}

QZRESULT QZClientEngine::Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                                const char* pszMoreInfoURL)
{
    // The player at the tail of the list receives the report. Without players nobody can take it,
    // which the caller sees as QZR_NOTIMPL.
    CQZSimpleList::Position oldest = m_players.GetTailPosition();
    if (!oldest)
        return QZR_NOTIMPL;
    PlayerAt(oldest)->Report(unSeverity, ulCode, ulUserCode, pszUserString, pszMoreInfoURL);
    return QZR_OK;
}

IQZBuffer* QZClientEngine::GetErrorText(QZRESULT ulCode)
{
    // An error text may be wanted before Setup has run, and the resource manager is looked at only
    // after this call.
    InitializeIfNeeded();
    return m_pResMgr ? m_pResMgr->GetErrorString(ulCode) : nullptr;
}

QZRESULT QZClientEngine::ShutDown()
{
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next)
        PlayerAt(pos)->ShutDown();
    if (m_pValidator)
        m_pValidator->RefreshProtocols();
    return QZR_OK;
}

// Stops every player as soon as one of them has an audio stream. With stream counts of 0, 2 and 0
// the search ends at the second player, and then all three are stopped, including the silent ones.
// If none has audio, nothing is stopped.
QZRESULT QZClientEngine::StopAudioPlayback()
{
    bool audible = false;
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos && !audible; pos = pos->next) {
        IQZAudioPlayer* audio = nullptr;
        if (QZ_SUCCEEDED(PlayerAt(pos)->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&audio))) && audio) {
            audible = audio->GetAudioStreamCount() != 0;
            audio->Release();
        }
    }
    if (audible) {
        for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next)
            PlayerAt(pos)->Stop();
    }
    return QZR_OK;
}
