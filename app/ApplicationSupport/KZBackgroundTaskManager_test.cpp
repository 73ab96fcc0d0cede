/*
 * Drives a manager through the simulated application and location services: the tests set the
 * application state, force the expiry of background time and deliver locations by hand. They then
 * compare the manager's own view, its map and flags, with the number of system tasks the
 * application reports. Expiry takes effect within the call, whereas a location has to pass through
 * the main queue first, so it is followed by a drain before anything is checked.
 */
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"

#include <gtest/gtest.h>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

// Each test gets a manager of its own; the app goes to the background and comes back.
class BackgroundTaskManagerTest : public testing::Test {
protected:
    BackgroundTaskManagerTest() : home_("background-tasks") {
        // The manager refuses to begin tasks while the app is active, so most tests need this
        // state from the start.
        app_->setApplicationState(UIApplicationState::Background);
    }
    ~BackgroundTaskManagerTest() override {
        // Ends what a test left running while the manager still exists. The test body's locals are
        // already gone, so a task left registered must not have an expiration handler that refers
        // to them.
        app_->expireBackgroundTasks();
        app_->setApplicationState(UIApplicationState::Inactive);
    }

    // Locations reach delegates through the main queue: once a block queued after the delivery
    // has run, the delegate has had the location.
    static void deliverLocationAndDrain() {
        CLLocationManager::deliverLocation({46.0, 8.9, NSDate()});
        bool drained = false;
        DispatchQueue::main()->async([&] { drained = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return drained; }));
    }

    TemporaryHome home_;
    std::shared_ptr<UIApplication> app_ = UIApplication::sharedApplication();
    std::shared_ptr<KZBackgroundTaskManager> manager_ = KZBackgroundTaskManager::create();
    int wakeUps_ = 0;
};

TEST_F(BackgroundTaskManagerTest, NoTaskWhileTheAppIsActive) {
    app_->setApplicationState(UIApplicationState::Active);
    EXPECT_EQ(manager_->beginBackgroundTaskWithExpirationHandler([] {}), KZBackgroundTaskInvalid);
    EXPECT_EQ(manager_->beginInfiniteBackgroundTaskWithStartHandler([] {}, [] {}), KZBackgroundTaskInvalid);
    EXPECT_TRUE(manager_->backgroundTaskMap().empty());
    EXPECT_FALSE(manager_->backgroundTaskRequested());
    // The refused identifier can be handed back without a check and changes nothing.
    manager_->endBackgroundTask(KZBackgroundTaskInvalid);
    EXPECT_EQ(app_->backgroundTaskCount(), 0u);
}

TEST_F(BackgroundTaskManagerTest, FiniteTasksShareOneSystemTask) {
    std::string first = manager_->beginBackgroundTaskWithExpirationHandler([] {});
    std::string second = manager_->beginBackgroundTaskWithExpirationHandler([] {});
    EXPECT_NE(first, KZBackgroundTaskInvalid);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);
    EXPECT_EQ(app_->backgroundTaskCount(), 1u);
    manager_->endBackgroundTask(first);
    // Ending the first task must not take the shared system task away from the second.
    EXPECT_TRUE(manager_->backgroundTaskRequested());
    EXPECT_EQ(app_->backgroundTaskCount(), 1u);
    manager_->endBackgroundTask(second);
    EXPECT_FALSE(manager_->backgroundTaskRequested());
    EXPECT_EQ(app_->backgroundTaskCount(), 0u);
    EXPECT_FALSE(manager_->isInfiniteBackgroundTaskActive());
}

TEST_F(BackgroundTaskManagerTest, ExpiryDropsFiniteTasksAndAWakeUpResumesUnlimitedOnes) {
    std::vector<std::string> calls;
    // The identifier is not kept because this task is never ended by hand; the expiry removes it.
    manager_->beginBackgroundTaskWithExpirationHandler([&] { calls.push_back("finite expired"); });
    std::string unlimited = manager_->beginInfiniteBackgroundTaskWithStartHandler(
        [&] {
            calls.push_back("unlimited started");
            ++wakeUps_;
        },
        [&] { calls.push_back("unlimited expired"); });
    ASSERT_NE(unlimited, KZBackgroundTaskInvalid);
    EXPECT_TRUE(manager_->isInfiniteBackgroundTaskActive());
    EXPECT_TRUE(manager_->infiniteTaskRequested());
    EXPECT_TRUE(manager_->locationManager()->isMonitoringSignificantLocationChanges());
    EXPECT_TRUE(calls.empty()) << "beginning does not call the start handler";

    app_->expireBackgroundTasks();
    // Only the number of calls is checked. The map is ordered by generated identifiers, so which
    // of the two handlers runs first varies.
    EXPECT_EQ(calls.size(), 2u);
    ASSERT_EQ(manager_->backgroundTaskMap().size(), 1u);
    EXPECT_EQ(manager_->backgroundTaskMap().begin()->first, unlimited);
    // Monitoring has to survive the expiry, since a location update is what resumes the remaining
    // task.
    EXPECT_TRUE(manager_->locationManager()->isMonitoringSignificantLocationChanges());
    // An unlimited task can thus be registered while no system task is held: the two states are
    // separate.
    EXPECT_FALSE(manager_->backgroundTaskRequested());
    EXPECT_EQ(app_->backgroundTaskCount(), 0u);
    EXPECT_TRUE(manager_->isInfiniteBackgroundTaskActive());

    deliverLocationAndDrain();
    EXPECT_EQ(wakeUps_, 1);
    EXPECT_EQ(calls.back(), "unlimited started");
    EXPECT_TRUE(manager_->backgroundTaskRequested());
    EXPECT_EQ(app_->backgroundTaskCount(), 1u);

    // A second location while the new system task is held starts nothing.
    deliverLocationAndDrain();
    EXPECT_EQ(wakeUps_, 1);

    // Ending the last task stops the monitoring and gives back the system task begun by the
    // wake-up.
    manager_->endBackgroundTask(unlimited);
    EXPECT_FALSE(manager_->isInfiniteBackgroundTaskActive());
    EXPECT_FALSE(manager_->locationManager()->isMonitoringSignificantLocationChanges());
    EXPECT_EQ(app_->backgroundTaskCount(), 0u);
}

TEST_F(BackgroundTaskManagerTest, HandlersMayEndTasksButNotBeginThem) {
    std::string own;
    // The starting text tells a handler that never ran from one whose request was refused.
    std::string begunInside = "not called";
    // The handler captures the variable by reference because its value is assigned only after the
    // begin call returns. By the time of the expiry it holds the identifier.
    own = manager_->beginBackgroundTaskWithExpirationHandler([&] {
        manager_->endBackgroundTask(own);
        begunInside = manager_->beginBackgroundTaskWithExpirationHandler([] {});
    });
    std::string unlimited;
    // Expiry alone would keep this task, so an empty map afterwards shows that the end call made
    // inside the handler was honoured.
    unlimited = manager_->beginInfiniteBackgroundTaskWithStartHandler([] {}, [&] { manager_->endBackgroundTask(unlimited); });
    app_->expireBackgroundTasks();
    EXPECT_EQ(begunInside, KZBackgroundTaskInvalid);
    EXPECT_TRUE(manager_->backgroundTaskMap().empty()) << "the unlimited task ended itself from its handler";
    EXPECT_FALSE(manager_->infiniteTaskRequested());
    EXPECT_FALSE(manager_->locationManager()->isMonitoringSignificantLocationChanges());
}

TEST_F(BackgroundTaskManagerTest, UnlimitedTasksNeedLocationMonitoring) {
    NSUserDefaults::standardUserDefaults()->setBool(false, CLSignificantChangeAvailableKey);
    EXPECT_FALSE(KZBackgroundTaskManager::infiniteTaskAvailable());
    EXPECT_EQ(manager_->beginInfiniteBackgroundTaskWithStartHandler([] {}, [] {}), KZBackgroundTaskInvalid);
    EXPECT_FALSE(manager_->isInfiniteBackgroundTaskActive());
    // Finite tasks do not rely on location updates, so they can still be begun.
    EXPECT_NE(manager_->beginBackgroundTaskWithExpirationHandler([] {}), KZBackgroundTaskInvalid);
}

TEST_F(BackgroundTaskManagerTest, NoWakeUpWhileActive) {
    // A null expiration handler is accepted, and the expiry below passes over it.
    manager_->beginInfiniteBackgroundTaskWithStartHandler([&] { ++wakeUps_; }, nullptr);
    // The expiry releases the system task first. Otherwise the location would be ignored because a
    // task is held, and the test would not show that the active state prevents the wake-up.
    app_->expireBackgroundTasks();
    app_->setApplicationState(UIApplicationState::Active);
    deliverLocationAndDrain();
    EXPECT_EQ(wakeUps_, 0);
    EXPECT_FALSE(manager_->backgroundTaskRequested());
}

// These two helpers are static and work on the map they are given, so no fixture, manager or
// application state is involved.
TEST(BackgroundTaskMaps, ClearRemovesTheChosenKinds) {
    auto finite = std::make_shared<KZBackgroundTask>();
    auto unlimited = std::make_shared<KZInfiniteBackgroundTask>();
    int expired = 0;
    finite->setExpirationHandler([&] { ++expired; });
    KZBackgroundTaskManager::TaskMap tasks{{"a", finite}, {"b", unlimited}};
    KZBackgroundTaskManager::callExpirationHandlersWithTaskMap(tasks);
    // The unlimited task has no handler and is skipped, so the count is 1 for two tasks.
    EXPECT_EQ(expired, 1);
    // The copy has its own entries but shares the task objects, so erasing from it leaves the
    // original map complete for the second call.
    auto onlyFinite = tasks;
    KZBackgroundTaskManager::clearBackgroundTaskMap(onlyFinite, false, true);
    EXPECT_EQ(onlyFinite.count("a"), 1u);
    EXPECT_EQ(onlyFinite.size(), 1u);
    KZBackgroundTaskManager::clearBackgroundTaskMap(tasks, true, false);
    EXPECT_EQ(tasks.count("b"), 1u);
    EXPECT_EQ(tasks.size(), 1u);
}

}  // namespace
