/*
 * Tests background tasks, the idle timer flag, the vendor identifier and the machine name on the
 * shared application and device. Tests that depend on settings or stored files use a fixture with
 * a temporary home, as the time budget is read from the user defaults and the identifier from the
 * home's Library directory. The application outlives each test, so the task tests end their tasks
 * and check that the count is back at 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

// Each test starts with empty user defaults in a home of its own.
class UIKitHomeTest : public testing::Test {
protected:
    // The test framework makes a new fixture object for each test, and with it a new home.
    TemporaryHome home_{"uikit"};
};

using BackgroundTasks = UIKitHomeTest;

TEST_F(BackgroundTasks, GrantedUntilEndedOrExpiredOnce) {
    auto app = UIApplication::sharedApplication();
    int expired = 0;
    auto first = app->beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
    // A task may do without a handler; it counts like any other.
    auto second = app->beginBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_NE(first, UIBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    EXPECT_EQ(app->backgroundTaskCount(), 2u);
    app->endBackgroundTask(second);
    // Ending a task twice, or ending the invalid one, must not count again: two tasks become one,
    // not fewer.
    app->endBackgroundTask(second);
    app->endBackgroundTask(UIBackgroundTaskInvalid);
    EXPECT_EQ(app->backgroundTaskCount(), 1u);

    app->expireBackgroundTasks();
    app->expireBackgroundTasks();
    EXPECT_EQ(expired, 1) << "a handler runs once";
    // Ending a task that has already expired has to be accepted and leave the count at 0.
    app->endBackgroundTask(first);
    EXPECT_EQ(app->backgroundTaskCount(), 0u);
}

TEST_F(BackgroundTasks, HandlerMayEndItsOwnTask) {
    auto app = UIApplication::sharedApplication();
    UIBackgroundTaskIdentifier task = UIBackgroundTaskInvalid;
    // The identifier is known only when begin returns, so the handler takes the variable by
    // reference; a copy would still hold the invalid value. Its call changes the set of tasks
    // while they are being expired.
    task = app->beginBackgroundTaskWithExpirationHandler([&] { app->endBackgroundTask(task); });
    app->expireBackgroundTasks();
    EXPECT_EQ(app->backgroundTaskCount(), 0u);
}

TEST_F(BackgroundTasks, BudgetSettingExpiresTasksOnTheMainQueue) {
    // Set before the tasks begin, and tiny so that the wait below is short.
    NSUserDefaults::standardUserDefaults()->setDouble(0.01, UIApplicationBackgroundTimeBudgetKey);
    auto app = UIApplication::sharedApplication();
    bool expired = false;
    UIBackgroundTaskIdentifier task = UIBackgroundTaskInvalid;
    task = app->beginBackgroundTaskWithExpirationHandler([&] {
        expired = true;
        app->endBackgroundTask(task);
    });
    auto ended = app->beginBackgroundTaskWithExpirationHandler([] { ADD_FAILURE() << "an ended task does not expire"; });
    app->endBackgroundTask(ended);
    // Nothing here expires the tasks directly: the handler has to run from the main run loop.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return expired; }));
    EXPECT_EQ(app->backgroundTaskCount(), 0u);
}

TEST(UIApplicationIdleTimer, FlagIsKept) {
    auto app = UIApplication::sharedApplication();
    EXPECT_FALSE(app->idleTimerDisabled());
    app->setIdleTimerDisabled(true);
    EXPECT_TRUE(app->idleTimerDisabled());
    // Put back, as later tests share the same application.
    app->setIdleTimerDisabled(false);
}

using VendorIdentifier = UIKitHomeTest;

TEST_F(VendorIdentifier, MadeOncePerHomeAndKept) {
    auto device = UIDevice::currentDevice();
    std::string identifier = device->identifierForVendor();
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens. The character at index 14
    // starts the third group and gives the version, 4 for a random one.
    ASSERT_EQ(identifier.size(), 36u);
    EXPECT_EQ(identifier[14], '4');
    EXPECT_EQ(device->identifierForVendor(), identifier);
    std::ifstream in(home_.path() + "/Library/identifierForVendor");
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, identifier);

    // A damaged file gives a new identifier.
    std::ofstream(home_.path() + "/Library/identifierForVendor") << "garbage\n";
    // The temporary stream was closed at the end of its statement, so the damaged text is in the
    // file by now.
    std::string replaced = device->identifierForVendor();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, identifier);

    // Another home, another identifier.
    std::string other = home_.path() + "-other";
    // This directory lies beside the fixture's home, not in it, so the test removes it itself.
    std::filesystem::create_directories(other);
    NSSetHomeDirectory(other);
    EXPECT_NE(device->identifierForVendor(), replaced);
    // The home is a process-wide setting. Back in the first one, the identifier stored there has
    // to be found again, not made anew.
    NSSetHomeDirectory(home_.path());
    std::filesystem::remove_all(other);
    EXPECT_EQ(device->identifierForVendor(), replaced);
}

TEST(UIDeviceMachine, ReportsTheKernelsMachineName) {
    // The name depends on the hardware, so the test asks just for some text.
    EXPECT_FALSE(UIDevice::currentDevice()->machine().empty());
}

}  // namespace
