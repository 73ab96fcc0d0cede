// Test stand-ins for what the application offers a player through its client context: a
// viewport supplier and viewport sinks, an authentication manager (first or second kind,
// optionally interrupt safe) that keeps the questions it is asked, credential requesters,
// a view-source handler, and a progressive-download observer and status manager. Each
// writes what it is told to a log ("supplier.Open main", "a.Done 0x00000000 user pw" ...).
// Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/engine/viewport_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

inline std::string Hex(uint32_t ulValue)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", ulValue);
    return text;
}

// A viewport supplier or sink (I) writing its calls, after its name, to a shared log; the
// two differ only in what OnViewPortOpen gets.
template <class I>
class ViewPortListener : public I {
public:
    ViewPortListener(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~ViewPortListener() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&ListenerIID(), static_cast<I*>(this)}, QZ_QI_UNKNOWN_ENTRY(I)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnViewPortClose(const char* pszName) override { return Note("Close " + Text(pszName)); }
    QZRESULT OnViewPortShow(const char* pszName) override { return Note("Show " + Text(pszName)); }
    QZRESULT OnViewPortHide(const char* pszName) override { return Note("Hide " + Text(pszName)); }
    QZRESULT OnViewPortFocus(const char* pszName) override { return Note("Focus " + Text(pszName)); }
    QZRESULT OnViewPortZOrder(const char* pszName, int32_t lZOrder) override
    {
        return Note("ZOrder " + Text(pszName) + " " + std::to_string(lZOrder));
    }

protected:
    QZRESULT Note(const std::string& entry)
    {
        m_pLog->push_back(m_name + "." + entry);
        return QZR_OK;
    }
    static std::string Text(const char* psz) { return psz ? psz : "(null)"; }

private:
    static const GUID& ListenerIID()
    {
        if constexpr (std::is_same_v<I, IQZViewPortSupplier>)
            return IID_IQZViewPortSupplier;
        else
            return IID_IQZViewPortSink;
    }

    std::vector<std::string>* m_pLog;
    std::string m_name;
};

class FakeViewPortSupplier final : public ViewPortListener<IQZViewPortSupplier> {
public:
    using ViewPortListener::ViewPortListener;
    QZRESULT OnViewPortOpen(IQZValues*, IUnknown* pSiteUser) override
    {
        lastSiteUser = pSiteUser;
        return Note("Open");
    }

    IUnknown* lastSiteUser = nullptr;
};

class FakeViewPortSink final : public ViewPortListener<IQZViewPortSink> {
public:
    using ViewPortListener::ViewPortListener;
    QZRESULT OnViewPortOpen(const char* pszName) override { return Note("Open " + Text(pszName)); }
};

// A component asking for credentials: "<name>.Done <code> <user> <password>".
class FakeCredentialRequester final : public IQZAuthenticationManagerResponse {
public:
    FakeCredentialRequester(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~FakeCredentialRequester() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZAuthenticationManagerResponse),
                                      QZ_QI_UNKNOWN_ENTRY(IQZAuthenticationManagerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AuthenticationRequestDone(QZRESULT result, const char* pszUser, const char* pszPassword) override
    {
        m_pLog->push_back(m_name + ".Done " + Hex(static_cast<uint32_t>(result)) + " " + (pszUser ? pszUser : "-") +
                          " " + (pszPassword ? pszPassword : "-"));
        return QZR_OK;
    }

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
};

// The application's authentication manager: every question is kept with the response to
// answer ("app.Ask2 <server> <realm>" or "app.Ask"); Answer replies to the last one.
class FakeAuthenticationManager final : public IQZAuthenticationManager2,
                                        public IQZAuthenticationManager,
                                        public IQZInterruptSafe {
public:
    FakeAuthenticationManager(std::vector<std::string>* pLog, bool bSecondKind, bool bInterruptSafe = false)
        : m_pLog(pLog), m_bSecondKind(bSecondKind), m_bInterruptSafe(bInterruptSafe)
    {
    }
    virtual ~FakeAuthenticationManager() { QZReleaseAndNull(m_pPending); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IQZAuthenticationManager2, m_bSecondKind ? static_cast<IQZAuthenticationManager2*>(this) : nullptr},
            QZ_QI_ENTRY(IQZAuthenticationManager),
            {&IID_IQZInterruptSafe, m_bInterruptSafe ? static_cast<IQZInterruptSafe*>(this) : nullptr},
            QZ_QI_UNKNOWN_ENTRY(IQZAuthenticationManager),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT HandleAuthenticationRequest2(IQZAuthenticationManagerResponse* pResponse, IQZValues* pValues) override
    {
        Keep(pResponse);
        m_pLog->push_back("app.Ask2 " + Property(pValues, "_server") + " " + Property(pValues, "realm"));
        return QZR_OK;
    }
    QZRESULT HandleAuthenticationRequest(IQZAuthenticationManagerResponse* pResponse) override
    {
        Keep(pResponse);
        m_pLog->push_back("app.Ask");
        return QZR_OK;
    }
    bool IsInterruptSafe() override { return m_bInterruptSafe; }

    // Lets go of the question asked last without answering it.
    void Forget() { QZReleaseAndNull(m_pPending); }
    // The application's reply to the question asked last.
    QZRESULT Answer(QZRESULT result, const char* pszUser, const char* pszPassword)
    {
        IQZAuthenticationManagerResponse* pResponse = m_pPending;
        m_pPending = nullptr;
        const QZRESULT answered = pResponse ? pResponse->AuthenticationRequestDone(result, pszUser, pszPassword) : QZR_FAIL;
        QZReleaseAndNull(pResponse);
        return answered;
    }

private:
    void Keep(IQZAuthenticationManagerResponse* pResponse)
    {
        pResponse->AddRef();
        QZReleaseAndNull(m_pPending);
        m_pPending = pResponse;
    }
    static std::string Property(IQZValues* pValues, const char* pszName)
    {
        IQZBuffer* pText = nullptr;
        if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pText)) || !pText)
            return "-";
        std::string text(reinterpret_cast<const char*>(pText->GetBuffer()));
        pText->Release();
        return text;
    }

    std::vector<std::string>* m_pLog;
    bool m_bSecondKind;
    bool m_bInterruptSafe;
    IQZAuthenticationManagerResponse* m_pPending = nullptr;
};

// The application's download observer: "Progress <downloaded> <bytes> <surplus>", "Total
// <ms>", "Complete", "Seek <0|1>", "Pause", "Resume".
class FakeDownloadObserver final : public IQZPDStatusObserver {
public:
    virtual ~FakeDownloadObserver() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPDStatusObserver), QZ_QI_UNKNOWN_ENTRY(IQZPDStatusObserver)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnDownloadProgress(IUnknown*, uint32_t ulDuration, uint32_t ulBytes, int32_t lSurplus) override
    {
        surpluses.push_back(lSurplus);
        return Note("Progress " + std::to_string(ulDuration) + " " + std::to_string(ulBytes));
    }
    QZRESULT OnTotalDurChanged(IUnknown*, uint32_t ulDuration) override { return Note("Total " + std::to_string(ulDuration)); }
    QZRESULT OnDownloadComplete(IUnknown*) override { return Note("Complete"); }
    QZRESULT SrcClaimsSeekSupport(IUnknown*, bool bSeek) override { return Note(bSeek ? "Seek 1" : "Seek 0"); }
    QZRESULT OnDownloadPause(IUnknown*) override { return Note("Pause"); }
    QZRESULT OnDownloadResume(IUnknown*) override { return Note("Resume"); }

    std::vector<std::string> log;
    std::vector<int32_t> surpluses;

private:
    QZRESULT Note(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
};

} // namespace engine_test
