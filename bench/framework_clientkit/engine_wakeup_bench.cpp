// Wake-up latency of the engine thread: a callback entered with delay 0 from another thread
// until it runs on the engine thread (through Kick2 and Wait2), as a round trip whose way
// back is a condition-variable hand-off; against the reference of a plain
// condition-variable hand-off both ways between two threads.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/clientkit/media_platform_obj.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// The way back of both round trips.
struct WakeUpBenchHandOff {
    std::mutex mutex;
    std::condition_variable changed;
    // A running total, guarded by the mutex, that is not reset between rounds. Each waiter names
    // the total it needs.
    uint64_t served = 0;

    // The count is raised under the mutex, so a waiter cannot miss it between testing its
    // condition and falling asleep.
    void Serve()
    {
        std::lock_guard lock(mutex);
        ++served;
        changed.notify_all();
    }
    // Returns at once if the total is already reached, so a callback that runs before the wait
    // begins is not lost. The third round, for example, waits for 3.
    void AwaitServed(uint64_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return served >= count; });
    }
};

class WakeUpBenchCallback final : public IQZCallback {
public:
    explicit WakeUpBenchCallback(WakeUpBenchHandOff* pHandOff) : m_pHandOff(pHandOff) {}
    virtual ~WakeUpBenchCallback() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        m_pHandOff->Serve();
        return QZR_OK;
    }

private:
    // Borrowed; the hand-off must outlive every call to Func.
    WakeUpBenchHandOff* m_pHandOff;
};

void BM_EngineThreadWakeUp(benchmark::State& state)
{
    IQZMediaPlatform* platform = nullptr;
    if (QZ_FAILED(QZMediaPlatformObj::CreateMediaPlatform(platform))) {
        state.SkipWithError("no media platform");
        return;
    }
    IQZScheduler* scheduler = nullptr;
    platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler));
    WakeUpBenchHandOff handOff;
    auto* callback = new WakeUpBenchCallback(&handOff);
    // The benchmark's own reference keeps this one object alive for all rounds, so no allocation
    // of a callback is timed.
    callback->AddRef();
    uint64_t entered = 0;
    for (auto _ : state) {
        scheduler->RelativeEnter(callback, 0);
        // Waiting here keeps one call outstanding at a time, and after the last round no call
        // still needs the hand-off on this stack.
        handOff.AwaitServed(++entered);
    }
    callback->Release();
    scheduler->Release();
    QZMediaPlatformObj::ReleaseMediaPlatform(platform);
}
// The thread sleeps through much of the round trip, which its CPU time would leave out.
BENCHMARK(BM_EngineThreadWakeUp)->UseRealTime();

void BM_ConditionVariableHandOff(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable changed;
    // Both asked and stop are guarded by the mutex above; served has the hand-off's own.
    uint64_t asked = 0;
    bool stop = false;
    WakeUpBenchHandOff handOff;
    std::thread worker([&] {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                // Comparing totals lets a request made before the worker waits count as well.
                changed.wait(lock, [&] { return stop || asked > seen; });
                if (stop)
                    return;
                seen = asked;
            }
            // Called after the inner scope has released the request mutex, so the two mutexes are
            // not held together.
            handOff.Serve();
        }
    });
    for (auto _ : state) {
        uint64_t target = 0;
        {
            std::lock_guard lock(mutex);
            target = ++asked;
            changed.notify_all();
        }
        handOff.AwaitServed(target);
    }
    {
        // Set under the mutex so that the worker cannot miss it before sleeping. The join must
        // follow before the locals it uses go out of scope.
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    worker.join();
}
BENCHMARK(BM_ConditionVariableHandOff)->UseRealTime();

}  // namespace
