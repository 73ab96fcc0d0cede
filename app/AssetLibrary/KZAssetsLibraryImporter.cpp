/*
 * Keeps the camera-roll videos in the media library in step with the device's assets library.
 * Entering the foreground or a change of the assets library requests a sync, which puts an access
 * check and then the sync itself on the serial accessQueue_; the sync runs a collection operation
 * on importQueue_ and reconciles its list into the media library. A denied check removes the
 * camera-roll items instead. Going to the background cancels queued work and resets the check,
 * whose state is guarded by authorizationStateLock_. Queued blocks and notification observers hold
 * the importer weakly.
 */
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ApplicationSupport/KZProcessorCount.h"
#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZAssetsLibraryAssetCollectionOperation.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSError+KZ.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

namespace {

// Below this the platform answered the access check without asking the user.
constexpr double kPromptlessCheckSecs = 0.5;

KZMediaQueryPtr cameraRollQuery() {
    auto query = KZMediaQuery::recordedVideosQuerySortedBy("");
    query->setItemSortingKey("");
    return query;
}

// "%@" filled with the argument, the way the localised format texts take it.
std::string formatWithObject(const std::string& format, const std::string& argument) {
    // Only the first placeholder is filled: "No access on %@." with "iPad" gives "No access on
    // iPad."; a format without one comes back unchanged.
    const auto at = format.find("%@");
    return at == std::string::npos ? format : format.substr(0, at) + argument + format.substr(at + 2);
}

KZAssetsLibraryImporter::Environment completed(KZAssetsLibraryImporter::Environment environment) {
    if (!environment.assetsLibrary) environment.assetsLibrary = std::make_shared<ALAssetsLibrary>();
    if (!environment.mediaLibrary) environment.mediaLibrary = KZMediaLibrary::sharedMediaLibrary();
    if (!environment.clock) environment.clock = KZImporterClock::systemClock();
    if (!environment.canExportToContainerType) environment.canExportToContainerType = canExportToContainerType;
    if (!environment.noCameraAccessAlert) environment.noCameraAccessAlert = &KZAssetsLibraryImporter::noCameraAccessAlert;
    return environment;
}

NSOperationQueuePtr serialOperationQueue(const std::string& suffix) {
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setName(KZDispatchQueueNameWithSuffix(suffix));
    // One operation at a time, in the order added; accessQueue_ relies on this to finish a check
    // before the sync queued behind it.
    queue->setMaxConcurrentOperationCount(1);
    return queue;
}

}  // namespace

std::shared_ptr<KZAssetsLibraryImporter> KZAssetsLibraryImporter::sharedImporter() {
    // Never released: the importer lives as long as the process, so exit does not tear it down after
    // the queues it uses.
    static const auto* shared = new std::shared_ptr<KZAssetsLibraryImporter>(importerWithEnvironment({}));
    return *shared;
}

std::shared_ptr<KZAssetsLibraryImporter> KZAssetsLibraryImporter::importerWithEnvironment(Environment environment) {
    auto importer = std::make_shared<KZAssetsLibraryImporter>(std::move(environment));
    // start() needs shared_from_this(), which throws while the constructor runs, so it is a
    // separate step after make_shared. An importer made directly observes nothing until start() is
    // called.
    importer->start();
    return importer;
}

std::shared_ptr<UIAlertView> KZAssetsLibraryImporter::noCameraAccessAlert() {
    auto device = UIDevice::currentDevice();
    // Compared as numbers, not text: "10.0" ranks above "6.0" here, while plain string order would
    // put it below.
    const bool beforeSix = NSStringCompareNumeric(device->systemVersion(), "6.0") < 0;
    const std::string message =
        NSLocalizedString(beforeSix ? "NO_CAMERA_ACCESS_MESSAGE<iOS6" : "NO_CAMERA_ACCESS_MESSAGE>=iOS6");
    return std::make_shared<UIAlertView>(NSLocalizedString("NO_CAMERA_ACCESS_TITLE"),
                                         formatWithObject(message, device->model()),
                                         std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                         std::vector<std::string>{});
}

KZAssetsLibraryImporter::KZAssetsLibraryImporter(Environment environment)
    : environment_(completed(std::move(environment))), assetsLibrary_(environment_.assetsLibrary) {
    appInForeground_ = UIApplication::sharedApplication()->applicationState() != UIApplicationState::Background;
    accessQueue_ = serialOperationQueue("KZAssetsLibraryAccess");
    importQueue_ = serialOperationQueue("KZAssetsLibraryImport");
    thumbnailQueue_ = std::make_shared<NSOperationQueue>();
    thumbnailQueue_->setName(KZDispatchQueueNameWithSuffix("KZAssetsLibraryThumbnail"));
    thumbnailQueue_->setMaxConcurrentOperationCount(KZMaximumConcurrentOperationCountForMode(
        KZApplicationSettings::sharedInstance()->cameraRollImageExtractionConcurrencyMode()));
    // Thumbnail operations wait here until an access check has its answer or the app enters the
    // background.
    thumbnailQueue_->setSuspended(true);
}

void KZAssetsLibraryImporter::start() {
    subscribeToAssetsLibraryNotifications();
    std::weak_ptr<KZAssetsLibraryImporter> weak =
        std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (KZAssetsLibraryImporter::*handler)(const NSNotification&)) {
        center.addObserver(this, name, Value(), [weak, handler](const NSNotification& notification) {
            if (auto importer = weak.lock()) ((*importer).*handler)(notification);
        });
    };
    observe(UIApplicationWillEnterForegroundNotification, &KZAssetsLibraryImporter::applicationWillEnterForeground);
    observe(UIApplicationDidBecomeActiveNotification, &KZAssetsLibraryImporter::applicationDidBecomeActive);
    observe(UIApplicationWillResignActiveNotification, &KZAssetsLibraryImporter::applicationWillResignActive);
    observe(UIApplicationDidEnterBackgroundNotification, &KZAssetsLibraryImporter::applicationDidEnterBackground);
}

KZAssetsLibraryImporter::~KZAssetsLibraryImporter() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    accessQueue_->cancelAllOperations();
    importQueue_->cancelAllOperations();
    // A suspended queue starts nothing, so it is resumed to let the pending thumbnail operations
    // end with the error passed below.
    thumbnailQueue_->setSuspended(false);
    cancelAllThumbnailOperationsWithError(
        NSError::errorWithDomain(KZErrorDomain, -5, {{NSLocalizedDescriptionKey, Value("Dealloc AssetsLibraryImporter")}}));
}

// ---- App state ----

void KZAssetsLibraryImporter::applicationWillEnterForeground(const NSNotification&) {
    // Set before the sync request below, since a check or sync that finds it false returns at
    // once. The old answer is dropped because the user may have changed the permission while the
    // app was away, and thumbnails wait for the new one.
    appInForeground_ = true;
    resetAuthorizationCheck();
    thumbnailQueue_->setSuspended(true);
    subscribeToAssetsLibraryNotifications();
    // Checking access can bring up the system's permission prompt, so nothing is requested here
    // until the first-run sequence has passed.
    if (KZApplicationSettings::sharedInstance()->firstRunSequencePassed()) requestLibrarySync();
}

void KZAssetsLibraryImporter::applicationDidEnterBackground(const NSNotification&) {
    // Cleared first so that an operation starting meanwhile returns early. Cancelling does not
    // interrupt a running check; the reset makes its late answer miss the expected ticket.
    appInForeground_ = false;
    unsubscribeFromAssetsLibraryNotifications();
    resetAuthorizationCheck();
    accessQueue_->cancelAllOperations();
    importQueue_->cancelAllOperations();
    thumbnailQueue_->setSuspended(false);
}

void KZAssetsLibraryImporter::subscribeToAssetsLibraryNotifications() {
    std::lock_guard lock(subscriptionMutex_);
    // start() and the return to the foreground both call this; without the flag a second observer
    // would be added and one library change would request two syncs.
    if (subscribedToAssetsLibraryNotifications_) return;
    subscribedToAssetsLibraryNotifications_ = true;
    std::weak_ptr<KZAssetsLibraryImporter> weak =
        std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
    NSNotificationCenter::defaultCenter().addObserver(
        this, ALAssetsLibraryChangedNotification, Value(assetsLibrary_), [weak](const NSNotification& notification) {
            if (auto importer = weak.lock()) importer->assetsLibraryChanged(notification);
        });
}

void KZAssetsLibraryImporter::unsubscribeFromAssetsLibraryNotifications() {
    std::lock_guard lock(subscriptionMutex_);
    if (!subscribedToAssetsLibraryNotifications_) return;
    subscribedToAssetsLibraryNotifications_ = false;
    NSNotificationCenter::defaultCenter().removeObserver(this, ALAssetsLibraryChangedNotification, Value(assetsLibrary_));
}

void KZAssetsLibraryImporter::assetsLibraryChanged(const NSNotification&) {
    if (appInForeground_) requestLibrarySync();
}

// ---- Access check ----

bool KZAssetsLibraryImporter::accessGranted() const {
    if (!appInForeground_) return false;
    std::lock_guard lock(authorizationStateLock_);
    return authorizationCheckCompleted_ && accessGranted_;
}

bool KZAssetsLibraryImporter::accessChoiceDisplayedThisSession() const {
    std::lock_guard lock(authorizationStateLock_);
    return accessChoiceDisplayedThisSession_;
}

void KZAssetsLibraryImporter::resetAuthorizationCheck() {
    // Goes back to the state before a check, so that the next queued one runs.
    // accessChoiceDisplayedThisSession_ is left alone: it has to outlast trips to the background.
    std::lock_guard lock(authorizationStateLock_);
    expectedAuthorizationCheckTicket_ = 0;
    authorizationCheckStarted_ = false;
    authorizationCheckCompleted_ = false;
    authorizationError_ = nullptr;
    accessGranted_ = false;
}

void KZAssetsLibraryImporter::requestLibrarySync() {
    std::uint32_t ticket = lastSyncRequestTicket_.load();
    // A failed exchange reloads ticket and tries again, so concurrent callers draw different
    // tickets. After success ticket still holds the old value: if it was 4, and 5 follows, 5 is
    // stored and nextTicket(ticket) below is again 5.
    while (!lastSyncRequestTicket_.compare_exchange_weak(ticket, nextTicket(ticket))) {
    }
    queueAuthorizationCheck();
    queueLibrarySyncWithRequestTicket(nextTicket(ticket));
}

void KZAssetsLibraryImporter::queueAuthorizationCheck() {
    std::uint32_t ticket = 0;
    {
        std::lock_guard lock(authorizationStateLock_);
        lastAuthorizationCheckTicket_ = nextTicket(lastAuthorizationCheckTicket_);
        ticket = lastAuthorizationCheckTicket_;
    }
    std::weak_ptr<KZAssetsLibraryImporter> weak =
        std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
    accessQueue_->addOperationWithBlock([weak, ticket] {
        if (auto importer = weak.lock()) importer->runAuthorizationCheck(ticket);
    });
}

void KZAssetsLibraryImporter::runAuthorizationCheck(std::uint32_t ticket) {
    if (!appInForeground_) return;
    {
        std::lock_guard lock(authorizationStateLock_);
        // Requests since the last reset share one check: the first sets the flag, later ones
        // return here and keep its answer.
        if (authorizationCheckStarted_) return;
        authorizationCheckStarted_ = true;
        expectedAuthorizationCheckTicket_ = ticket;
    }
    auto self = std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
    // Holds accessQueue_ until the library answers, which may take as long as the user looks at
    // the prompt, so the sync behind it cannot run early.
    KZExecuteBlockOnMainDispatchQueueAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& semaphore) {
        const double startTime = environment_.clock->now();
        auto finished = std::make_shared<bool>(false);
        // Called on the main thread only; the first call counts.
        auto finish = [self, ticket, startTime, finished, semaphore](const NSErrorPtr& error) {
            if (*finished) return;
            *finished = true;
            const double duration = std::max(0.0, self->environment_.clock->now() - startTime);
            self->finishAuthorizationCheckWithTicket(ticket, duration, error);
            semaphore->signal();
        };
        assetsLibrary_->enumerateGroupsWithTypes(
            ALAssetsGroupAlbum | ALAssetsGroupSavedPhotos,
            [finish](const ALAssetsGroupPtr&, bool* stop) {
                *stop = true;
                // The first callback already proves access, a null group from an empty library
                // included, so the enumeration need not go on.
                finish(nullptr);
            },
            [finish](const NSErrorPtr& error) { finish(error); });
    });
}

void KZAssetsLibraryImporter::finishAuthorizationCheckWithTicket(std::uint32_t ticket, double durationSecs,
                                                                 const NSErrorPtr& error) {
    if (!appInForeground_) return;
    {
        std::lock_guard lock(authorizationStateLock_);
        // If the app went to the background and came back while check 3 waited for the user, the
        // reset left 0 expected; 3 differs from 0 and the late answer is dropped. The check queued
        // on the return then runs afresh.
        if (ticket != expectedAuthorizationCheckTicket_) return;
        expectedAuthorizationCheckTicket_ = 0;
        authorizationCheckCompleted_ = true;
        authorizationError_ = error;
        accessGranted_ = error == nullptr;
    }
    // Resumed whatever the outcome; after a denial the waiting thumbnails would otherwise stay
    // stuck.
    thumbnailQueue_->setSuspended(false);
    if (!error) {
        // Access re-arms the alert, so a later denial can show it again.
        KZApplicationSettings::sharedInstance()->setCameraAccessAlertDisplayed(false);
    } else if (ALAssetsLibraryIsAccessDeniedError(error)) {
        finishDeniedCheck(durationSecs);
    }
    // Any other failure (a missing or unmounted folder) is no denial: the check ends without access,
    // and the library keeps its camera-roll items.
}

void KZAssetsLibraryImporter::finishDeniedCheck(double durationSecs) {
    deleteMediaItemsFromLibrary();
    resetPersistentImportFlags();
    auto settings = KZApplicationSettings::sharedInstance();
    // A denial after 0.1 s came from a stored choice, so the app explains it with its own alert,
    // once until a check succeeds. One after 3 s means the user has just answered the prompt; that
    // is only remembered, and keeps the alert away in later checks of this session.
    if (durationSecs < kPromptlessCheckSecs) {
        bool choiceDisplayed = false;
        {
            std::lock_guard lock(authorizationStateLock_);
            choiceDisplayed = accessChoiceDisplayedThisSession_;
        }
        if (!settings->cameraAccessAlertDisplayed() && !choiceDisplayed) {
            if (auto alert = environment_.noCameraAccessAlert()) alert->show();
            settings->setCameraAccessAlertDisplayed(true);
        }
    } else {
        std::lock_guard lock(authorizationStateLock_);
        accessChoiceDisplayedThisSession_ = true;
    }
}

// ---- Sync ----

void KZAssetsLibraryImporter::queueLibrarySyncWithRequestTicket(std::uint32_t) {
    std::weak_ptr<KZAssetsLibraryImporter> weak =
        std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
    accessQueue_->addOperationWithBlock([weak] {
        if (auto importer = weak.lock()) importer->runLibrarySync();
    });
}

void KZAssetsLibraryImporter::runLibrarySync() {
    if (!appInForeground_) return;
    {
        std::lock_guard lock(authorizationStateLock_);
        if (!authorizationCheckStarted_) return;
        if (authorizationCheckCompleted_ && !accessGranted_) return;
    }
    auto settings = KZApplicationSettings::sharedInstance();
    auto library = environment_.mediaLibrary;
    // Waits on accessQueue_ for work on importQueue_; on the same serial queue the collection
    // could never start. A cancel on entering the background still ends the wait, because the
    // cancelled operation runs and calls its completion block.
    KZExecuteBlockAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& semaphore) {
        isSyncing_ = true;
        const bool first = !settings->initialCameraRollImportCompleted();
        auto self = std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
        auto operation = std::make_shared<KZAssetsLibraryAssetCollectionOperation>(
            assetsLibrary_, 10,
            [library, first](const std::vector<KZMediaItemPtr>& items, const NSErrorPtr&) {
                if (!library) return;
                // Needs the complete list in one call: camera-roll items missing from it are
                // dropped, which is how deleteMediaItemsFromLibrary() clears them with an empty
                // list. A cancelled or failed collection does not get here, so the library keeps
                // its items.
                library->reconcileItems(items, cameraRollQuery(),
                                        first ? Value(ValueDictionary{{KZMediaOperationTagsInitialImportKey, Value(true)}})
                                              : Value());
            },
            [self, settings, semaphore](std::uint32_t, const NSErrorPtr& error) {
                if (!error && !settings->initialCameraRollImportCompleted()) {
                    // Set on success only, so an interrupted first import carries the
                    // initial-import tag again next time.
                    settings->setInitialCameraRollImportCompleted(true);
                }
                self->isSyncing_ = false;
                semaphore->signal();
            });
        auto exportTest = environment_.canExportToContainerType;
        operation->setExportTest(exportTest);
        auto clock = environment_.clock;
        operation->setClock([clock] { return clock->now(); });
        importQueue_->addOperation(operation);
    });
}

void KZAssetsLibraryImporter::deleteMediaItemsFromLibrary() {
    if (environment_.mediaLibrary) environment_.mediaLibrary->reconcileItems({}, cameraRollQuery(), Value());
}

void KZAssetsLibraryImporter::resetPersistentImportFlags() {
    // Makes the next sync tag its items as an initial import again, since a denial has removed the
    // earlier ones.
    KZApplicationSettings::sharedInstance()->setInitialCameraRollImportCompleted(false);
}
