// Test stand-in for the media platform that the engine takes as its context: the framework's
// class factory, a recursive core mutex, in-memory preferences, the client registry, the
// scheduler on a tick clock the test advances by hand (its interrupt support switchable and
// its play-state notifications recorded), a kicker that counts kicks and, when the test gives
// one, a plug-in handler. Header-only; tests pump the scheduler with Pump().
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/interfaces/engine_interfaces.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_pace_maker_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/qz_ticks.h"

namespace engine_test {

class CountingKicker final : public IQZMediaPlatformKicker {
public:
    virtual ~CountingKicker() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaPlatformKicker), QZ_QI_ENTRY(IQZMediaPlatformKicker)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Kick(uint32_t, uint32_t*) override
    {
        m_kicks.fetch_add(1);
        return QZR_OK;
    }
    int Kicks() const { return m_kicks.load(); }

private:
    std::atomic<int> m_kicks{0};
};

// The tick clock (microseconds) behind the scheduler while a platform lives, moved by Pump.
inline std::atomic<uint64_t>& FakePlatformTicksUs()
{
    static std::atomic<uint64_t> us{1000000};
    return us;
}

// The platform's scheduler as the engine sees it: the framework scheduler behind IQZScheduler
// and IQZScheduler2, plus an IQZSchedulerInterruptSupport whose answer (and presence) the
// test switches.
class FakePlatformScheduler final : public IQZScheduler, public IQZScheduler2, public IQZSchedulerInterruptSupport {
public:
    explicit FakePlatformScheduler(QZScheduler* pInner) : m_pInner(pInner) { m_pInner->AddRef(); }
    virtual ~FakePlatformScheduler() { m_pInner->Release(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZScheduler),
            QZ_QI_ENTRY(IQZScheduler),
            QZ_QI_ENTRY(IQZScheduler2),
            {&IID_IQZSchedulerInterruptSupport,
             answersInterruptSupport ? static_cast<IQZSchedulerInterruptSupport*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override { return m_pInner->RelativeEnter(pCallback, ulMs); }
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal) override { return m_pInner->AbsoluteEnter(pCallback, tVal); }
    QZRESULT Remove(uint32_t ulHandle) override { return m_pInner->Remove(ulHandle); }
    QZTimeval GetCurrentSchedulerTime() override { return m_pInner->GetCurrentSchedulerTime(); }

    QZRESULT StartScheduler() override { return m_pInner->StartScheduler(); }
    QZRESULT StopScheduler() override { return m_pInner->StopScheduler(); }
    QZRESULT OnTimeSync(bool bAtInterrupt) override { return m_pInner->OnTimeSync(bAtInterrupt); }
    QZRESULT SetInterrupt(bool bEnable) override { return m_pInner->SetInterrupt(bEnable); }
    bool IsAtInterruptTime() override { return m_pInner->IsAtInterruptTime(); }
    QZRESULT SetMutex(IQZMutex* pMutex) override { return m_pInner->SetMutex(pMutex); }
    QZRESULT GetMutex(IQZMutex*& pMutex) override { return m_pInner->GetMutex(pMutex); }
    QZRESULT NotifyPlayState(bool bPlaying) override
    {
        playStates.push_back(bPlaying);
        return m_pInner->NotifyPlayState(bPlaying);
    }
    bool GetNextEventDueTimeDiff(uint32_t& ulMs) override { return m_pInner->GetNextEventDueTimeDiff(ulMs); }
    QZRESULT WaitForNextEvent(uint32_t ulMaxMs) override { return m_pInner->WaitForNextEvent(ulMaxMs); }
    uint32_t GetThreadID() override { return m_pInner->GetThreadID(); }
    bool AreImmediatesPending() override { return m_pInner->AreImmediatesPending(); }

    bool IsInterruptEnabled() override { return interruptSupported; }

    bool answersInterruptSupport = true;
    bool interruptSupported = true;
    std::vector<bool> playStates;

private:
    QZScheduler* m_pInner;
};

// The platform's class factory: the framework's built-in objects, and pace makers or sites
// through makers the test sets (none by default), as the real platform makes them through its
// hooks.
class FakePlatformClassFactory final : public QZCommonClassFactory {
public:
    using QZCommonClassFactory::QZCommonClassFactory;
    using ObjectMaker = QZRESULT (*)(const GUID& clsid, IUnknown* pContext, void** ppObject);
    using PaceMakerMaker = ObjectMaker;

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        for (const auto& maker : m_makers) {
            if (IsEqualGUID(clsid, maker.first))
                return maker.second(clsid, m_pPlatform, ppObject);
        }
        return QZCommonClassFactory::CreateInstance(clsid, ppObject);
    }
    void SetMaker(const GUID& clsid, ObjectMaker pfMaker)
    {
        for (auto& maker : m_makers) {
            if (IsEqualGUID(clsid, maker.first)) {
                maker.second = pfMaker;
                return;
            }
        }
        m_makers.emplace_back(clsid, pfMaker);
    }
    // The platform, unreferenced: it owns the factory.
    IUnknown* m_pPlatform = nullptr;

private:
    std::vector<std::pair<GUID, ObjectMaker>> m_makers;
};

class FakeMediaPlatform final : public IUnknown {
public:
    // A platform with one reference for the caller; Close it before the last Release.
    static FakeMediaPlatform* Make()
    {
        auto* platform = new FakeMediaPlatform;
        platform->AddRef();
        platform->Build();
        return platform;
    }
    virtual ~FakeMediaPlatform() { Close(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZMutex, m_pCoreMutex},
            {&IID_IQZPreferences, m_pPreferences},
            {&IID_IQZRegistry, m_pRegistry},
            {&IID_IQZMediaPlatformKicker, m_pKicker},
            {&IID_IQZScheduler, static_cast<IQZScheduler*>(m_pScheduler)},
            {&IID_IQZPlugin2Handler, m_pPluginHandler},
        };
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        for (const auto& [offered, pService] : m_offered) {
            if (IsEqualGUID(iid, offered))
                return pService->QueryInterface(iid, out);
        }
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    // Breaks the references that the registry and the factory hold on the platform.
    void Close()
    {
        if (m_pRegistry)
            m_pRegistry->Close();
        QZReleaseAndNull(m_pRegistry);
        QZReleaseAndNull(m_pScheduler);
        if (m_pFactory)
            m_pFactory->Close();
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pCoreMutex);
        QZReleaseAndNull(m_pPreferences);
        QZReleaseAndNull(m_pKicker);
        QZReleaseAndNull(m_pPluginHandler);
        for (auto& offered : m_offered)
            offered.second->Release();
        m_offered.clear();
        QZSetTickClock(nullptr);
    }

    // The platform also answers the interface with the service from now on (the network
    // services of a test that downloads, say).
    void Offer(const GUID& iid, IUnknown* pService)
    {
        pService->AddRef();
        m_offered.emplace_back(iid, pService);
    }

    // Advances the tick clock and runs what the system queue has due.
    void Pump(uint32_t ulAdvanceMs = 0)
    {
        FakePlatformTicksUs().fetch_add(uint64_t{ulAdvanceMs} * 1000);
        m_pScheduler->OnTimeSync(false);
    }

    // The platform answers IQZPlugin2Handler with the handler from now on (none by default).
    void SetPluginHandler(IQZPlugin2Handler* pHandler)
    {
        if (pHandler)
            pHandler->AddRef();
        QZReleaseAndNull(m_pPluginHandler);
        m_pPluginHandler = pHandler;
    }

    // Pace makers are made by the maker from now on (with the platform as their context).
    void SetPaceMakerMaker(FakePlatformClassFactory::PaceMakerMaker pfMaker) { m_pFactory->SetMaker(IID_IQZPaceMaker, pfMaker); }
    // Sites (IQZSiteWindowed) and other objects the platform's hooks would make.
    void SetMaker(const GUID& clsid, FakePlatformClassFactory::ObjectMaker pfMaker) { m_pFactory->SetMaker(clsid, pfMaker); }

    FakePreferences* Preferences() const { return m_pPreferences; }
    CountingKicker* Kicker() const { return m_pKicker; }
    FakePlatformScheduler* Scheduler() const { return m_pScheduler; }
    QZClientRegistry* Registry() const { return m_pRegistry; }

private:
    FakeMediaPlatform() = default;

    void Build()
    {
        QZSetTickClock([] { return FakePlatformTicksUs().load(); });
        m_pFactory = new FakePlatformClassFactory(this);
        m_pFactory->AddRef();
        m_pFactory->m_pPlatform = this;
        m_pCoreMutex = new CQZMutex;
        m_pCoreMutex->AddRef();
        m_pPreferences = new FakePreferences;
        m_pPreferences->AddRef();
        m_pKicker = new CountingKicker;
        m_pKicker->AddRef();
        m_pRegistry = new QZClientRegistry;
        m_pRegistry->AddRef();
        m_pRegistry->Init(this);
        auto* inner = new QZScheduler(this);
        m_pScheduler = new FakePlatformScheduler(inner);
        m_pScheduler->AddRef();
    }

    FakePlatformClassFactory* m_pFactory = nullptr;
    CQZMutex* m_pCoreMutex = nullptr;
    FakePreferences* m_pPreferences = nullptr;
    CountingKicker* m_pKicker = nullptr;
    QZClientRegistry* m_pRegistry = nullptr;
    FakePlatformScheduler* m_pScheduler = nullptr;
    IQZPlugin2Handler* m_pPluginHandler = nullptr;
    std::vector<std::pair<GUID, IUnknown*>> m_offered;
};

} // namespace engine_test
