#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/ApplicationSupport/KZBackgroundTask.h"
#include "platform/device/cl_location_manager.h"
#include "platform/uikit/ui_application.h"

// The identifier returned when no task was begun.
inline const char* const KZBackgroundTaskInvalid = "KZBackgroundTaskInvalid";

// Lets many components share one system background task while the app is not active, and keeps
// unlimited tasks going past the system's time limit by waking the app on significant location
// changes. Every operation may be called from any thread; they hold one recursive lock, so a handler
// may end its own task from inside the expiry run.
class KZBackgroundTaskManager : public NSObject, public CLLocationManagerDelegate {
public:
    using TaskMap = std::map<std::string, std::shared_ptr<KZBackgroundTask>>;

    static std::shared_ptr<KZBackgroundTaskManager> sharedManager();
    // A manager of its own with its location manager (the shared one is made this way).
    static std::shared_ptr<KZBackgroundTaskManager> create();
    // Whether the machine can monitor significant location changes, which keeps an unlimited task alive.
    static bool infiniteTaskAvailable();

    std::string beginBackgroundTaskWithExpirationHandler(std::function<void()> expirationHandler);
    // KZBackgroundTaskInvalid when unlimited tasks are not available.
    std::string beginInfiniteBackgroundTaskWithStartHandler(std::function<void()> startHandler,
                                                            std::function<void()> expirationHandler);
    void endBackgroundTask(const std::string& identifier);

    // True while an unlimited task is registered.
    bool isInfiniteBackgroundTaskActive() const;
    bool backgroundTaskRequested() const;
    bool hasInfiniteTaks() const;
    bool infiniteTaskRequested() const;
    // A snapshot of the registered tasks.
    TaskMap backgroundTaskMap() const;
    const std::shared_ptr<CLLocationManager>& locationManager() const { return locationManager_; }

    static void callExpirationHandlersWithTaskMap(const TaskMap& tasks);
    static void clearBackgroundTaskMap(TaskMap& tasks, bool removeFiniteTasks, bool removeInfiniteTasks);

    // The wake-up: begins a new system task in the background and resumes the unlimited tasks.
    void locationManagerDidUpdateLocations(CLLocationManager& manager, const std::vector<CLLocation>& locations) override;

private:
    KZBackgroundTaskManager();

    std::string beginBackgroundTaskInfinite(bool infinite, std::function<void()> startHandler,
                                            std::function<void()> expirationHandler);
    bool beginOSBackgroundTask();
    void endOSBackgroundTask();
    void executeExpirationHandlersAndRemoveFiniteTasks(bool removeFiniteTasks, bool removeInfiniteTasks);
    void setupInfiniteTaskDependencies();
    void cleanupInfiniteTaskDependencies();
    void callInfiniteTaskStartHandlers();

    mutable std::recursive_mutex lock_;
    std::shared_ptr<CLLocationManager> locationManager_;
    TaskMap backgroundTaskMap_;
    UIBackgroundTaskIdentifier backgroundTaskIdentifier_ = UIBackgroundTaskInvalid;
    bool executingExpirationHandlers_ = false;
    std::set<std::string> identifiersOfTasksEndedByExpirationHandlers_;
    bool infiniteTaskRequested_ = false;
};
