#include "framework/clientkit/media_platform.h"

#include <new>
#include <strings.h>

#include "framework/clientkit/media_platform_kicker.h"
#include "framework/engine/client_engine.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/sources/client_net_services_shim.h"

namespace {

bool g_bMediaPlatformOpen = false;

// The root platforms made by QZCreateMediaPlatform; their references are never given back.
std::vector<CQZMediaPlatform*>& MadeRootPlatforms()
{
    static auto* platforms = new std::vector<CQZMediaPlatform*>;
    return *platforms;
}

std::mutex& MadeRootPlatformsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Takes the context's answer for the interface into the slot.
template <class I>
void TakeService(IUnknown* pContext, const GUID& iid, I*& pSlot)
{
    I* pAnswer = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(iid, reinterpret_cast<void**>(&pAnswer))) && pAnswer) {
        QZReleaseAndNull(pSlot);
        pSlot = pAnswer;
    }
}

}  // namespace

QZRESULT QZMediaPlatformOpen()
{
    if (QZDLL_GetEngineUsers() != 0)
        return QZR_FAIL;
    g_bMediaPlatformOpen = true;
    return QZR_OK;
}

QZRESULT QZCreateMediaPlatform(IQZMediaPlatform** ppPlatform)
{
    if (!ppPlatform)
        return QZR_POINTER;
    *ppPlatform = nullptr;
    if (!g_bMediaPlatformOpen)
        return QZR_UNEXPECTED;
    CQZMediaPlatform* platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
    if (!platform)
        return QZR_OUTOFMEMORY;
    platform->AddRef();
    {
        std::lock_guard lock(MadeRootPlatformsMutex());
        MadeRootPlatforms().push_back(platform);
    }
    platform->AddRef();
    *ppPlatform = platform;
    return QZR_OK;
}

CQZMediaPlatform* CQZMediaPlatform::CreateInstance(CQZMediaPlatform* pParent, CQZMediaPlatform* pContextPlatform)
{
    auto* platform = new (std::nothrow) CQZMediaPlatform;
    if (!platform)
        return nullptr;
    platform->m_pParent = pParent;
    if (pParent)
        pParent->AddRef();
    platform->m_pContextPlatform = pContextPlatform ? pContextPlatform : platform;
    return platform;
}

CQZMediaPlatform::~CQZMediaPlatform() { Close(); }

QZRESULT CQZMediaPlatform::GetVersion(uint32_t& ulVersion)
{
    ulVersion = QZ_MEDIA_PLATFORM_VERSION;
    return QZR_OK;
}

QZRESULT CQZMediaPlatform::AddPluginPath(const char* pszName, const char* pszPath)
{
    if (m_pParent)
        return m_pParent->AddPluginPath(pszName, pszPath);
    if (!pszName || !*pszName || !pszPath || !*pszPath)
        return QZR_INVALID_PARAMETER;
    std::lock_guard lock(m_lock);
    for (const PluginPath& entry : m_pluginPaths) {
        const char* pszHeld = reinterpret_cast<const char*>(entry.pPath->GetBuffer());
        if (strcasecmp(entry.name.c_str(), pszName) == 0 || (pszHeld && strcasecmp(pszHeld, pszPath) == 0))
            return QZR_OK;
    }
    IQZBuffer* pPath = nullptr;
    const QZRESULT res = CreateStringBufferCCF(pPath, pszPath, AsContext());
    if (QZ_FAILED(res))
        return res;
    m_pluginPaths.push_back({pszName, pPath});
    return QZR_OK;
}

QZRESULT CQZMediaPlatform::Init(IUnknown* pContext)
{
    std::lock_guard lock(m_lock);
    if (m_bInitialized)
        return QZR_FAIL;
    if (pContext) {
        m_pInitContext = pContext;
        m_pInitContext->AddRef();
    }
    TakeExtendableServices();
    const QZRESULT res = MakeBasicServices();
    if (QZ_FAILED(res))
        return res;
    m_bInitialized = true;
    return QZR_OK;
}

void CQZMediaPlatform::TakeExtendableServices()
{
    if (!m_pInitContext)
        return;
    TakeService(m_pInitContext, IID_IQZPreferences, m_pPreferences);
    TakeService(m_pInitContext, IID_IQZScheduler, m_pScheduler);
    if (m_pScheduler) {
        IQZScheduler2* pControl = nullptr;
        IQZMutex* pMutex = nullptr;
        if (QZ_SUCCEEDED(m_pScheduler->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&pControl))) &&
            pControl && QZ_SUCCEEDED(pControl->GetMutex(pMutex)) && pMutex) {
            QZReleaseAndNull(m_pMutex);
            m_pMutex = pMutex;
        }
        QZReleaseAndNull(pControl);
    }
    TakeService(m_pInitContext, IID_IQZOptimizedScheduler, m_pOptimizedScheduler);
    TakeService(m_pInitContext, IID_IQZCommonClassFactory, m_pExternalFactory);
    TakeService(m_pInitContext, IID_IQZRegistry, m_pRegistry);
    TakeService(m_pInitContext, IID_IQZHyperNavigate, m_pContextHyperNavigate);
}

QZRESULT CQZMediaPlatform::MakeBasicServices()
{
    IQZScheduler2* pContextScheduler = nullptr;
    if (m_pContextPlatform != this && m_pContextPlatform->m_pScheduler)
        m_pContextPlatform->m_pScheduler->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&pContextScheduler));
    const bool bParentServes = pContextScheduler && pContextScheduler->GetThreadID() == QZGetCurrentThreadID();
    QZReleaseAndNull(pContextScheduler);
    if (!bParentServes) {
        QZRESULT res = QZR_OK;
        if (!m_pMutex)
            res = CreateInstance(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex));
        if (QZ_FAILED(res))
            return res;
        if (!m_pScheduler) {
            res = CreateInstance(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
            if (QZ_FAILED(res))
                return res;
            res = m_pScheduler->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&m_pOwnScheduler2));
            if (QZ_FAILED(res))
                return res;
            m_pOwnScheduler2->SetMutex(m_pMutex);
            m_pOwnScheduler2->SetInterrupt(true);
            m_pOwnScheduler2->StartScheduler();
        }
    }
    if (!m_pParent && !m_pRegistry) {
        m_pOwnRegistry = new (std::nothrow) QZClientRegistry;
        if (!m_pOwnRegistry)
            return QZR_OUTOFMEMORY;
        m_pOwnRegistry->AddRef();
        m_pOwnRegistry->Init(AsContext());
        m_pRegistry = m_pOwnRegistry;
        m_pRegistry->AddRef();
    }
    return QZR_OK;
}

QZRESULT CQZMediaPlatform::Close()
{
    std::lock_guard lock(m_lock);
    QZReleaseAndNull(m_pDownloadManager);
    QZReleaseAndNull(m_pContextHyperNavigate);
    if (m_pOwnHyperNavigate) {
        m_pOwnHyperNavigate->Stop();
        QZReleaseAndNull(m_pOwnHyperNavigate);
    }
    if (m_pNetServices) {
        m_pNetServices->Close();
        m_pNetServices->Release();
        m_pNetServices = nullptr;
    }
    QZReleaseAndNull(m_pRegistry);
    if (m_pOwnRegistry) {
        m_pOwnRegistry->Close();
        QZReleaseAndNull(m_pOwnRegistry);
    }
    if (m_pOwnScheduler2) {
        m_pOwnScheduler2->StopScheduler();
        QZReleaseAndNull(m_pOwnScheduler2);
    }
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pOptimizedScheduler);
    QZReleaseAndNull(m_pSiteEventHandler);
    for (PluginPath& entry : m_pluginPaths)
        QZReleaseAndNull(entry.pPath);
    m_pluginPaths.clear();
    QZReleaseAndNull(m_pMutex);
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pParent);
    if (m_pKicker) {
        m_pKicker->Close();
        m_pKicker->Release();
        m_pKicker = nullptr;
    }
    QZReleaseAndNull(m_pExternalFactory);
    QZReleaseAndNull(m_pInitContext);
    m_bInitialized = false;
    return QZR_OK;
}

QZRESULT CQZMediaPlatform::Reset(IUnknown*, bool)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_pPreferences && m_pInitContext)
            TakeService(m_pInitContext, IID_IQZPreferences, m_pPreferences);
        if (!m_pPreferences)
            MakeDefaultPreferences();
    }
    if (m_pPreferences) {
        IQZPreferences2* pNames = nullptr;
        IQZPreferences3* pDeleter = nullptr;
        m_pPreferences->QueryInterface(IID_IQZPreferences2, reinterpret_cast<void**>(&pNames));
        m_pPreferences->QueryInterface(IID_IQZPreferences3, reinterpret_cast<void**>(&pDeleter));
        if (pNames && pDeleter) {
            // Names first, then deletions, so that the enumeration does not shift under them.
            std::vector<std::string> names;
            IQZBuffer* pKey = nullptr;
            for (uint32_t i = 0; QZ_SUCCEEDED(pNames->GetPrefKey(i, pKey)) && pKey; ++i) {
                names.emplace_back(reinterpret_cast<const char*>(pKey->GetBuffer()),
                                   strnlen(reinterpret_cast<const char*>(pKey->GetBuffer()), pKey->GetSize()));
                QZReleaseAndNull(pKey);
            }
            for (const std::string& name : names)
                pDeleter->DeletePref(name.c_str());
        }
        QZReleaseAndNull(pNames);
        QZReleaseAndNull(pDeleter);
    }
    return Close();
}

void CQZMediaPlatform::MakeDefaultPreferences()
{
    if (QZ_FAILED(CreateInstance(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences))) || !m_pPreferences)
        return;
    IQZPreferences3* pOpen = nullptr;
    if (QZ_SUCCEEDED(m_pPreferences->QueryInterface(IID_IQZPreferences3, reinterpret_cast<void**>(&pOpen))) && pOpen) {
        pOpen->Open("Tessolan", "KaldorSDK", 1, 0);
        pOpen->Release();
    }
}

QZRESULT CQZMediaPlatform::Purge()
{
    if (m_pParent)
        return m_pParent->Purge();
    return QZR_NOTIMPL;
}

QZRESULT CQZMediaPlatform::CreateChildContext(IQZMediaPlatform*& pChild)
{
    pChild = nullptr;
    CQZMediaPlatform* child = CreateInstance(this, m_pContextPlatform);
    if (!child)
        return QZR_OUTOFMEMORY;
    child->AddRef();
    pChild = child;
    return QZR_OK;
}
