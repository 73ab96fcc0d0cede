// Entering 10^4 callbacks due within 8 s and running them as the clock moves on in 10 ms
// passes: the scheduler against a std::priority_queue timer queue doing the same work. Both
// queues live for the whole run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr int kCallbacks = 10000;
constexpr uint32_t kSpanMs = 8000;
constexpr uint32_t kPassMs = 10;

std::atomic<uint64_t> g_ticks{0};

uint64_t BenchTicks()
{
    return g_ticks.load(std::memory_order_relaxed);
}

class CountingCallback final : public IQZCallback {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZCallback), QZ_QI_UNKNOWN_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(m_lCount.fetch_add(1) + 1); }
    uint32_t Release() override { return static_cast<uint32_t>(m_lCount.fetch_sub(1) - 1); }
    QZRESULT Func() override
    {
        ++m_ulRuns;
        return QZR_OK;
    }

    std::atomic<int32_t> m_lCount{1};
    uint64_t m_ulRuns = 0;
};

std::vector<uint32_t> DueTimes()
{
    std::vector<uint32_t> times(kCallbacks);
    CMultiplePrimeRandom random(7);
    for (uint32_t& t : times)
        t = random.GetRandomNumber() % kSpanMs;
    return times;
}

void BM_QZScheduler(benchmark::State& state)
{
    const std::vector<uint32_t> due = DueTimes();
    QZSetTickClock(&BenchTicks);
    auto* context = new CQZMiniCCF;
    context->AddRef();
    CountingCallback callback;
    // One scheduler for the whole run, as an engine thread keeps one.
    auto* scheduler = new QZScheduler(context);
    scheduler->AddRef();
    scheduler->OnTimeSync(false);
    for (auto _ : state) {
        for (uint32_t ms : due)
            scheduler->RelativeEnter(&callback, ms);
        for (uint32_t t = 0; t <= kSpanMs; t += kPassMs) {
            g_ticks.fetch_add(kPassMs * 1000);
            scheduler->OnTimeSync(false);
        }
    }
    scheduler->Release();
    if (callback.m_ulRuns != static_cast<uint64_t>(kCallbacks) * state.iterations())
        state.SkipWithError("not every callback ran");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCallbacks);
    context->Release();
    QZSetTickClock(nullptr);
}
BENCHMARK(BM_QZScheduler)->Unit(benchmark::kMillisecond);

// A timer queue on std::priority_queue, ordered by due time, then by entry. Like the
// scheduler it may be entered from any thread and runs each callback with its lock released,
// so that callbacks may enter work.
class PriorityTimerQueue {
public:
    uint64_t Enter(IQZCallback* pCallback, uint64_t dueMicros)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pCallback->AddRef();
        m_queue.push(Entry{dueMicros, m_next, pCallback});
        return m_next++;
    }
    void Execute(uint64_t nowMicros)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        while (!m_queue.empty() && m_queue.top().due <= nowMicros) {
            IQZCallback* callback = m_queue.top().callback;
            m_queue.pop();
            guard.unlock();
            callback->Func();
            callback->Release();
            guard.lock();
        }
    }

private:
    struct Entry {
        uint64_t due;
        uint64_t sequence;
        IQZCallback* callback;
        bool operator>(const Entry& other) const
        {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };
    std::mutex m_lock;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_queue;
    uint64_t m_next = 0;
};

void BM_PriorityQueue(benchmark::State& state)
{
    const std::vector<uint32_t> due = DueTimes();
    CountingCallback callback;
    PriorityTimerQueue queue;
    uint64_t now = 0;
    for (auto _ : state) {
        for (uint32_t ms : due)
            queue.Enter(&callback, now + static_cast<uint64_t>(ms) * 1000);
        for (uint32_t t = 0; t <= kSpanMs; t += kPassMs) {
            now += kPassMs * 1000;
            queue.Execute(now);
        }
    }
    if (callback.m_ulRuns != static_cast<uint64_t>(kCallbacks) * state.iterations())
        state.SkipWithError("not every callback ran");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCallbacks);
}
BENCHMARK(BM_PriorityQueue)->Unit(benchmark::kMillisecond);

} // namespace
