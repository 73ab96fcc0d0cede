#include "framework/pipeline/mini_context.h"

#include <new>
#include <utility>

#include "framework/clientkit/media_platform.h"
#include "framework/pipeline/mini_ctx_registry.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

namespace {

void KeepFirstFailure(QZRESULT& first, QZRESULT res)
{
    if (QZ_SUCCEEDED(first) && QZ_FAILED(res))
        first = res;
}

}  // namespace

MiniContext::~MiniContext() = default;

void MiniContext::Dispose(MiniContext*& pContext)
{
    if (!pContext)
        return;
    IUnknown* pInner = pContext->m_pInner;
    if (pInner) {
        pContext->m_pInner = nullptr;
        pInner->Release();
    } else {
        delete pContext;
    }
    pContext = nullptr;
}

QZRESULT MiniContext::CreatePlatform(IQZMediaPlatform*& pPlatform)
{
    pPlatform = nullptr;
    CQZMediaPlatform* pRoot = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
    if (!pRoot)
        return QZR_OUTOFMEMORY;
    pRoot->AddRef();
    QZRESULT res = QZQueryInto(static_cast<IQZMediaPlatform*>(pRoot), IID_IQZMediaPlatform, pPlatform);
    pRoot->Release();
    return QZ_FAILED(res) ? QZR_OUTOFMEMORY : QZR_OK;
}

QZRESULT MiniContext::Construct(uint32_t ulServerMode, const char*, const char*, int32_t, int32_t,
                                IUnknown* pClientContext)
{
    QZRESULT result = QZR_OK;
    IUnknown* pGiven = pClientContext ? pClientContext : m_pClientContext;
    if (pGiven)
        pGiven->AddRef();

    if (!m_pPlatform) {
        KeepFirstFailure(result, CreatePlatform(m_pPlatform));
        if (m_pPlatform) {
            KeepFirstFailure(result, QZQueryInto(m_pPlatform, IID_IQZCommonClassFactory, m_pFactory));
            IQZRegistry* pMade = nullptr;
            if (m_pFactory)
                m_pFactory->CreateInstance(IID_IQZRegistry, reinterpret_cast<void**>(&pMade));
            if (!m_pRegistry) {
                m_pRegistry = new (std::nothrow) CMiniCtxRegistry(pMade);
                if (m_pRegistry)
                    m_pRegistry->AddRef();
                else
                    KeepFirstFailure(result, QZR_OUTOFMEMORY);
            }
            QZReleaseAndNull(pMade);
        }
    }
    if (pGiven) {
        if (!m_pScheduler)
            QZQueryInto(pGiven, IID_IQZScheduler, m_pScheduler);
        if (!m_pRegistry) {
            IQZRegistry* pClientRegistry = nullptr;
            if (QZ_SUCCEEDED(QZQueryInto(pGiven, IID_IQZRegistry, pClientRegistry))) {
                m_pRegistry = new (std::nothrow) CMiniCtxRegistry(pClientRegistry);
                if (m_pRegistry)
                    m_pRegistry->AddRef();
            }
            QZReleaseAndNull(pClientRegistry);
        }
    }

    if (m_pPlatform && !m_pOuterUnknown) {
        IUnknown* pOuter = nullptr;
        QZRESULT res = QZQueryInto(m_pPlatform, IID_IUnknown, pOuter);
        if (QZ_SUCCEEDED(res)) {
            // The platform holds its context through Init, so the outer object is not held
            // here a second time.
            pOuter->Release();
            if (m_pInner)
                m_pOuterUnknown = pOuter;
            else
                res = SetupAggregation(pOuter, &m_pInner);
        }
        KeepFirstFailure(result, res);
        if (QZ_SUCCEEDED(res))
            KeepFirstFailure(result, m_pPlatform->Init(m_pInner));
    }

    m_ulServerMode = ulServerMode;
    KeepFirstFailure(result, SetClientContext(pGiven));
    QZReleaseAndNull(pGiven);

    if (m_pPlatform) {
        QZReleaseAndNull(m_pScheduler2);
        QZRESULT res = QZQueryInto(m_pPlatform, IID_IQZScheduler2, m_pScheduler2);
        KeepFirstFailure(result, res);
        if (m_pScheduler2)
            m_ulThreadId = m_pScheduler2->GetThreadID();
        QZReleaseAndNull(m_pKicker);
        KeepFirstFailure(result, QZQueryInto(m_pPlatform, IID_IQZMediaPlatformKicker, m_pKicker));
        QZReleaseAndNull(m_pPluginHandler);
        QZQueryInto(m_pPlatform, IID_IQZPluginHandler3, m_pPluginHandler);
    }

    QZEnableLogging(AsPluginContext());
    if (m_ulServerMode && QZ_SUCCEEDED(result))
        result = InitAsServer();
    return result;
}

QZRESULT MiniContext::Destruct()
{
    QZDisableLogging(true);
    if (m_pRegistry)
        m_pRegistry->ReleaseWrapped();
    QZReleaseAndNull(m_pScheduler2);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pPluginHandler);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pClientContext);
    QZReleaseAndNull(m_pKicker);
    if (m_pPlatform) {
        m_pPlatform->Close();
        QZReleaseAndNull(m_pPlatform);
    }
    // The platform is gone: queries are this object's own from now on.
    m_pOuterUnknown = nullptr;
    return QZR_OK;
}

QZRESULT MiniContext::_ActualQI(const GUID& iid, void** out)
{
    *out = nullptr;
    IUnknown* pFound = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        pFound = static_cast<IQZPlayer*>(this);
    } else if (IsEqualGUID(iid, IID_IQZPlayer) || IsEqualGUID(iid, IID_IQZPlayer2) ||
               IsEqualGUID(iid, IID_IQZClientEngine)) {
        if (m_ulServerMode)
            return QZR_NOINTERFACE;
        if (IsEqualGUID(iid, IID_IQZPlayer))
            pFound = static_cast<IQZPlayer*>(this);
        else if (IsEqualGUID(iid, IID_IQZPlayer2))
            pFound = static_cast<IQZPlayer2*>(this);
        else
            pFound = static_cast<IQZClientEngine*>(this);
    } else if (IsEqualGUID(iid, IID_IQZScheduler) && m_pScheduler) {
        pFound = m_pScheduler;
    } else if (IsEqualGUID(iid, IID_IQZRegistry) && m_pRegistry) {
        return m_pRegistry->QueryInterface(iid, out);
    } else if (m_pClientContext && QZ_SUCCEEDED(m_pClientContext->QueryInterface(iid, out)) && *out) {
        return QZR_OK;
    } else if (IsEqualGUID(iid, IID_IQZErrorMessages)) {
        pFound = static_cast<IQZErrorMessages*>(this);
    }
    if (!pFound) {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    pFound->AddRef();
    *out = pFound;
    return QZR_OK;
}

QZRESULT MiniContext::Process(uint32_t ulMode)
{
    if (!m_pKicker || !m_pScheduler2)
        return QZR_UNEXPECTED;
    QZRESULT last = QZR_OK;
    for (int kicks = 0; kicks < 64 && !m_bInterrupt && m_pScheduler2->AreImmediatesPending(); ++kicks)
        last = m_pKicker->Kick(m_ulThreadId, nullptr);
    if (ulMode != kProcessKickOnly) {
        while (!m_pScheduler2->AreImmediatesPending() && !m_bInterrupt) {
            uint32_t ulSleepMs = 0;
            do {
                last = m_pKicker->Kick(m_ulThreadId, &ulSleepMs);
            } while (ulSleepMs == 0 && !m_bInterrupt);
            if (ulSleepMs > m_ulWaitLimitMs)
                ulSleepMs = m_ulWaitLimitMs;
            last = m_pScheduler2->WaitForNextEvent(ulSleepMs);
            if (QZ_FAILED(last) && last != QZR_WOULD_BLOCK)
                break;
        }
    }
    m_bInterrupt = false;
    return last;
}

QZRESULT MiniContext::Interrupt()
{
    m_bInterrupt = true;
    return QZR_OK;
}

uint32_t MiniContext::GetProcessEventCount()
{
    return m_ulProcessEventCount;
}

QZRESULT MiniContext::ResetProcessEventCount()
{
    m_ulProcessEventCount = 0;
    return QZR_OK;
}

QZRESULT MiniContext::Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                             const char* pszMoreInfoURL)
{
    if (QZ_FAILED(ulCode) && m_pErrorStream) {
        std::fprintf(m_pErrorStream, "error: 0x%.8x\n", static_cast<unsigned>(ulCode));
        std::fprintf(m_pErrorStream, "severity: 0x%x\n", static_cast<unsigned>(unSeverity));
        std::fprintf(m_pErrorStream, "user code: %d\n", static_cast<int>(ulUserCode));
        std::fprintf(m_pErrorStream, "user text: %s\n", pszUserString ? pszUserString : "(none)");
        std::fprintf(m_pErrorStream, "info url: %s\n", pszMoreInfoURL ? pszMoreInfoURL : "(none)");
        std::fflush(m_pErrorStream);
    }
    return QZR_OK;
}

IQZBuffer* MiniContext::GetErrorText(QZRESULT)
{
    return nullptr;
}

QZRESULT MiniContext::InitAsServer()
{
    if (!m_pRegistry)
        return QZR_FAIL;
    const char* const shellAdPlayback = m_ulServerMode == 1 ? "file:" : " ";
    const std::pair<const char*, const char*> texts[] = {
        {"config.FSMount.local", "/"},
        {"config.FSMount.shell", "/"},
        {"config.FSMount.shell.ShortName", "qj-shell"},
        {"config.FSMount.shell.AdRetrievalMountPoint", "file:"},
        {"config.FSMount.shell.AdPlaybackMountPoint", shellAdPlayback},
        {"client.dummyID.Session.0.Host", "dummy"},
        {"client.dummyID.InterfaceAddr", "dummy"},
    };
    for (const auto& [name, text] : texts) {
        IQZBuffer* pValue = nullptr;
        QZRESULT res = CreateStringBufferCCF(pValue, text, AsPluginContext());
        if (QZ_FAILED(res))
            return res;
        m_pRegistry->AddStr(name, pValue);
        pValue->Release();
    }
    m_pRegistry->AddInt("config.RTSPPort", 544);
    m_pRegistry->AddInt("config.HTTPPort", 8080);
    return QZR_OK;
}

QZRESULT MiniContext::SetMinimumPreroll(uint32_t ulMinPreroll)
{
    if (ulMinPreroll > m_ulMinimumPreroll)
        m_ulMinimumPreroll = ulMinPreroll;
    return QZR_OK;
}

QZRESULT MiniContext::GetMinimumPreroll(uint32_t& ulMinPreroll)
{
    ulMinPreroll = m_ulMinimumPreroll;
    return QZR_OK;
}

QZRESULT MiniContext::SetClientContext(IUnknown* pContext)
{
    if (pContext)
        pContext->AddRef();
    QZReleaseAndNull(m_pClientContext);
    m_pClientContext = pContext;
    return QZR_OK;
}

QZRESULT MiniContext::GetClientContext(IUnknown*& pContext)
{
    pContext = m_pClientContext;
    if (pContext)
        pContext->AddRef();
    return QZR_OK;
}

// The player and engine faces a host offers and a conversion pass does not use.
QZRESULT MiniContext::CreatePlayer(IQZPlayer*&) { return QZR_NOTIMPL; }
QZRESULT MiniContext::ClosePlayer(IQZPlayer*) { return QZR_NOTIMPL; }
uint16_t MiniContext::GetPlayerCount() { return 0; }
QZRESULT MiniContext::GetPlayer(uint16_t, IUnknown*&) { return QZR_NOTIMPL; }
QZRESULT MiniContext::EventOccurred(const QZPlatformEvent*) { return QZR_NOTIMPL; }
QZRESULT MiniContext::GetClientEngine(IUnknown*&) { return QZR_NOTIMPL; }
bool MiniContext::IsDone() { return false; }
bool MiniContext::IsLive() { return false; }
uint32_t MiniContext::GetCurrentPlayTime() { return 0; }
QZRESULT MiniContext::OpenURL(const char*) { return QZR_NOTIMPL; }
QZRESULT MiniContext::Begin() { return QZR_NOTIMPL; }
QZRESULT MiniContext::Stop() { return QZR_NOTIMPL; }
QZRESULT MiniContext::Pause() { return QZR_NOTIMPL; }
QZRESULT MiniContext::Seek(uint32_t) { return QZR_NOTIMPL; }
uint16_t MiniContext::GetSourceCount() { return 0; }
QZRESULT MiniContext::GetSource(uint16_t, IUnknown*&) { return QZR_NOTIMPL; }
QZRESULT MiniContext::AddAdviseSink(IQZClientAdviseSink*) { return QZR_NOTIMPL; }
QZRESULT MiniContext::RemoveAdviseSink(IQZClientAdviseSink*) { return QZR_NOTIMPL; }
QZRESULT MiniContext::OpenRequest(IQZRequest*) { return QZR_NOTIMPL; }
QZRESULT MiniContext::GetRequest(IQZRequest*&) { return QZR_NOTIMPL; }
