// Requests of content to open a URL: refused for the player target and "command:" URLs,
// repeated clicks absorbed for 2000 ms, http URLs escaped, and the request recorded (no
// browser is opened on this platform).
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZHyperNavigate : public IUnknown {
public:
    virtual QZRESULT GoToURL(const char* pURL, const char* pTarget) = 0;

protected:
    ~IQZHyperNavigate() = default;
};

class IQZHyperNavigate2 : public IUnknown {
public:
    // GoToURL with the URL and the target; the rest is ignored.
    virtual QZRESULT Execute(const char* pURL, const char* pTargetInstance, const char* pTargetApplication,
                             const char* pTargetRegion, IQZValues* pParams) = 0;

protected:
    ~IQZHyperNavigate2() = default;
};

class QZHyperNavigate : public IQZHyperNavigate, public IQZHyperNavigate2 {
public:
    QZHyperNavigate() = default;
    virtual ~QZHyperNavigate();
    QZHyperNavigate(const QZHyperNavigate&) = delete;
    QZHyperNavigate& operator=(const QZHyperNavigate&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GoToURL(const char* pURL, const char* pTarget) override;
    QZRESULT Execute(const char* pURL, const char* pTargetInstance, const char* pTargetApplication,
                     const char* pTargetRegion, IQZValues* pParams) override;
    // QZR_UNEXPECTED without a context or when it offers no preferences.
    virtual QZRESULT Init(IUnknown* pContext);

    // The last accepted URL (escaped for http), empty before any.
    const std::string& LastURL() const { return m_lastURL; }
    // The tick count at which the last request was accepted.
    uint32_t LastAcceptedTick() const { return m_ulLastTick; }

private:
    IUnknown* m_pContext = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    bool m_bInitDone = false;
    uint32_t m_ulLastTick = 0;
    std::string m_lastURL;
    bool m_bHasLast = false;
};

// Passes each request to an inner navigator on the caller's thread.
class QZThreadHyperNavigate : public IQZHyperNavigate, public IQZHyperNavigate2 {
public:
    QZThreadHyperNavigate() = default;
    virtual ~QZThreadHyperNavigate();
    QZThreadHyperNavigate(const QZThreadHyperNavigate&) = delete;
    QZThreadHyperNavigate& operator=(const QZThreadHyperNavigate&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_UNEXPECTED without a URL; QZR_NOT_INITIALIZED before Init.
    QZRESULT GoToURL(const char* pURL, const char* pTarget) override;
    QZRESULT Execute(const char* pURL, const char* pTargetInstance, const char* pTargetApplication,
                     const char* pTargetRegion, IQZValues* pParams) override;
    // Makes the inner navigator when there is none and answers its Init.
    virtual QZRESULT Init(IUnknown* pContext);
    // Releases the context and the inner navigator.
    void Stop();

    QZHyperNavigate* Inner() const { return m_pHyperNavigate; }

private:
    IUnknown* m_pContext = nullptr;
    bool m_bInitDone = false;
    QZHyperNavigate* m_pHyperNavigate = nullptr;
};
