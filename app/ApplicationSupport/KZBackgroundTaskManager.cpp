/*
 * Maps many app-level tasks, held under generated identifiers, onto one system background task
 * that is begun when first needed and given back when the map empties or the time expires. On
 * expiry the handlers run, finite tasks are dropped and unlimited ones stay in the map. A later
 * location update then begins a new system task and calls their start handlers. The recursive lock
 * lets these methods call one another, and lets handlers call back in, on the thread that already
 * holds it.
 */
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"

#include "app/ApplicationSupport/KZUniqueIdentifier.h"

std::shared_ptr<KZBackgroundTaskManager> KZBackgroundTaskManager::sharedManager() {
    static auto manager = create();
    return manager;
}

std::shared_ptr<KZBackgroundTaskManager> KZBackgroundTaskManager::create() {
    std::shared_ptr<KZBackgroundTaskManager> manager(new KZBackgroundTaskManager());
    // The delegate is set here because the constructor has no shared_ptr to its own object yet.
    manager->locationManager_->setDelegate(manager);
    return manager;
}

KZBackgroundTaskManager::KZBackgroundTaskManager() : locationManager_(std::make_shared<CLLocationManager>()) {}

bool KZBackgroundTaskManager::infiniteTaskAvailable() {
    return CLLocationManager::significantLocationChangeMonitoringAvailable();
}

std::string KZBackgroundTaskManager::beginBackgroundTaskWithExpirationHandler(std::function<void()> expirationHandler) {
    std::lock_guard lock(lock_);
    return beginBackgroundTaskInfinite(false, nullptr, std::move(expirationHandler));
}

std::string KZBackgroundTaskManager::beginInfiniteBackgroundTaskWithStartHandler(std::function<void()> startHandler,
                                                                                 std::function<void()> expirationHandler) {
    std::lock_guard lock(lock_);
    if (!infiniteTaskAvailable()) return KZBackgroundTaskInvalid;
    return beginBackgroundTaskInfinite(true, std::move(startHandler), std::move(expirationHandler));
}

std::string KZBackgroundTaskManager::beginBackgroundTaskInfinite(bool infinite, std::function<void()> startHandler,
                                                                 std::function<void()> expirationHandler) {
    // Expiry calls handlers from a copy of the map and then clears the map itself. A finite task
    // begun by a handler would be dropped without its own handler having run, so beginning is
    // refused meanwhile.
    if (executingExpirationHandlers_) return KZBackgroundTaskInvalid;
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active) return KZBackgroundTaskInvalid;
    if (backgroundTaskIdentifier_ == UIBackgroundTaskInvalid) beginOSBackgroundTask();
    // The system may refuse as well. The check comes before the map is touched, so a refusal
    // leaves no entry behind.
    if (backgroundTaskIdentifier_ == UIBackgroundTaskInvalid) return KZBackgroundTaskInvalid;

    std::string identifier = KZUniqueIdentifier::generateUUID();
    std::shared_ptr<KZBackgroundTask> task;
    if (infinite) {
        auto unlimited = std::make_shared<KZInfiniteBackgroundTask>();
        unlimited->setStartHandler(std::move(startHandler));
        task = unlimited;
    } else {
        task = std::make_shared<KZBackgroundTask>();
    }
    task->setIdentifier(identifier);
    task->setExpirationHandler(std::move(expirationHandler));
    backgroundTaskMap_[identifier] = task;
    // The flag keeps monitoring from being started again for a second unlimited task.
    if (infinite && !infiniteTaskRequested_) setupInfiniteTaskDependencies();
    return identifier;
}

bool KZBackgroundTaskManager::beginOSBackgroundTask() {
    // The system holds this handler for as long as the task lasts. A weak pointer keeps it from
    // prolonging the manager's life, and an expiry after the manager is gone does nothing.
    std::weak_ptr<NSObject> weak = weak_from_this();
    backgroundTaskIdentifier_ = UIApplication::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weak] {
        if (auto self = std::static_pointer_cast<KZBackgroundTaskManager>(weak.lock())) {
            self->executeExpirationHandlersAndRemoveFiniteTasks(true, false);
        }
    });
    return backgroundTaskIdentifier_ != UIBackgroundTaskInvalid;
}

void KZBackgroundTaskManager::endBackgroundTask(const std::string& identifier) {
    std::lock_guard lock(lock_);
    // Only noted during the expiry run, which does the removal afterwards. Erasing here could
    // empty the map and give back the system task while other handlers are still waiting to run.
    if (executingExpirationHandlers_) {
        identifiersOfTasksEndedByExpirationHandlers_.insert(identifier);
        return;
    }
    // An unknown identifier, KZBackgroundTaskInvalid included, erases nothing, so callers may pass
    // on whatever a begin call returned.
    backgroundTaskMap_.erase(identifier);
    if (!hasInfiniteTaks()) cleanupInfiniteTaskDependencies();
    if (backgroundTaskMap_.empty()) endOSBackgroundTask();
}

void KZBackgroundTaskManager::endOSBackgroundTask() {
    std::lock_guard lock(lock_);
    // Reached without a system task when, for example, an unlimited task is ended after an expiry
    // that has already given it back.
    if (backgroundTaskIdentifier_ == UIBackgroundTaskInvalid) return;
    UIApplication::sharedApplication()->endBackgroundTask(backgroundTaskIdentifier_);
    backgroundTaskIdentifier_ = UIBackgroundTaskInvalid;
}

// With a finite task A and an unlimited task B registered and the arguments true and false, both
// handlers run, A is removed, and B stays unless a handler ended it.
void KZBackgroundTaskManager::executeExpirationHandlersAndRemoveFiniteTasks(bool removeFiniteTasks, bool removeInfiniteTasks) {
    std::lock_guard lock(lock_);
    executingExpirationHandlers_ = true;
    identifiersOfTasksEndedByExpirationHandlers_.clear();
    callExpirationHandlersWithTaskMap(TaskMap(backgroundTaskMap_));
    clearBackgroundTaskMap(backgroundTaskMap_, removeFiniteTasks, removeInfiniteTasks);
    // Catches unlimited tasks that were ended by a handler, which the clearing above spares. It
    // must precede the next check, or location monitoring would go on for a task that no longer
    // exists.
    for (const auto& identifier : identifiersOfTasksEndedByExpirationHandlers_) backgroundTaskMap_.erase(identifier);
    identifiersOfTasksEndedByExpirationHandlers_.clear();
    if (!hasInfiniteTaks()) cleanupInfiniteTaskDependencies();
    // Given back even if unlimited tasks remain, because the granted time is over. The identifier
    // becomes invalid again, and the location callback needs that before it will begin a new
    // system task.
    endOSBackgroundTask();
    executingExpirationHandlers_ = false;
}

bool KZBackgroundTaskManager::isInfiniteBackgroundTaskActive() const {
    return hasInfiniteTaks();
}

bool KZBackgroundTaskManager::backgroundTaskRequested() const {
    std::lock_guard lock(lock_);
    return backgroundTaskIdentifier_ != UIBackgroundTaskInvalid;
}

bool KZBackgroundTaskManager::hasInfiniteTaks() const {
    std::lock_guard lock(lock_);
    // The kind of a task is told by its class alone; no flag is stored with it.
    for (const auto& [identifier, task] : backgroundTaskMap_) {
        if (std::dynamic_pointer_cast<KZInfiniteBackgroundTask>(task)) return true;
    }
    return false;
}

bool KZBackgroundTaskManager::infiniteTaskRequested() const {
    std::lock_guard lock(lock_);
    return infiniteTaskRequested_;
}

KZBackgroundTaskManager::TaskMap KZBackgroundTaskManager::backgroundTaskMap() const {
    std::lock_guard lock(lock_);
    return backgroundTaskMap_;
}

void KZBackgroundTaskManager::setupInfiniteTaskDependencies() {
    infiniteTaskRequested_ = true;
    locationManager_->startMonitoringSignificantLocationChanges();
}

void KZBackgroundTaskManager::cleanupInfiniteTaskDependencies() {
    infiniteTaskRequested_ = false;
    locationManager_->stopMonitoringSignificantLocationChanges();
}

void KZBackgroundTaskManager::callInfiniteTaskStartHandlers() {
    // The copy is needed because a start handler may begin or end tasks, which changes the map
    // during the walk. A task ended by an earlier handler in the same pass is therefore still
    // called.
    for (const auto& [identifier, task] : TaskMap(backgroundTaskMap_)) {
        auto unlimited = std::dynamic_pointer_cast<KZInfiniteBackgroundTask>(task);
        if (unlimited && unlimited->startHandler()) unlimited->startHandler()();
    }
}

void KZBackgroundTaskManager::callExpirationHandlersWithTaskMap(const TaskMap& tasks) {
    for (const auto& [identifier, task] : tasks) {
        // An empty handler is allowed and skipped; calling it would throw std::bad_function_call.
        if (task->expirationHandler()) task->expirationHandler()();
    }
}

void KZBackgroundTaskManager::clearBackgroundTaskMap(TaskMap& tasks, bool removeFiniteTasks, bool removeInfiniteTasks) {
    for (auto it = tasks.begin(); it != tasks.end();) {
        bool infinite = std::dynamic_pointer_cast<KZInfiniteBackgroundTask>(it->second) != nullptr;
        // The task's kind selects which of the two flags decides: with true and false, finite
        // tasks go and unlimited ones stay.
        if (infinite ? removeInfiniteTasks : removeFiniteTasks) {
            it = tasks.erase(it);
        } else {
            ++it;
        }
    }
}

void KZBackgroundTaskManager::locationManagerDidUpdateLocations(CLLocationManager&, const std::vector<CLLocation>&) {
    std::lock_guard lock(lock_);
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active) return;
    // Updates keep coming while monitoring is on. Only one that finds no system task held resumes
    // work, so start handlers are not called again during the same stretch of time.
    if (backgroundTaskIdentifier_ != UIBackgroundTaskInvalid) return;
    // The system task comes first so that the handlers work within granted time. If it is refused,
    // the identifier stays invalid and the next location tries again.
    if (beginOSBackgroundTask()) callInfiniteTaskStartHandlers();
}
