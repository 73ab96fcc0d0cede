#include "framework/runtime/hyper_navigate.h"

#include <strings.h>

#include <new>

#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/url_escape_util.h"

namespace {

constexpr uint32_t kRepeatWindowMs = 2000;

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
    if (!m_pHyperNavigate) {
        m_pHyperNavigate = new (std::nothrow) QZHyperNavigate;
        if (!m_pHyperNavigate)
            return QZR_OUTOFMEMORY;
        m_pHyperNavigate->AddRef();
    }
    m_bInitDone = true;
    return m_pHyperNavigate->Init(m_pContext);
}

QZRESULT QZThreadHyperNavigate::GoToURL(const char* pURL, const char* pTarget)
{
    if (!pURL)
        return QZR_UNEXPECTED;
    if (!m_pHyperNavigate)
        return QZR_NOT_INITIALIZED;
    return m_pHyperNavigate->GoToURL(pURL, pTarget);
}

QZRESULT QZThreadHyperNavigate::Execute(const char* pURL, const char* pTargetInstance, const char*, const char*,
                                        IQZValues*)
{
    return GoToURL(pURL, pTargetInstance);
}

void QZThreadHyperNavigate::Stop()
{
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
