// Requests of content to open a URL: refused for the player target and "command:" URLs,
// repeated clicks absorbed for 2000 ms, http URLs escaped, and the request recorded (no
// browser is opened on this platform). The threaded navigator hands them to a thread of its
// own so that the caller never waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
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

class QZHyperNavigate;

// Told of every request a navigator has handled, on the thread that handled it, with the
// request's URL and target as given and the result; the navigator's LastURL is then the
// recorded form of an accepted request.
using QZNavigationObserver =
    std::function<void(const QZHyperNavigate& navigator, const char* pURL, const char* pTarget, QZRESULT result)>;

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

    void SetObserver(QZNavigationObserver observer) { m_observer = std::move(observer); }

private:
    QZRESULT Navigate(const char* pURL, const char* pTarget);

    QZNavigationObserver m_observer;
    IUnknown* m_pContext = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    bool m_bInitDone = false;
    uint32_t m_ulLastTick = 0;
    std::string m_lastURL;
    bool m_bHasLast = false;
};

// Direct: requests go to the inner navigator on the caller's thread. Threaded: they are
// queued to the "HyperNavigate Thread", which alone uses the inner navigator.
enum class QZHyperNavigateMode { Direct, Threaded };

class QZThreadHyperNavigate : public IQZHyperNavigate, public IQZHyperNavigate2 {
public:
    // The observer is handed to the inner navigator when it is made.
    explicit QZThreadHyperNavigate(QZHyperNavigateMode mode = QZHyperNavigateMode::Direct,
                                   QZNavigationObserver observer = {});
    virtual ~QZThreadHyperNavigate();
    QZThreadHyperNavigate(const QZThreadHyperNavigate&) = delete;
    QZThreadHyperNavigate& operator=(const QZThreadHyperNavigate&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_UNEXPECTED without a URL; QZR_NOT_INITIALIZED before Init (or after a failed
    // threaded Init, or Stop). Threaded: the request is queued with private copies of URL and
    // target and QZR_OK answers at once.
    QZRESULT GoToURL(const char* pURL, const char* pTarget) override;
    QZRESULT Execute(const char* pURL, const char* pTargetInstance, const char* pTargetApplication,
                     const char* pTargetRegion, IQZValues* pParams) override;
    // Direct: makes the inner navigator when there is none and answers its Init. Threaded:
    // starts the navigation thread when there is none (thread and manual-reset stop event from
    // the context's class factory, whose failure is answered) and queues an initialise
    // request; QZR_OK.
    virtual QZRESULT Init(IUnknown* pContext);
    // Stops the navigation thread once it has handled what was queued before, then releases
    // the context and the inner navigator.
    void Stop();

    // The inner navigator of direct mode; always null in threaded mode, where it belongs to
    // the navigation thread.
    QZHyperNavigate* Inner() const { return m_pHyperNavigate; }

private:
    struct Request;

    QZRESULT StartThread();
    QZRESULT PostRequest(Request* pRequest);
    static void* NavigationRoutine(void* pArg);

    const QZHyperNavigateMode m_mode;
    const QZNavigationObserver m_observer;
    IUnknown* m_pContext = nullptr;
    bool m_bInitDone = false;
    QZHyperNavigate* m_pHyperNavigate = nullptr;
    IQZThread* m_pThread = nullptr;
    IQZEvent* m_pStopEvent = nullptr;
};
