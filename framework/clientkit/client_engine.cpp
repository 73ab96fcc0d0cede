#include "framework/clientkit/client_engine.h"

#include <new>

#include "framework/clientkit/client_engine_context.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/clientkit/media_platform_obj.h"
#include "framework/engine/client_engine.h"

CQZClientEngine* CQZClientEngine::m_SharedClientEngine = nullptr;
const QZClientEngineCallbacks* CQZClientEngine::m_pClientEngineCallbacks = nullptr;

CQZClientEngine::CQZClientEngine() { m_SharedClientEngine = this; }

CQZClientEngine::~CQZClientEngine()
{
    if (m_SharedClientEngine == this)
        m_SharedClientEngine = nullptr;
}

bool CQZClientEngine::CreateEngine(IQZClientEngine*& pEngine)
{
    pEngine = nullptr;
    CQZClientEngine* shared = m_SharedClientEngine ? m_SharedClientEngine : CreatePlatformClientEngine();
    if (!shared)
        return false;
    shared->AddRef();
    pEngine = shared;
    return true;
}

CQZClientEngine* CQZClientEngine::CreatePlatformClientEngine() { return new (std::nothrow) CQZClientEnginePlatform; }

void CQZClientEngine::SetClientEngineCallbacks(const QZClientEngineCallbacks* pCallbacks)
{
    m_pClientEngineCallbacks = pCallbacks;
}

const QZClientEngineCallbacks* CQZClientEngine::GetClientEngineCallbacks() { return m_pClientEngineCallbacks; }

QZRESULT CQZClientEngine::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IQZClientEngine)) {
        AddRef();
        *out = static_cast<IQZClientEngine*>(this);
        return QZR_OK;
    }
    QZRESULT made = QZR_OK;
    if (IQZClientEngine* pEngine = CreateClientEngine(made)) {
        if (QZ_SUCCEEDED(pEngine->QueryInterface(iid, out)) && *out)
            return QZR_OK;
    }
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *out = static_cast<IUnknown*>(this);
        return QZR_OK;
    }
    return QZR_NOINTERFACE;
}

IQZClientEngine* CQZClientEngine::CreateClientEngine(QZRESULT& result)
{
    result = QZR_OK;
    if (IQZClientEngine* pEngine = GetClientEngine())
        return pEngine;
    IQZClientEngine* pEngine = OnCreateClientEngine(result);
    if (!pEngine)
        return nullptr;
    IQZClientEngineSetup* pSetup = nullptr;
    if (QZ_SUCCEEDED(pEngine->QueryInterface(IID_IQZClientEngineSetup, reinterpret_cast<void**>(&pSetup))) && pSetup) {
        auto* pContext = new (std::nothrow) CQZClientEngineContext(m_pClientEngineCallbacks);
        if (pContext) {
            pContext->AddRef();
            pSetup->Setup(static_cast<IQZSystemRequired*>(pContext));
            pContext->Release();
        }
        pSetup->Release();
    }
    return pEngine;
}

QZRESULT CQZClientEngine::CreatePlayer(IQZPlayer*& pPlayer)
{
    pPlayer = nullptr;
    QZRESULT result = QZR_OK;
    IQZClientEngine* pEngine = CreateClientEngine(result);
    if (!pEngine)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    return pEngine->CreatePlayer(pPlayer);
}

QZRESULT CQZClientEngine::ClosePlayer(IQZPlayer* pPlayer)
{
    IQZClientEngine* pEngine = GetClientEngine();
    return pEngine ? pEngine->ClosePlayer(pPlayer) : QZR_UNEXPECTED;
}

uint16_t CQZClientEngine::GetPlayerCount()
{
    IQZClientEngine* pEngine = GetClientEngine();
    return pEngine ? pEngine->GetPlayerCount() : 0;
}

QZRESULT CQZClientEngine::GetPlayer(uint16_t nPlayerNumber, IUnknown*& pUnknown)
{
    pUnknown = nullptr;
    IQZClientEngine* pEngine = GetClientEngine();
    return pEngine ? pEngine->GetPlayer(nPlayerNumber, pUnknown) : QZR_FAIL;
}

QZRESULT CQZClientEngine::EventOccurred(const QZPlatformEvent* pEvent)
{
    IQZClientEngine* pEngine = GetClientEngine();
    return pEngine ? pEngine->EventOccurred(pEvent) : QZR_OK;
}

CQZClientEnginePlatform::~CQZClientEnginePlatform() = default;

IQZClientEngine* CQZClientEnginePlatform::OnCreateClientEngine(QZRESULT& result)
{
    result = QZR_OK;
    if (m_pEngine)
        return m_pEngine;
    if (!m_pMediaPlatform) {
        result = QZMediaPlatformObj::CreateMediaPlatform(m_pMediaPlatform);
        if (QZ_FAILED(result) || !m_pMediaPlatform)
            return nullptr;
    }
    IQZCommonClassFactory* pFactory = nullptr;
    result = m_pMediaPlatform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory));
    if (QZ_FAILED(result))
        return nullptr;
    pFactory->Release();
    result = QZDLL_CreateEngine(m_pEngine);
    if (QZ_SUCCEEDED(result) && m_pEngine) {
        IQZContextUser* pUser = nullptr;
        if (QZ_SUCCEEDED(m_pEngine->QueryInterface(IID_IQZContextUser, reinterpret_cast<void**>(&pUser))) && pUser) {
            pUser->RegisterContext(m_pMediaPlatform);
            pUser->Release();
        }
    }
    return m_pEngine;
}

void CQZClientEnginePlatform::OnCloseClientEngine()
{
    if (!m_pEngine)
        return;
    QZDLL_CloseEngine(m_pEngine);
    m_pEngine = nullptr;
}
