// Test stand-in for the media platform that network code runs on in its tests: the framework's
// class factory (and the credentials dialogue), a mutex, the client registry, the framework
// scheduler on the wall clock for the thread that Inits it, a kicker that runs that scheduler,
// and the socket-style network services over the network layer; what it does not hold itself
// it asks of the Init context (the preferences, say). Header-only.
#pragma once

#include <cstdint>

#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/unknown.h"
#include "framework/sources/client_net_services_shim.h"
#include "framework/sources/url_credentials_dialogue.h"

namespace sources_test {

// The class factory: the framework's built-in objects, and the dialogue that asks for a
// request's credentials.
class NetworkTestClassFactory final : public QZCommonClassFactory {
public:
    using QZCommonClassFactory::QZCommonClassFactory;

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        if (!IsEqualGUID(clsid, IID_IQZClientAuthConversation))
            return QZCommonClassFactory::CreateInstance(clsid, ppObject);
        if (!ppObject)
            return QZR_POINTER;
        IUnknown* pDialogue = MakeURLCredentialsDialogue();
        if (!pDialogue)
            return QZR_OUTOFMEMORY;
        pDialogue->AddRef();
        const QZRESULT res = pDialogue->QueryInterface(clsid, ppObject);
        pDialogue->Release();
        return res;
    }
};

// Runs the one scheduler on the thread that made it: a pass is its OnTimeSync, and the sleep a
// pass suggests is the time until its next callback (0xFFFFFFFF when none is entered).
class NetworkTestKicker final : public IQZMediaPlatformKicker, public IQZMediaPlatformKicker2 {
public:
    explicit NetworkTestKicker(QZScheduler* pScheduler) : m_pScheduler(pScheduler) { m_pScheduler->AddRef(); }
    virtual ~NetworkTestKicker() { m_pScheduler->Release(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaPlatformKicker), QZ_QI_ENTRY(IQZMediaPlatformKicker),
                                      QZ_QI_ENTRY(IQZMediaPlatformKicker2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Kick(uint32_t ulThreadId, uint32_t* pulSleepMs) override
    {
        uint32_t ulSleepMs = 0;
        const QZRESULT res = Kick2(ulThreadId, ulSleepMs);
        if (pulSleepMs)
            *pulSleepMs = ulSleepMs;
        return res;
    }
    QZRESULT StartOnDemandKick(uint32_t ulThreadId) override { return Known(ulThreadId) ? QZR_OK : QZR_FAIL; }
    QZRESULT Kick2(uint32_t ulThreadId, uint32_t& ulSleepMs) override
    {
        if (!Known(ulThreadId))
            return QZR_FAIL;
        m_pScheduler->OnTimeSync(false);
        ulSleepMs = m_pScheduler->IsEmpty() ? 0xFFFFFFFF : m_pScheduler->GetCBDueTimeInMs();
        return QZR_OK;
    }
    QZRESULT Wait2(uint32_t ulThreadId, uint32_t ulTimeoutMs) override
    {
        return Known(ulThreadId) ? m_pScheduler->WaitForNextEvent(ulTimeoutMs) : QZR_FAIL;
    }

private:
    bool Known(uint32_t ulThreadId) const { return ulThreadId != 0 && ulThreadId == m_pScheduler->GetThreadID(); }

    QZScheduler* m_pScheduler;
};

class NetworkTestPlatform final : public IQZMediaPlatform {
public:
    NetworkTestPlatform() = default;
    virtual ~NetworkTestPlatform() { Close(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return QZR_POINTER;
        *out = nullptr;
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZMediaPlatform),
            QZ_QI_ENTRY(IQZMediaPlatform),
            {&IID_IQZCommonClassFactory, static_cast<IQZCommonClassFactory*>(m_pFactory)},
            {&IID_IQZMutex, m_pMutex},
            {&IID_IQZScheduler, static_cast<IQZScheduler*>(m_pScheduler)},
            {&IID_IQZScheduler2, static_cast<IQZScheduler2*>(m_pScheduler)},
            {&IID_IQZMediaPlatformKicker, static_cast<IQZMediaPlatformKicker*>(m_pKicker)},
            {&IID_IQZMediaPlatformKicker2, static_cast<IQZMediaPlatformKicker2*>(m_pKicker)},
            {&IID_IQZRegistry, m_pRegistry},
        };
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        if (IsEqualGUID(iid, IID_IQZNetServices) || IsEqualGUID(iid, IID_IQZNetworkServices))
            return AnswerNetServices(iid, out);
        if (m_pInitContext && QZ_SUCCEEDED(m_pInitContext->QueryInterface(iid, out)) && *out)
            return QZR_OK;
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetVersion(uint32_t& ulVersion) override
    {
        ulVersion = QZ_MEDIA_PLATFORM_VERSION;
        return QZR_OK;
    }
    QZRESULT AddPluginPath(const char*, const char*) override { return QZR_NOTIMPL; }
    // The calling thread becomes the scheduler's.
    QZRESULT Init(IUnknown* pContext) override
    {
        if (m_pScheduler)
            return QZR_FAIL;
        if (pContext) {
            m_pInitContext = pContext;
            m_pInitContext->AddRef();
        }
        m_pFactory = new NetworkTestClassFactory(this);
        m_pFactory->AddRef();
        m_pMutex = new CQZMutex;
        m_pMutex->AddRef();
        m_pScheduler = new QZScheduler(this);
        m_pScheduler->AddRef();
        m_pScheduler->SetMutex(m_pMutex);
        m_pScheduler->SetInterrupt(true);
        m_pScheduler->StartScheduler();
        m_pKicker = new NetworkTestKicker(m_pScheduler);
        m_pKicker->AddRef();
        m_pRegistry = new QZClientRegistry;
        m_pRegistry->AddRef();
        m_pRegistry->Init(this);
        return QZR_OK;
    }
    // Ends the network services and breaks the references that the services hold on the
    // platform.
    QZRESULT Close() override
    {
        if (m_pNetServices) {
            m_pNetServices->Close();
            m_pNetServices->Release();
            m_pNetServices = nullptr;
        }
        if (m_pRegistry)
            m_pRegistry->Close();
        QZReleaseAndNull(m_pRegistry);
        if (m_pScheduler)
            m_pScheduler->StopScheduler();
        QZReleaseAndNull(m_pKicker);
        QZReleaseAndNull(m_pScheduler);
        QZReleaseAndNull(m_pMutex);
        if (m_pFactory)
            m_pFactory->Close();
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pInitContext);
        return QZR_OK;
    }
    QZRESULT Reset(IUnknown*, bool) override { return Close(); }
    QZRESULT Purge() override { return QZR_NOTIMPL; }
    QZRESULT CreateChildContext(IQZMediaPlatform*& pChild) override
    {
        pChild = nullptr;
        return QZR_NOTIMPL;
    }

private:
    // The network services are made when first asked for, as they start the network thread.
    QZRESULT AnswerNetServices(const GUID& iid, void** out)
    {
        if (!m_pNetServices && m_pScheduler) {
            if (QZ_FAILED(CQZClientNetServicesShim::CreateObject(&m_pNetServices)))
                return QZR_OUTOFMEMORY;
            m_pNetServices->AddRef();
            m_pNetServices->RegisterContext(static_cast<IQZMediaPlatform*>(this));
        }
        if (!m_pNetServices)
            return QZR_NOINTERFACE;
        return static_cast<CUnknownIMP*>(m_pNetServices)->QueryInterface(iid, out);
    }

    IUnknown* m_pInitContext = nullptr;
    NetworkTestClassFactory* m_pFactory = nullptr;
    CQZMutex* m_pMutex = nullptr;
    QZScheduler* m_pScheduler = nullptr;
    NetworkTestKicker* m_pKicker = nullptr;
    QZClientRegistry* m_pRegistry = nullptr;
    CQZClientNetServicesShim* m_pNetServices = nullptr;
};

}  // namespace sources_test
