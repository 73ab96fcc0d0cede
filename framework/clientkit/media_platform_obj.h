// QZMediaPlatformObj: the process-wide owner of the "Vortane engine thread" and of the root
// media platform that lives on it. The first request starts the thread, which makes and
// initialises the platform (so that its scheduler belongs to the engine thread) and then
// drives that scheduler: run what is due, sleep until the next due time or until a callback
// is entered, and again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_sync.h"
#include "framework/runtime/qz_thread.h"

class QZMediaPlatformObj {
public:
    // The process-wide platform with one reference for the caller; the first call starts the
    // engine thread. On failure "Can not load vortane media platform." is written to the
    // standard output and the code returned.
    static QZRESULT CreateMediaPlatform(IQZMediaPlatform*& pPlatform, const char* pszName = nullptr);
    // Gives back a platform CreateMediaPlatform handed out and counts one user less; when
    // none remain the engine thread ends after its current pass (a new request cancels that).
    static void ReleaseMediaPlatform(IQZMediaPlatform* pPlatform);
    // The engine thread's id, 0 while none runs.
    static uint32_t EngineThreadId();

    static constexpr const char* kThreadName = "Vortane engine thread";

private:
    explicit QZMediaPlatformObj(const char* pszName);
    ~QZMediaPlatformObj();
    QZMediaPlatformObj(const QZMediaPlatformObj&) = delete;
    QZMediaPlatformObj& operator=(const QZMediaPlatformObj&) = delete;

    QZRESULT GetPlatform(IQZMediaPlatform*& pPlatform);
    QZRESULT SetUp();
    void TearDown();
    static void* EngineDriverThreadProc(void* pArg);
    static void OnFinalRelease(void* pObj);
    static void OnWakeUp(void*) {}

    std::string m_name;
    IQZMediaPlatform* m_pPlatform = nullptr;
    IQZMediaPlatformKicker2* m_pKicker = nullptr;
    IQZScheduler2* m_pScheduler2 = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    QZThread* m_pThread = nullptr;
    QZEvent* m_pStartupEvent = nullptr;
    QZRESULT m_setUpResult = QZR_OK;
    bool m_bQuit = false;
    std::atomic<uint32_t> m_ulThreadId{0};
    // The entered final-release callback, 0 when none is entered. Under s_mutex.
    uint32_t m_ulFinalReleaseHandle = 0;
    CQZGenericCallback* m_pFinalRelease = nullptr;
    CQZGenericCallback* m_pWakeUp = nullptr;

    // Guards the instance pointer, the count of users and the quit flag.
    static std::mutex s_mutex;
    static std::condition_variable s_ended;
    static QZMediaPlatformObj* s_pInstance;
    static uint32_t s_ulUsers;
};
