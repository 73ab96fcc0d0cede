// The network thread: its message loop and tick, the attached connections, and the delivery
// of its messages on the engine thread.
#include <mutex>
#include <new>

#include "framework/net/threaded_conn.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_async_timer.h"
#include "framework/runtime/qz_ticks.h"

namespace {

std::recursive_mutex& ThreadEngineProcessLock()
{
    static std::recursive_mutex lock;
    return lock;
}

ThreadEngine*& ThreadEngineInstance()
{
    static ThreadEngine* engine = nullptr;
    return engine;
}

// The network thread's tick while any connection is attached.
constexpr uint32_t kNetworkTickMs = 20;

// Messages that name a connection hold a reference on it while they wait.
bool ThreadEngineNamesConnection(uint32_t ulCode)
{
    return ulCode == NetMsgRunOperation || ulCode == NetMsgDetach || ulCode == NetMsgPump;
}

}  // namespace

ThreadEngine* ThreadEngine::GetThreadEngine(IUnknown* pContext)
{
    std::lock_guard guard(ThreadEngineProcessLock());
    ThreadEngine*& engine = ThreadEngineInstance();
    if (!engine)
        engine = new (std::nothrow) ThreadEngine(pContext);
    return engine;
}

bool ThreadEngine::Exists()
{
    std::lock_guard guard(ThreadEngineProcessLock());
    return ThreadEngineInstance() != nullptr;
}

void ThreadEngine::DestroyThreadEngine()
{
    ThreadEngine* engine = nullptr;
    {
        std::lock_guard guard(ThreadEngineProcessLock());
        engine = ThreadEngineInstance();
        ThreadEngineInstance() = nullptr;
    }
    delete engine;
}

ThreadEngine::ThreadEngine(IUnknown* pContext) : context(pContext)
{
    if (context)
        context->AddRef();
    networkThread = new CQZThread;
    networkThread->AddRef();
    messageThread = new CQZThread;
    messageThread->AddRef();
    quitEvent = new CVortaneEvent;
    quitEvent->AddRef();
    quitEvent->Init(nullptr, true);
    if (context)
        context->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler));
    networkThread->CreateThread(&ThreadEngine::NetworkThreadMainLoop, this, 0);
    networkThread->SetThreadName("Old NetServices Network Thread");
}

ThreadEngine::~ThreadEngine()
{
    std::vector<ThreadedConn*> connections;
    {
        std::lock_guard guard(engineLock);
        shuttingDown = true;
        for (auto& entry : attached) {
            entry.first->AddRef();
            connections.push_back(entry.first);
        }
    }
    for (ThreadedConn* pConn : connections) {
        pConn->finaldone();
        pConn->Release();
    }
    QZThreadMessage quit;
    quit.m_ulMessage = NetMsgQuit;
    if (QZ_SUCCEEDED(networkThread->PostMessage(&quit, nullptr)))
        quitEvent->Wait(QZ_INFINITE);
    networkThread->Exit(0);
    // What the network thread left unhandled, and what the engine side did not deliver yet.
    QZThreadMessage left;
    while (networkThread->PeekMessage(&left, 0, 0, true) == QZR_OK) {
        if (left.m_ulMessage == NetMsgRunOperation && left.m_pParam2)
            static_cast<IQZCallback*>(left.m_pParam2)->Release();
        if (ThreadEngineNamesConnection(left.m_ulMessage) && left.m_pParam1)
            static_cast<ThreadedConn*>(left.m_pParam1)->Release();
    }
    DrainEngineSide(false);
    QZReleaseAndNull(networkThread);
    QZReleaseAndNull(scheduler);
    QZReleaseAndNull(messageThread);
    QZReleaseAndNull(quitEvent);
    {
        std::lock_guard guard(engineLock);
        for (auto& entry : attached)
            entry.first->Release();
        attached.clear();
    }
    QZReleaseAndNull(context);
}

bool ThreadEngine::OnNetworkThread() const { return m_ulNetworkThreadId.load() == QZGetCurrentThreadID(); }

QZRESULT ThreadEngine::PostToNetwork(uint32_t ulCode, void* pParam1, void* pParam2)
{
    if (ThreadEngineNamesConnection(ulCode) && pParam1)
        static_cast<ThreadedConn*>(pParam1)->AddRef();
    QZThreadMessage message;
    message.m_ulMessage = ulCode;
    message.m_pParam1 = pParam1;
    message.m_pParam2 = pParam2;
    const QZRESULT res = networkThread->PostMessage(&message, nullptr);
    if (QZ_FAILED(res) && ThreadEngineNamesConnection(ulCode) && pParam1)
        static_cast<ThreadedConn*>(pParam1)->Release();
    return res;
}

void ThreadEngine::PostToEngineSide(uint32_t ulCode, ThreadedConn* pConn, bool bSuccess)
{
    pConn->AddRef();
    QZThreadMessage message;
    message.m_ulMessage = ulCode;
    message.m_pParam1 = pConn;
    message.m_pParam2 = reinterpret_cast<void*>(static_cast<uintptr_t>(bSuccess ? 1 : 0));
    if (QZ_FAILED(messageThread->PostMessage(&message, nullptr))) {
        pConn->Release();
        return;
    }
    if (!scheduler)
        return;
    auto* pDelivery = new (std::nothrow) CQZGenericCallback(this, &ThreadEngine::UnixMessageLoop);
    if (!pDelivery)
        return;
    pDelivery->AddRef();
    scheduler->RelativeEnter(pDelivery, 0);
    pDelivery->Release();
}

void ThreadEngine::UnixMessageLoop(void* pEngine)
{
    CQZThread* pQueue = nullptr;
    {
        std::lock_guard guard(ThreadEngineProcessLock());
        // A delivery scheduled by an engine that has ended since finds nothing to do.
        if (ThreadEngineInstance() != pEngine)
            return;
        pQueue = static_cast<ThreadEngine*>(pEngine)->messageThread;
        pQueue->AddRef();
    }
    QZThreadMessage message;
    while (pQueue->PeekMessage(&message, 0, 0, true) == QZR_OK) {
        auto* pConn = static_cast<ThreadedConn*>(message.m_pParam1);
        if (!pConn)
            continue;
        pConn->Deliver(message.m_ulMessage, message.m_pParam2 != nullptr);
        pConn->Release();
    }
    pQueue->Release();
}

void ThreadEngine::DrainEngineSide(bool bDeliver)
{
    QZThreadMessage message;
    while (messageThread->PeekMessage(&message, 0, 0, true) == QZR_OK) {
        auto* pConn = static_cast<ThreadedConn*>(message.m_pParam1);
        if (!pConn)
            continue;
        if (bDeliver)
            pConn->Deliver(message.m_ulMessage, message.m_pParam2 != nullptr);
        pConn->Release();
    }
}

QZRESULT ThreadEngine::AttachSocket(ThreadedConn* pConn)
{
    bool bFirst = false;
    {
        std::lock_guard guard(engineLock);
        if (attached.count(pConn))
            return QZR_FAIL;
        pConn->AddRef();
        attached[pConn] = pConn;
        bFirst = attached.size() == 1;
    }
    if (bFirst)
        PostToNetwork(NetMsgStartTimer, reinterpret_cast<void*>(uintptr_t{kNetworkTickMs}));
    return QZR_OK;
}

QZRESULT ThreadEngine::DetachSocket(ThreadedConn* pConn)
{
    bool bEmpty = false;
    {
        std::lock_guard guard(engineLock);
        auto it = attached.find(pConn);
        if (it == attached.end())
            return QZR_FAIL;
        if (!shuttingDown)
            attached.erase(it);
        pConn->Detached();
        bEmpty = attached.empty();
        if (!shuttingDown)
            pConn->Release();
    }
    if (bEmpty)
        PostToNetwork(NetMsgStopTimer);
    return QZR_OK;
}

void ThreadEngine::DoNetworkIO(ThreadedConn* pConn)
{
    std::lock_guard guard(engineLock);
    if (shuttingDown)
        return;
    if (pConn) {
        if (attached.count(pConn))
            pConn->DoNetworkIO();
        return;
    }
    std::vector<ThreadedConn*> all;
    for (auto& entry : attached)
        all.push_back(entry.first);
    for (ThreadedConn* pEach : all)
        pEach->DoNetworkIO();
}

size_t ThreadEngine::AttachedCount()
{
    std::lock_guard guard(engineLock);
    return attached.size();
}

void* ThreadEngine::NetworkThreadMainLoop(void* pArg)
{
    auto* engine = static_cast<ThreadEngine*>(pArg);
    engine->m_ulNetworkThreadId = QZGetCurrentThreadID();
    uint32_t ulLastPump = GetTickCount();
    auto* timer = new CQZAsyncTimer;
    timer->AddRef();
    uint32_t ulInterval = kNetworkTickMs;
    uint32_t ulTimerId = 0;
    QZThreadMessage message;
    while (QZ_SUCCEEDED(engine->networkThread->GetMessage(&message, 0, 0)) && message.m_ulMessage != NetMsgQuit) {
        switch (message.m_ulMessage) {
        case NetMsgTimerTick:
            engine->m_ulTicks.fetch_add(1);
            unix_net::process_idle();
            if (GetTickCount() - ulLastPump >= ulInterval) {
                engine->DoNetworkIO(nullptr);
                ulLastPump = GetTickCount();
            }
            break;
        case NetMsgRunOperation: {
            auto* pConn = static_cast<ThreadedConn*>(message.m_pParam1);
            auto* pOperation = static_cast<IQZCallback*>(message.m_pParam2);
            {
                std::lock_guard guard(engine->engineLock);
                if (engine->attached.count(pConn)) {
                    pOperation->Func();
                } else {
                    // Waiters on an operation that cannot run still hear of it.
                    pConn->initEvent->SignalEvent();
                    pConn->listenEvent->SignalEvent();
                }
            }
            pOperation->Release();
            pConn->Release();
            break;
        }
        case NetMsgDetach: {
            auto* pConn = static_cast<ThreadedConn*>(message.m_pParam1);
            engine->DetachSocket(pConn);
            pConn->Release();
            break;
        }
        case NetMsgPump: {
            auto* pConn = static_cast<ThreadedConn*>(message.m_pParam1);
            engine->DoNetworkIO(pConn);
            pConn->Release();
            break;
        }
        case NetMsgStartTimer:
            ulInterval = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(message.m_pParam1));
            [[fallthrough]];
        case NetMsgStopTimer: {
            // An attach and a detach decide under the lock but post after it, so their notices
            // may arrive in the other order: the tick follows whether any connection is
            // attached now, never the notice alone.
            const bool bWanted = engine->AttachedCount() > 0;
            if (bWanted && !ulTimerId) {
                ulTimerId = timer->SetTimer(ulInterval, engine->networkThread);
            } else if (!bWanted && ulTimerId) {
                timer->KillTimer(ulTimerId);
                ulTimerId = 0;
            }
            engine->m_bTimerRunning = ulTimerId != 0;
            break;
        }
        default:
            engine->networkThread->DispatchMessage(&message);
            break;
        }
    }
    if (ulTimerId)
        timer->KillTimer(ulTimerId);
    engine->m_bTimerRunning = false;
    timer->Release();
    engine->quitEvent->SignalEvent();
    return nullptr;
}
