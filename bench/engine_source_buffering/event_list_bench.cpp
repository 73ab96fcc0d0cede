// CQZEventList::InsertEvent of arrival-ordered events against std::multimap insertion of the
// same times with an end hint, in the same run; random order as a curve over the list size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "framework/engine/event_list.h"

namespace {

// Both arrival-order benchmarks take this count, so their items per second compare directly.
constexpr int64_t kArrivalEvents = 10000;

// The caller owns the events and must pass them to FreeEvents. Ordered times run 0, 20, 40 and so
// on. The fixed seed makes random times repeatable: a list of 256 gets the first 256 times of a
// list of 8192. Random times may repeat.
std::vector<CQZEvent*> MakeEvents(int64_t count, bool bRandom)
{
    std::vector<CQZEvent*> events;
    std::mt19937 random(7);
    for (int64_t i = 0; i < count; ++i)
        events.push_back(new CQZEvent(nullptr, bRandom ? random() % 1000000 : static_cast<uint32_t>(i * 20)));
    return events;
}

void FreeEvents(std::vector<CQZEvent*>& events)
{
    for (CQZEvent* pEvent : events)
        delete pEvent;
}

void InsertAll(benchmark::State& state, bool bRandom)
{
    std::vector<CQZEvent*> events = MakeEvents(state.range(0), bRandom);
    for (auto _ : state) {
        CQZEventList list;
        for (CQZEvent* pEvent : events)
            list.InsertEvent(pEvent);
        benchmark::DoNotOptimize(list.GetCount());
        // Emptying the list is timed as well. The events must outlive it, since the next round
        // inserts the same objects and FreeEvents deletes them after the loop.
        list.RemoveAll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    FreeEvents(events);
}

void BM_EventListInsertArrivalOrder(benchmark::State& state) { InsertAll(state, false); }
BENCHMARK(BM_EventListInsertArrivalOrder)->Arg(kArrivalEvents);

void BM_MultimapInsertWithEndHint(benchmark::State& state)
{
    std::vector<CQZEvent*> events = MakeEvents(state.range(0), false);
    for (auto _ : state) {
        std::multimap<uint32_t, CQZEvent*> map;
        // Times ascend, so the end hint is right for each insertion and spares the search from the
        // root.
        for (CQZEvent* pEvent : events)
            map.emplace_hint(map.end(), pEvent->time, pEvent);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeEvents(events);
}
BENCHMARK(BM_MultimapInsertWithEndHint)->Arg(kArrivalEvents);

void BM_EventListInsertRandomOrder(benchmark::State& state) { InsertAll(state, true); }
// Doubling from 256 to 8192 gives six sizes, to which Complexity fits a growth curve using the N
// set in InsertAll.
BENCHMARK(BM_EventListInsertRandomOrder)->RangeMultiplier(2)->Range(256, 8192)->Complexity();

} // namespace
