// The engine's QueryInterface: its own interfaces, then the services it holds, in a fixed
// order of delegation.
#include <new>

#include "framework/engine/client_engine.h"

// Resolves an interface request by trying the engine's own interfaces and then the services it
// holds, with the context last. Order decides the answer: the search skips null entries and stops
// at the first object that answers, so a held service hides the same interface offered by the
// context. The validator and the view source are made only when asked for, and an engine whose
// construction failed answers with that failure.
bool QZClientEngine::AskEach(IUnknown* const* objects, uint32_t count, const GUID& iid, void** out)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Success with a null pointer counts as no answer, and the search goes on.
        if (objects[i] && QZ_SUCCEEDED(objects[i]->QueryInterface(iid, out)) && *out)
            return true;
    }
    *out = nullptr;
    return false;
}

QZRESULT QZClientEngine::QueryInterface(const GUID& iid, void** out)
{
    *out = nullptr;
    if (m_constructionResult != QZR_OK)
        return m_constructionResult;
    // If the object cannot be made, its entry in the second group stays null and the request falls
    // through to the others.
    if (IsEqualGUID(iid, IID_IQZValidator)) {
        if (!m_pValidator) {
            m_pValidator = new (std::nothrow) QZValidator(AsContext());
            if (m_pValidator)
                m_pValidator->AddRef();
        }
    } else if ((IsEqualGUID(iid, IID_IQZClientViewSource) || IsEqualGUID(iid, IID_IQZClientViewSourceSink)) &&
               !m_pViewSource) {
        m_pViewSource = new (std::nothrow) QZViewSource;
        if (m_pViewSource)
            m_pViewSource->AddRef();
    }

    QZInterfaceEntry own[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZClientEngine),
        QZ_QI_ENTRY(IQZClientEngine),
        QZ_QI_ENTRY(IQZClientEngine2),
        QZ_QI_ENTRY(IQZClientEngineSelector),
        QZ_QI_ENTRY(IQZClientEngineSetup),
        QZ_QI_ENTRY(IQZInterruptState),
        QZ_QI_ENTRY(IQZShutDownEverything),
        QZ_QI_ENTRY(IQZOverrideDefaultServices),
        QZ_QI_ENTRY(IQZErrorMessages),
        QZ_QI_ENTRY(IQZClientEngineMapper),
        QZ_QI_ENTRY(IQZCoreMutex),
        QZ_QI_ENTRY(IQZAutoBWCalibrationAdviseSink),
        QZ_QI_ENTRY(IQZContextUser),
    };
    if (QIFind(own, iid, out) == QZR_OK)
        return QZR_OK;

    // Handled apart from the table because the answer varies: a held selection object goes before
    // the engine's own Add and Remove.
    if (IsEqualGUID(iid, IID_IQZAsyncIOSelection)) {
        IQZAsyncIOSelection* selection =
            m_pAsyncIOSelection ? m_pAsyncIOSelection : static_cast<IQZAsyncIOSelection*>(this);
        selection->AddRef();
        *out = selection;
        return QZR_OK;
    }

    IUnknown* const first[] = {
        m_pClassFactory, m_pScheduler, m_pConnectionBWInfo, m_pOptimizedScheduler, m_pNetServices,
    };
    if (AskEach(first, sizeof first / sizeof first[0], iid, out))
        return QZR_OK;

    // Ends the search after the first group, so neither the later services nor the context can
    // answer for it. The result is QZR_FAIL, not QZR_NOINTERFACE.
    if (IsEqualGUID(iid, IID_IQZNetworkServices))
        return QZR_FAIL;

    // Offered for its own interface alone; for other requests the entry is null and AskEach passes
    // over it.
    IUnknown* const multiPlayPause =
        IsEqualGUID(iid, IID_IQZMultiPlayPauseSupport) ? static_cast<IUnknown*>(m_pMultiPlayPauseSupport) : nullptr;
    IUnknown* const second[] = {
        m_pRegistry,
        m_pAudioSession ? m_pAudioSession->AsUnknown() : nullptr,
        m_pPreferences,
        m_pPluginHandler,
        m_pPlayerSinkControl,
        m_pBandwidthManager,
        m_pValidator,
        m_pExternalResourceManager,
        m_pCredentialsCache,
        static_cast<IMalloc*>(m_pAllocator),
        static_cast<IQZClientViewSource*>(m_pViewSource),
        m_pSystemRequired,
        m_pProxyManager,
        m_pPreferredTransportManager,
        m_pOverlayManager,
        multiPlayPause,
        m_pCalibrator,
        m_pContext,
    };
    if (AskEach(second, sizeof second / sizeof second[0], iid, out))
        return QZR_OK;
    return QZR_NOINTERFACE;
}
