#include "framework/net/network_services.h"

#include <cstdlib>
#include <new>

#include "framework/net/listen_socket.h"
#include "framework/net/openssl_engine.h"
#include "framework/net/resolver.h"
#include "framework/net/tcp_socket.h"
#include "framework/net/udp_socket.h"
#include "framework/net/threaded_conn.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_string.h"

std::atomic<uint16_t> QZNetworkServices::z_muNumDriverInstance{0};

namespace {

std::atomic<QZNetworkServicesMaker> g_pfNetworkServicesMaker{nullptr};
std::atomic<QZNetworkIdlePass> g_pfNetworkIdlePass{nullptr};

struct NetPreferenceState {
    std::atomic<bool> networkThreading{true};
    bool threadedDNSRead = false;
    bool threadedDNS = true;
    bool asyncDNSRead = false;
    bool noAsyncDNS = false;
};

NetPreferenceState& ThePreferenceState()
{
    static NetPreferenceState state;
    return state;
}

template <class Object, class Interface>
QZRESULT HandOutNetObject(Object* pObject, const GUID& iid, Interface*& pOut)
{
    pOut = nullptr;
    if (!pObject)
        return QZR_OUTOFMEMORY;
    pObject->AddRef();
    const QZRESULT res = pObject->QueryInterface(iid, reinterpret_cast<void**>(&pOut));
    pObject->Release();
    return res;
}

}  // namespace

QZNetworkServices::QZNetworkServices(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
    // Secure sockets get their TLS engine through the context's class factory.
    QZOpenSSLEngine::AddToClassFactory();
}

QZNetworkServices::~QZNetworkServices() { QZNetworkServices::Close(); }

QZRESULT QZNetworkServices::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZNetworkServices), QZ_QI_ENTRY(IQZNetworkServices),
                                  QZ_QI_ENTRY(IQZNetworkInterfaceEnumerator)};
    return QIFind(entries, iid, out);
}

QZRESULT QZNetworkServices::CreateTCPSocket(IQZTCPSocket*& pSocket)
{
    return HandOutNetObject(new (std::nothrow) QZTCPSocket(m_pContext, this), IID_IQZTCPSocket, pSocket);
}

QZRESULT QZNetworkServices::CreateUDPSocket(IQZUDPSocket*& pSocket)
{
    return HandOutNetObject(new (std::nothrow) QZUDPSocket(m_pContext, this), IID_IQZUDPSocket, pSocket);
}

QZRESULT QZNetworkServices::CreateListenSocket(IQZListenSocket*& pSocket)
{
    return HandOutNetObject(new (std::nothrow) QZListenSocket(m_pContext, this), IID_IQZListenSocket, pSocket);
}

QZRESULT QZNetworkServices::CreateResolver(IQZResolver*& pResolver)
{
    return HandOutNetObject(new (std::nothrow) QZResolver(m_pContext, this), IID_IQZResolver, pResolver);
}

QZRESULT QZNetworkServices::EnumerateInterfaces(uint32_t* pulAddresses, uint32_t& ulCount)
{
    return conn::EnumerateInterfaces(pulAddresses, ulCount);
}

void QZNetworkServices::CountDriverInstance()
{
    if (m_bCounted)
        return;
    m_bCounted = true;
    ++z_muNumDriverInstance;
}

void QZNetworkServices::Close()
{
    QZReleaseAndNull(m_pContext);
    if (m_bCounted) {
        m_bCounted = false;
        --z_muNumDriverInstance;
    } else if (z_muNumDriverInstance != 0 || !ThreadEngine::Exists()) {
        return;
    }
    // The last services of the process end the engine, also one that was made for them
    // while none of them had started a connection.
    if (z_muNumDriverInstance == 0) {
        ThreadEngine::DestroyThreadEngine();
        conn::close_drivers(nullptr);
    }
}

QZRESULT QZNetworkServices::Create(IUnknown* pContext, QZNetworkServices*& pServices)
{
    pServices = nullptr;
    if (const QZNetworkServicesMaker pfMaker = g_pfNetworkServicesMaker.load())
        return pfMaker(pContext, pServices);
    pServices = new (std::nothrow) QZNetworkServices(pContext);
    if (!pServices)
        return QZR_OUTOFMEMORY;
    pServices->AddRef();
    return QZR_OK;
}

bool ReadNetworkThreadingPref(IUnknown* pContext)
{
    NetPreferenceState& state = ThePreferenceState();
    if (pContext) {
        bool bValue = state.networkThreading;
        if (QZ_SUCCEEDED(ReadPrefBOOL(pContext, "NetworkThreading", bValue)))
            state.networkThreading = bValue;
    }
    return state.networkThreading;
}

bool ReadAsyncDNSPref(IUnknown* pContext)
{
    NetPreferenceState& state = ThePreferenceState();
    if (!state.asyncDNSRead && pContext) {
        state.asyncDNSRead = true;
        IQZPreferences* pPrefs = nullptr;
        if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPrefs)))) {
            CQZString text;
            if (QZ_SUCCEEDED(ReadPrefCSTRING(pPrefs, "NoAsyncDNS", text))) {
                const char* p = static_cast<const char*>(text);
                char* end = nullptr;
                const long value = std::strtol(p, &end, 10);
                state.noAsyncDNS = end != p && *end == '\0' && value == 1;
            }
            pPrefs->Release();
        }
    }
    return state.noAsyncDNS;
}

conn* QZNetSetUpConnection(QZNetworkServices* pServices, IUnknown* pContext, uint16_t kind)
{
    if (pServices)
        pServices->CountDriverInstance();
    conn::init_drivers(nullptr);
    conn::m_bNetworkThreading = ReadNetworkThreadingPref(pContext);
    NetPreferenceState& state = ThePreferenceState();
    if (!state.threadedDNSRead && pContext) {
        state.threadedDNSRead = true;
        bool bValue = true;
        if (QZ_SUCCEEDED(ReadPrefBOOL(pContext, "ThreadedDNS", bValue)))
            state.threadedDNS = bValue;
    }
    conn::m_bThreadedDNS = state.threadedDNS;
    conn* pConn = conn::new_socket(pContext, kind);
    if (pConn)
        pConn->noAsyncLookup = ReadAsyncDNSPref(pContext) ? 1 : 0;
    return pConn;
}

void QZNetResetPreferenceState()
{
    NetPreferenceState& state = ThePreferenceState();
    state.networkThreading = true;
    state.threadedDNSRead = false;
    state.threadedDNS = true;
    state.asyncDNSRead = false;
    state.noAsyncDNS = false;
}

namespace QZNetworkServicesHooks {

void SetServicesMaker(QZNetworkServicesMaker pfMaker) { g_pfNetworkServicesMaker.store(pfMaker); }
void SetIdlePass(QZNetworkIdlePass pfPass) { g_pfNetworkIdlePass.store(pfPass); }

bool RunIdlePassReplacement()
{
    const QZNetworkIdlePass pfPass = g_pfNetworkIdlePass.load();
    if (!pfPass)
        return false;
    pfPass();
    return true;
}

}  // namespace QZNetworkServicesHooks
