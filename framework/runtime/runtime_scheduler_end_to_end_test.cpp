// End to end: an engine-loop thread drives the scheduler through its wait event and
// OnTimeSync; callbacks entered from another thread run there in due order. They publish a
// player's statistics set in the registry, which a watch object sees added and changed, and
// they draw buffers from the medium-block allocator, which trims from its own callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "framework/runtime/callback_test_fakes.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/medium_block_allocator.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/registry_test_fakes.h"
#include "framework/runtime/statistics_sets.h"
#include "tests/support/yielding_wait.h"

namespace {

using registry_test::Event;
using registry_test::FakeContext;
using registry_test::RecordingResponse;

class RuntimeSchedulerEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pContext->AddRef();
        m_pRegistry->AddRef();
        m_pRegistry->Init(m_pContext);
        m_pContext->SetRegistry(m_pRegistry);
        m_pScheduler->AddRef();
        m_pContext->SetScheduler(m_pScheduler);

        m_pWake->AddRef();
        ASSERT_EQ(m_pWake->Init("engine", false), QZR_OK);
        ASSERT_EQ(m_pScheduler->SetWaitEvent(m_pWake), QZR_OK);
        ASSERT_EQ(m_pScheduler->StartScheduler(), QZR_OK);
        m_engine = std::thread([this] { EngineLoop(); });
    }

    void TearDown() override
    {
        m_bStop = true;
        m_pWake->SignalEvent();
        m_engine.join();
        m_pScheduler->StopScheduler();
        m_pContext->SetScheduler(nullptr);
        m_pContext->SetRegistry(nullptr);
        m_pRegistry->Close();
        m_pRegistry->Release();
        EXPECT_EQ(m_pScheduler->Release(), 0u);
        m_pWake->Release();
        m_pContext->Release();
    }

    // The engine thread: run what is due, then sleep until the system queue's next due
    // time or until the scheduler signals the wait event.
    void EngineLoop()
    {
        while (!m_bStop) {
            m_pScheduler->OnTimeSync(false);
            m_passes.fetch_add(1);
            uint32_t due = m_pScheduler->GetCBDueTimeInMs();
            m_pWake->Wait(std::min<uint32_t>(due, 1000));
        }
    }

    // Moves the hand-set clocks on and waits for a whole pass of the engine after it.
    void Step(uint32_t ms)
    {
        uint64_t seen = m_passes.load();
        m_clocks.Advance(ms);
        EXPECT_TRUE(WaitUntil([&] {
            m_pWake->SignalEvent();
            return m_passes.load() >= seen + 2;
        }));
    }

    // Runs the work on the engine thread and waits for it.
    void OnEngine(std::function<void()> work)
    {
        std::atomic<bool> done{false};
        RecordingCallback* callback = RecordingCallback::Make(m_log, -1);
        callback->m_action = [&] {
            work();
            done = true;
        };
        m_pScheduler->RelativeEnter(callback, 0);
        callback->Release();
        EXPECT_TRUE(WaitUntil([&] {
            m_pWake->SignalEvent();
            return done.load();
        }));
    }

    ManualClocks m_clocks;
    FakeContext* m_pContext = new FakeContext;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
    QZScheduler* m_pScheduler = new QZScheduler(m_pContext);
    CVortaneEvent* m_pWake = new CVortaneEvent;
    std::thread m_engine;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_passes{0};
    RunLog m_log;
};

TEST_F(RuntimeSchedulerEndToEndTest, EngineLoopRunsStatisticsAndBufferWorkInDueOrder)
{
    auto* allocator = new CMediumBlockAllocator(m_pContext);
    allocator->AddRef();
    allocator->SetScheduler(static_cast<IQZScheduler*>(m_pScheduler));
    CQZBuffer::SetAllocator(allocator);

    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = nullptr;
    PLAYER_STATS* stats = nullptr;
    uint32_t playerId = 0;
    std::vector<size_t> blockSizes;

    // Entered out of order from another thread: the set is published, then changed, then the
    // buffers come and go.
    RecordingCallback* publish = RecordingCallback::Make(m_log, 1);
    publish->m_action = [&] {
        CQZString engineName;
        engineName.Format("PlaybackEngine%p", static_cast<void*>(m_pScheduler));
        CQZString playerName;
        playerName.Format("PlaybackEngine%p.Player%ld", static_cast<void*>(m_pScheduler), 1);
        m_pRegistry->AddComp(engineName);
        playerId = m_pRegistry->AddComp(playerName);
        m_pRegistry->CreatePropWatch(watch);
        watch->Init(response);
        watch->SetWatchById(playerId);
        stats = new PLAYER_STATS(m_pContext, playerId);
        watch->SetWatchById(stats->m_pLost->GetId());
        watch->SetWatchById(stats->m_pBufferingMode->GetId());
    };
    RecordingCallback* change = RecordingCallback::Make(m_log, 2);
    change->m_action = [&] {
        stats->m_pLost->SetInt(3);
        stats->m_pBufferingMode->SetInt(1);
    };
    RecordingCallback* buffers = RecordingCallback::Make(m_log, 3);
    buffers->m_action = [&] {
        std::vector<CQZBuffer*> made;
        for (int i = 0; i < 20; ++i) {
            auto* buffer = new CQZBuffer;
            buffer->AddRef();
            buffer->SetSize(450);
            blockSizes.push_back(allocator->GetSize(buffer->GetBuffer()));
            made.push_back(buffer);
        }
        for (CQZBuffer* buffer : made)
            buffer->Release();
    };
    std::thread producer([&] {
        m_pScheduler->RelativeEnter(buffers, 80);
        m_pScheduler->RelativeEnter(publish, 0);
        m_pScheduler->RelativeEnter(change, 40);
    });
    producer.join();
    for (int i = 0; i < 20 && m_log.Size() < 3; ++i)
        Step(10);
    // The pass that ran the last callback has ended.
    Step(0);
    ASSERT_EQ(m_log.Ids(), (std::vector<int>{1, 2, 3}));

    // The watch on the player composite saw the 22 values added in table order, the watches
    // on two of them their changes.
    std::vector<Event> events = response->Events();
    ASSERT_EQ(events.size(), 24u);
    for (size_t i = 0; i < 22; ++i)
        EXPECT_EQ(events[i], (Event{LOG_EVENT_ADDED, playerId + 1 + static_cast<uint32_t>(i), playerId})) << i;
    EXPECT_EQ(events[22], (Event{LOG_EVENT_MODIFIED, stats->m_pLost->GetId(), playerId}));
    EXPECT_EQ(events[23], (Event{LOG_EVENT_MODIFIED, stats->m_pBufferingMode->GetId(), playerId}));
    CQZString lostName;
    lostName.Format("PlaybackEngine%p.Player%ld.Lost", static_cast<void*>(m_pScheduler), 1);
    int32_t lost = 0;
    EXPECT_EQ(m_pRegistry->GetIntByName(lostName, lost), QZR_OK);
    EXPECT_EQ(lost, 3);

    // The buffers' storage came from class 3 of the allocator and waits there; the
    // allocator's own callback trims the idle class as time passes.
    EXPECT_EQ(blockSizes, std::vector<size_t>(20, 511));
    EXPECT_EQ(allocator->GetPooledCount(3), 20u);
    uint32_t elapsed = 0;
    while (allocator->GetPooledCount(3) == 20 && elapsed < 60000) {
        Step(50);
        elapsed += 50;
    }
    EXPECT_EQ(allocator->GetPooledCount(3), 18u);
    EXPECT_GE(elapsed, CMediumBlockAllocator::kTrimIntervalMs);

    OnEngine([&] {
        uint32_t lostId = stats->m_pLost->GetId();
        uint32_t modeId = stats->m_pBufferingMode->GetId();
        delete stats;
        watch->ClearWatchById(lostId);
        watch->ClearWatchById(modeId);
        watch->ClearWatchById(playerId);
        watch->Release();
        EXPECT_EQ(m_pRegistry->GetNumPropsById(playerId), 0u);
    });
    EXPECT_EQ(response->Events().back().event, LOG_EVENT_DELETED);
    CQZBuffer::ReleaseAllocator();
    allocator->SetScheduler(nullptr);
    EXPECT_EQ(allocator->Release(), 0u);
    response->Release();
    publish->Release();
    change->Release();
    buffers->Release();
}

} // namespace
