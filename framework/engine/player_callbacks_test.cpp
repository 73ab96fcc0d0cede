// The player's scheduler callbacks: which interrupt interfaces each answers and when it is
// interrupt-safe, the statistics timer, and the removal of pending entries at Close.
#include "framework/engine/player_callbacks.h"

#include <gtest/gtest.h>

#include "framework/engine/player_test_fixture.h"
#include "framework/engine/qz_player.h"

namespace {

using engine_test::PlayerTest;

// A player whose timeline flags the test sets.
class FlagPlayer final : public QZPlayer {
public:
    void SetFlags(bool bInitialized, bool bStopped)
    {
        m_bInitialized = bInitialized;
        m_bStopped = bStopped;
    }
};

uint32_t CallbackRefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

bool CallbackAnswers(IUnknown* object, const GUID& iid)
{
    void* found = nullptr;
    if (QZ_FAILED(object->QueryInterface(iid, &found)))
        return false;
    static_cast<IUnknown*>(found)->Release();
    return found != nullptr;
}

TEST_F(PlayerTest, EachTimelineCallbackAnswersOnlyTheInterruptInterfacesOfItsFlags)
{
    struct Row {
        const char* name;
        QZPlayerCallback* callback;
        bool safe;
        bool only;
    };
    const Row rows[] = {
        {"system time", player->GetPlayerCallback(), false, false},
        {"interrupt-safe", player->GetInterruptSafeCallback(), true, false},
        {"interrupt-only", player->GetInterruptOnlyCallback(), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IUnknown* callback = static_cast<IQZCallback*>(row.callback);
        EXPECT_EQ(CallbackAnswers(callback, IID_IQZInterruptSafe), row.safe);
        EXPECT_EQ(CallbackAnswers(callback, IID_IQZInterruptOnly), row.only);
        EXPECT_TRUE(CallbackAnswers(callback, IID_IQZCallback));
        EXPECT_EQ(row.callback->IsInterruptOnly(), row.only);
    }
}

TEST(PlayerCallback, IsInterruptSafeOnlyWithItsFlagWhileThePlayerIsInitialisedAndNotStopped)
{
    auto* player = new FlagPlayer;
    player->AddRef();
    struct Case {
        bool flag;
        bool initialized;
        bool stopped;
        bool safe;
    };
    const Case cases[] = {
        {true, true, false, true},   {true, false, false, false}, {true, true, true, false},
        {true, false, true, false},  {false, true, false, false},
    };
    QZPlayerCallback* callback = player->GetInterruptSafeCallback();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << c.initialized << c.stopped);
        callback->SetInterruptSafe(c.flag);
        player->SetFlags(c.initialized, c.stopped);
        EXPECT_EQ(callback->IsInterruptSafe(), c.safe);
    }
    player->ClosePlayer();
    EXPECT_EQ(player->Release(), 0u);
}

TEST_F(PlayerTest, TheStatisticsTimerClearsItsPendingMarkWhenItRunsAndTheUpdateEntersItAgain)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    UpdateStatsCallback* timer = player->GetStatsCallback();
    EXPECT_TRUE(CallbackAnswers(timer, IID_IUnknown));
    EXPECT_FALSE(CallbackAnswers(timer, IID_IQZInterruptSafe));
    const uint32_t first = platform->Scheduler()->RelativeEnter(timer, 10);
    timer->SetPending(first);
    EXPECT_TRUE(timer->IsCallbackPending());
    platform->Pump(10);
    EXPECT_TRUE(timer->IsCallbackPending());
    EXPECT_NE(timer->GetPendingHandle(), first);

    // Switched off, the timer is taken out and not entered again.
    EXPECT_EQ(player->SetStatsGranularity(0xFFFFFFFF), QZR_OK);
    EXPECT_FALSE(timer->IsCallbackPending());
    platform->Pump(1000);
    EXPECT_FALSE(timer->IsCallbackPending());
}

TEST_F(PlayerTest, ClosingRemovesPendingTimelineAndStatisticsEntries)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    IQZScheduler* scheduler = player->GetScheduler();
    QZPlayerCallback* callbacks[] = {player->GetPlayerCallback(), player->GetInterruptSafeCallback(),
                                     player->GetInterruptOnlyCallback()};
    UpdateStatsCallback* timer = player->GetStatsCallback();
    // Kept alive past Close to see whether the scheduler still holds them.
    for (QZPlayerCallback* callback : callbacks) {
        callback->AddRef();
        callback->ScheduleRelative(scheduler, 30);
        EXPECT_EQ(CallbackRefCount(static_cast<IQZCallback*>(callback)), 3u);
    }
    timer->AddRef();
    timer->SetPending(scheduler->RelativeEnter(timer, 1000));
    EXPECT_EQ(CallbackRefCount(timer), 3u);

    player->ClosePlayer();
    for (QZPlayerCallback* callback : callbacks) {
        EXPECT_FALSE(callback->IsPending());
        EXPECT_EQ(callback->Release(), 0u);
    }
    EXPECT_EQ(timer->Release(), 0u);
    platform->Pump(2000);
}

} // namespace
