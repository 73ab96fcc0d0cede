#include "framework/runtime/hyper_navigate.h"

#include <strings.h>

#include <new>
#include <optional>
#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/url_escape_util.h"

namespace {

constexpr uint32_t kRepeatWindowMs = 2000;
constexpr uint32_t kMsgStopNavigation = 1000;
constexpr uint32_t kMsgNavigationRequest = 1001;
constexpr uint16_t kRequestInitialise = 0;
constexpr uint16_t kRequestNavigate = 1;

}  // namespace

QZHyperNavigate::~QZHyperNavigate()
{
    if (m_pPreferences)
        m_pPreferences->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT QZHyperNavigate::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate),
                                  QZ_QI_ENTRY(IQZHyperNavigate2)};
    return QIFind(entries, iid, out);
}

QZRESULT QZHyperNavigate::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_UNEXPECTED;
    pContext->AddRef();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = pContext;
    IQZPreferences* pPreferences = nullptr;
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPreferences))) ||
        !pPreferences)
        return QZR_UNEXPECTED;
    if (m_pPreferences)
        m_pPreferences->Release();
    m_pPreferences = pPreferences;
    m_bInitDone = true;
    return QZR_OK;
}

QZRESULT QZHyperNavigate::GoToURL(const char* pURL, const char* pTarget)
{
    QZRESULT result = Navigate(pURL, pTarget);
    if (m_observer)
        m_observer(*this, pURL, pTarget, result);
    return result;
}

QZRESULT QZHyperNavigate::Navigate(const char* pURL, const char* pTarget)
{
    if (!m_bInitDone)
        return QZR_NOT_INITIALIZED;
    if (!pURL || (pTarget && strcasecmp(pTarget, "_player") == 0) || strncasecmp(pURL, "command:", 8) == 0)
        return QZR_NOTIMPL;
    uint32_t ulNow = GetTickCount();
    if (m_bHasLast && m_lastURL == pURL && ulNow - m_ulLastTick < kRepeatWindowMs)
        return QZR_OK;
    CQZString url(pURL);
    if (strncasecmp(pURL, "http:", 5) == 0)
        QZEscapeUtil::EnsureEscapedURL(url);
    m_ulLastTick = ulNow;
    m_lastURL = static_cast<const char*>(url);
    m_bHasLast = true;
    return QZR_OK;
}

QZRESULT QZHyperNavigate::Execute(const char* pURL, const char* pTargetInstance, const char*, const char*, IQZValues*)
{
    return GoToURL(pURL, pTargetInstance);
}

// A request queued to the navigation thread as the first parameter of message 1001. An
// initialise request carries its own reference on the context, so that the thread never
// reads the member that the caller's thread replaces.
struct QZThreadHyperNavigate::Request {
    uint16_t usKind = kRequestNavigate;
    std::string url;
    std::optional<std::string> target;
    IUnknown* pContext = nullptr;

    ~Request()
    {
        if (pContext)
            pContext->Release();
    }
};

QZThreadHyperNavigate::QZThreadHyperNavigate(QZHyperNavigateMode mode, QZNavigationObserver observer)
    : m_mode(mode), m_observer(std::move(observer))
{
}

QZThreadHyperNavigate::~QZThreadHyperNavigate() { Stop(); }

QZRESULT QZThreadHyperNavigate::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate),
                                  QZ_QI_ENTRY(IQZHyperNavigate2)};
    return QIFind(entries, iid, out);
}

QZRESULT QZThreadHyperNavigate::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_UNEXPECTED;
    pContext->AddRef();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = pContext;
    if (m_mode == QZHyperNavigateMode::Threaded) {
        QZRESULT result = StartThread();
        if (QZ_FAILED(result))
            return result;
        auto* pRequest = new (std::nothrow) Request;
        if (!pRequest)
            return QZR_OUTOFMEMORY;
        pRequest->usKind = kRequestInitialise;
        pRequest->pContext = m_pContext;
        m_pContext->AddRef();
        result = PostRequest(pRequest);
        if (QZ_FAILED(result))
            return result;
        m_bInitDone = true;
        return QZR_OK;
    }
    if (!m_pHyperNavigate) {
        m_pHyperNavigate = new (std::nothrow) QZHyperNavigate;
        if (!m_pHyperNavigate)
            return QZR_OUTOFMEMORY;
        m_pHyperNavigate->AddRef();
        m_pHyperNavigate->SetObserver(m_observer);
    }
    m_bInitDone = true;
    return m_pHyperNavigate->Init(m_pContext);
}

QZRESULT QZThreadHyperNavigate::GoToURL(const char* pURL, const char* pTarget)
{
    if (!pURL)
        return QZR_UNEXPECTED;
    if (m_mode == QZHyperNavigateMode::Threaded) {
        if (!m_bInitDone)
            return QZR_NOT_INITIALIZED;
        auto* pRequest = new (std::nothrow) Request;
        if (!pRequest)
            return QZR_OUTOFMEMORY;
        pRequest->url = pURL;
        if (pTarget)
            pRequest->target = pTarget;
        return PostRequest(pRequest);
    }
    if (!m_pHyperNavigate)
        return QZR_NOT_INITIALIZED;
    return m_pHyperNavigate->GoToURL(pURL, pTarget);
}

QZRESULT QZThreadHyperNavigate::Execute(const char* pURL, const char* pTargetInstance, const char*, const char*,
                                        IQZValues*)
{
    return GoToURL(pURL, pTargetInstance);
}

QZRESULT QZThreadHyperNavigate::StartThread()
{
    if (m_pThread)
        return QZR_OK;
    QZRESULT result = CreateInstanceCCF(IID_IQZThread, reinterpret_cast<void**>(&m_pThread), m_pContext);
    if (QZ_FAILED(result)) {
        m_pThread = nullptr;
        return result;
    }
    result = CreateEventCCF(m_pStopEvent, m_pContext, nullptr, true);
    if (QZ_SUCCEEDED(result))
        result = m_pThread->CreateThread(&NavigationRoutine, this, 0);
    if (QZ_FAILED(result)) {
        QZReleaseAndNull(m_pThread);
        QZReleaseAndNull(m_pStopEvent);
        return result;
    }
    m_pThread->SetThreadName("HyperNavigate Thread");
    return QZR_OK;
}

QZRESULT QZThreadHyperNavigate::PostRequest(Request* pRequest)
{
    QZThreadMessage message;
    message.m_ulMessage = kMsgNavigationRequest;
    message.m_pParam1 = pRequest;
    QZRESULT result = m_pThread->PostMessage(&message, nullptr);
    if (QZ_FAILED(result))
        delete pRequest;
    return result;
}

void* QZThreadHyperNavigate::NavigationRoutine(void* pArg)
{
    auto* pSelf = static_cast<QZThreadHyperNavigate*>(pArg);
    QZHyperNavigate* pInner = new (std::nothrow) QZHyperNavigate;
    if (pInner) {
        pInner->AddRef();
        pInner->SetObserver(pSelf->m_observer);
    }
    QZThreadMessage message;
    while (QZ_SUCCEEDED(pSelf->m_pThread->GetMessage(&message, 0, 0)) &&
           message.m_ulMessage != kMsgStopNavigation) {
        if (message.m_ulMessage != kMsgNavigationRequest) {
            pSelf->m_pThread->DispatchMessage(&message);
            continue;
        }
        auto* pRequest = static_cast<Request*>(message.m_pParam1);
        if (pInner) {
            if (pRequest->usKind == kRequestNavigate)
                pInner->GoToURL(pRequest->url.c_str(), pRequest->target ? pRequest->target->c_str() : nullptr);
            else
                pInner->Init(pRequest->pContext);
        }
        delete pRequest;
    }
    if (pInner)
        pInner->Release();
    pSelf->m_pStopEvent->SignalEvent();
    return nullptr;
}

void QZThreadHyperNavigate::Stop()
{
    if (m_pThread) {
        QZThreadMessage message;
        message.m_ulMessage = kMsgStopNavigation;
        if (QZ_SUCCEEDED(m_pThread->PostMessage(&message, nullptr)))
            m_pStopEvent->Wait(QZ_INFINITE);
        m_pThread->Exit(0);
        QZReleaseAndNull(m_pThread);
        QZReleaseAndNull(m_pStopEvent);
    }
    if (m_pContext) {
        m_pContext->Release();
        m_pContext = nullptr;
    }
    if (m_pHyperNavigate) {
        m_pHyperNavigate->Release();
        m_pHyperNavigate = nullptr;
    }
    m_bInitDone = false;
}
