#include "platform/uikit/ui_application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/foundation/ns_path_utilities.h"
#include "tests/support/process_temporary_paths.h"

namespace {

std::atomic<bool> blockRunning{false};

// Stands for the shared objects that blocks use: being destroyed while a block still runs ends the
// process with status 3.
struct StaticInUse {
    ~StaticInUse() {
        if (!blockRunning) return;
        static const char message[] = "a static object was destroyed under a running dispatch block\n";
        (void)!::write(STDERR_FILENO, message, sizeof message - 1);
        std::_Exit(3);
    }
} staticInUse;

// Starts a block that is still running when the app ends, then ends the app.
class BusyAtExitDelegate : public UIResponder, public UIApplicationDelegate {
public:
    void applicationWillTerminate(UIApplication&) override { std::fputs("termination steps ran\n", stderr); }
    bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const ValueDictionary&) override {
        auto started = DispatchSemaphore::create();
        DispatchQueue::global()->async([started] {
            blockRunning = true;
            started->signal();
            DispatchSemaphore::create()->wait();
        });
        started->wait();
        app.terminate();
        return true;
    }
};

// As main() does: the returned status is the process's exit status. The app's home is one of its own,
// which it only reads from (no file there: empty user defaults).
void runBusyApp() {
    NSSetHomeDirectory(processTemporaryPath("mirovo-home-uikit-main").string());
    NSClassRegistry::registerClass<BusyAtExitDelegate>("BusyAtExitDelegate");
    char name[] = "app";
    char* argv[] = {name, nullptr};
    std::exit(UIApplicationMain(1, argv, nullptr, "BusyAtExitDelegate"));
}

TEST(UIApplicationMain, EndsAfterTheTerminationStepsWithoutDestroyingWhatRunningBlocksUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runBusyApp(), testing::ExitedWithCode(0), "termination steps ran");
}

}  // namespace
