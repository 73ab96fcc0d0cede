// The engine context an audio session runs in during tests: the platform factory and
// preferences of the runtime's fakes, a QZScheduler pumped on hand-set clocks, a core mutex,
// a counting IQZShutDownEverything, a recording IQZInterruptState, and optionally
// IQZMultiPlayPauseSupport. The scheduler only runs what is due when the test pumps it.
// Header-only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_scheduler.h"

namespace audio_test {

// Serves as the single object an audio session queries for its services, with switches that let a
// test offer or withhold some of them. AudioSessionTestContext sends each QueryInterface to one of
// its member fakes, to its scheduler or, for the rest, to the platform fake. None of the classes
// here counts references, so the context has to outlive whatever was given a pointer from it.
// Scheduled work runs inside Pump, on the calling thread.
class CountingShutDown final : public IQZShutDownEverything {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZShutDownEverything), QZ_QI_ENTRY(IQZShutDownEverything)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT ShutDown() override { return QZR_OK; }
    QZRESULT StopAllOtherPlayers() override
    {
        ++stopAllOtherPlayers;
        // Runs after the count has gone up, so a callback that reads it sees the current call
        // included.
        if (onStopAll)
            onStopAll();
        return QZR_OK;
    }
    QZRESULT AskAllOtherPlayersToUnload() override { return QZR_OK; }
    QZRESULT AskAllOtherPlayersToReload() override { return QZR_OK; }
    int stopAllOtherPlayers = 0;
    // A plain function pointer: a lambda set here can't capture, and null means no callback.
    void (*onStopAll)() = nullptr;
};

class FixedMultiPlayPause final : public IQZMultiPlayPauseSupport {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMultiPlayPauseSupport), QZ_QI_ENTRY(IQZMultiPlayPauseSupport)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool GetDisableMultiPlayPauseSupport() override { return disabled; }
    // The answer given once the context offers this interface; offering it is a separate switch,
    // offersMultiPlayPause.
    bool disabled = true;
};

// Records the EnableInterrupt calls of the session.
class RecordingInterruptState final : public IQZInterruptState {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZInterruptState), QZ_QI_ENTRY(IQZInterruptState)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool AtInterruptTime() override { return false; }
    QZRESULT EnableInterrupt(bool bEnable) override
    {
        enableCalls.push_back(bEnable);
        return QZR_OK;
    }
    // One entry per call, in call order, so repeated equal values stay visible.
    std::vector<bool> enableCalls;
};

class AudioSessionTestContext final : public IUnknown {
public:
    AudioSessionTestContext()
    {
        m_platform.AddRef();
        m_pScheduler = new QZScheduler(&m_platform);
        m_pScheduler->AddRef();
        // The context owns the reference stored here and drops it in the destructor.
        CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&coreMutex), &m_platform);
    }
    ~AudioSessionTestContext()
    {
        QZReleaseAndNull(coreMutex);
        // Released in the destructor body, while m_platform, which the scheduler was built on,
        // still exists; members are destroyed only afterwards.
        m_pScheduler->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Answers with the context itself, not the platform, so later queries through that pointer
        // still meet the overrides below.
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        if (IsEqualGUID(iid, IID_IQZScheduler))
            return m_pScheduler->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZShutDownEverything))
            return shutDown.QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZInterruptState))
            return interruptState.QueryInterface(iid, out);
        // With the switch off, the query falls through to the platform, which then decides the
        // answer.
        if (IsEqualGUID(iid, IID_IQZMultiPlayPauseSupport) && offersMultiPlayPause)
            return multiPlayPause.QueryInterface(iid, out);
        // Has to refuse explicitly, since falling through would ask the platform, which holds the
        // preferences.
        if (IsEqualGUID(iid, IID_IQZPreferences) && !offersPreferences) {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        return m_platform.QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    FakePreferences& Prefs() { return m_platform.Prefs(); }
    FakePlatformFactory& Factory() { return m_platform.Factory(); }
    QZScheduler& Scheduler() { return *m_pScheduler; }
    // Lets time pass in steps of 5 ms, running what falls due.
    void Pump(uint32_t ulMs)
    {
        for (uint32_t t = 0; t < ulMs; t += 5) {
            // The clock moves before the scheduler runs, so work due at the end of a step runs in
            // that step. A partial step counts as whole: Pump(12) takes three steps and advances
            // 15 ms, while Pump(0) does nothing.
            clocks.Advance(5);
            m_pScheduler->OnTimeSync(false);
        }
    }

    // Declared ahead of m_platform, so it is constructed before the platform and scheduler and
    // destroyed after them.
    ManualClocks clocks;
    CountingShutDown shutDown;
    RecordingInterruptState interruptState;
    FixedMultiPlayPause multiPlayPause;
    bool offersMultiPlayPause = false;
    bool offersPreferences = true;
    IQZMutex* coreMutex = nullptr;

private:
    FakePlatformContext m_platform;
    QZScheduler* m_pScheduler = nullptr;
};

} // namespace audio_test
