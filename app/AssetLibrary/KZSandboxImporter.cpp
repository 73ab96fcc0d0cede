/*
 * Brings the library in step with the document folder by cycles of scan, compare, delete and
 * import. A scanner waits in queuedScanners_ until its block on importerQueue_ moves it to
 * activeScanner_ and works with it; a block whose scanner was replaced or canceled meanwhile does
 * nothing. Monitor events and app activation set cycles off, and a cycle queues its own scanner
 * again until it finds nothing left to change. The app-state methods run outside the importer
 * queue, so scannerLock_ and monitorsLock_ guard the lists both sides touch.
 */
#include "app/AssetLibrary/KZSandboxImporter.h"

#include <algorithm>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZDocumentLinks.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_directory_enumerator.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

std::shared_ptr<KZSandboxImporter> KZSandboxImporter::sharedImporter() {
    // Never released: the importer lives as long as the process, so exit does not tear it down after
    // the queues it uses.
    static const auto* shared = new std::shared_ptr<KZSandboxImporter>(importerWithClock(KZImporterClock::systemClock()));
    return *shared;
}

std::shared_ptr<KZSandboxImporter> KZSandboxImporter::importerWithClock(KZImporterClockPtr clock,
                                                                        std::shared_ptr<KZMediaLibrary> library) {
    auto importer = std::make_shared<KZSandboxImporter>(std::move(clock), std::move(library));
    // start() cannot be part of the constructor: it needs weak_from_this(), which is empty until
    // the shared_ptr exists.
    importer->start();
    return importer;
}

const NSURL& KZSandboxImporter::rootDirectoryURL() {
    static const NSURL root = [] {
        // A fresh home has no document folder yet; the monitor needs one to watch.
        const NSURL documents = sandboxDocumentsDirectoryURL();
        NSFileManager::defaultManager().createDirectoryAtPath(documents.path(), true);
        return NSURLByResolvingSymlinksInPath(documents);
    }();
    return root;
}

KZSandboxImporter::KZSandboxImporter(KZImporterClockPtr clock, std::shared_ptr<KZMediaLibrary> library)
    : clock_(clock ? std::move(clock) : KZImporterClock::systemClock()),
      library_(std::move(library)),
      importerQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZSandboxImporter"))) {
    // The queue still runs its blocks one at a time; the target only gives them low priority.
    importerQueue_->setTarget(DispatchQueue::global(DispatchQueue::Priority::Low));
}

// A suspended dispatch queue must be resumed before its last reference goes, hence the exchange at
// the end, which resumes only if the flag was set.
KZSandboxImporter::~KZSandboxImporter() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    cancelAllScanners();
    cancelAllPlaybackPreparators();
    stopDirectoryMonitors();
    // Work still queued finds the importer gone and does nothing.
    if (importerQueueSuspended_.exchange(false)) importerQueue_->resume();
}

void KZSandboxImporter::start() {
    // A second pass would register the observers twice and could suspend the queue twice, while a
    // single resume is all that follows.
    if (started_) return;
    started_ = true;
    allowedToRun_ = UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active;
    if (!allowedToRun_) {
        importerQueue_->suspend();
        importerQueueSuspended_ = true;
    }
    std::weak_ptr<KZSandboxImporter> weak = weak_from_this();
    auto& center = NSNotificationCenter::defaultCenter();
    // The notification center keeps the block, so a strong reference in it would keep the importer
    // alive and its destructor, which removes the observers, would never run.
    center.addObserver(this, UIApplicationDidBecomeActiveNotification, Value(), [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    });
    center.addObserver(this, UIApplicationWillResignActiveNotification, Value(), [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->applicationWillResignActive();
    });
    queueDirectoryMonitorRestartWithRescanDelaySecs(2.0);
}

void KZSandboxImporter::applicationDidBecomeActive() {
    allowedToRun_ = true;
    // Scanner blocks parked during the suspension find their scanners gone after this, so only the
    // restart queued next does work once the queue resumes.
    cancelAllScanners();
    queueDirectoryMonitorRestartWithRescanDelaySecs(2.0);
    if (importerQueueSuspended_.exchange(false)) importerQueue_->resume();
}

void KZSandboxImporter::applicationWillResignActive() {
    // Cleared before the monitors are stopped, so that a restart already running on the queue
    // cannot leave new ones behind. Suspending holds back only blocks that have not begun; a
    // running one is reached through the cancel calls below.
    allowedToRun_ = false;
    // Dispatch suspensions are counted. The exchange lets a repeated resignation suspend just
    // once, matching the one resume on activation.
    if (!importerQueueSuspended_.exchange(true)) importerQueue_->suspend();
    cancelAllScanners();
    cancelAllPlaybackPreparators();
    stopDirectoryMonitors();
}

void KZSandboxImporter::directoryMonitor(const std::shared_ptr<KZDirectoryMonitor>&, const NSURL&) {
    // The monitors watch the document folder and the folders that hold the files its links lead to: a
    // write in any of them may change the document folder's files.
    queueLibraryUpdateWithDirectoryURL(rootDirectoryURL(), 1.0);
}

KZSandboxScannerPtr KZSandboxImporter::makeScanner(const NSURL& directoryURL, bool superior) const {
    return std::make_shared<KZSandboxScanner>(directoryURL, rootDirectoryURL(), std::set<NSURL>{}, superior, clock_);
}

bool KZSandboxImporter::queueScanner(const KZSandboxScannerPtr& scanner) {
    if (!scanner) return false;
    std::lock_guard lock(scannerLock_);
    // Replaced scanners are only collected in the loop and removed after it, so a refusal halfway
    // leaves the queue as it was.
    std::vector<KZSandboxScannerPtr> replaced;
    for (const auto& queued : queuedScanners_) {
        if (scanner->isSuperior()) {
            replaced.push_back(queued);
            continue;
        }
        // A waiting monitor restart makes an ordinary scan needless: it queues an update itself
        // when the folders are newer than the recorded date.
        if (queued->isSuperior()) return false;
        // With "/D/a" queued, a scanner for "/D" replaces it and one for "/D/a/b" is refused;
        // unrelated folders wait side by side. The active scanner is not looked at, so a change
        // during a scan can still queue the next one.
        const KZSandboxScannerPtr higher = scanner->higherLevelScanner(queued);
        if (higher == scanner) {
            replaced.push_back(queued);
        } else if (higher) {
            return false;
        }
    }
    std::erase_if(queuedScanners_, [&](const KZSandboxScannerPtr& queued) {
        return std::find(replaced.begin(), replaced.end(), queued) != replaced.end();
    });
    queuedScanners_.push_back(scanner);
    return true;
}

bool KZSandboxImporter::activateScanner(const KZSandboxScannerPtr& scanner) {
    std::lock_guard lock(scannerLock_);
    auto found = std::find(queuedScanners_.begin(), queuedScanners_.end(), scanner);
    // False means the scanner was replaced or canceled while its block waited; the caller must
    // then leave it alone.
    if (found == queuedScanners_.end()) return false;
    queuedScanners_.erase(found);
    activeScanner_ = scanner;
    return true;
}

void KZSandboxImporter::deactivateScanner(const KZSandboxScannerPtr& scanner) {
    std::lock_guard lock(scannerLock_);
    if (activeScanner_ == scanner) activeScanner_.reset();
}

void KZSandboxImporter::cancelAllScanners() {
    std::lock_guard lock(scannerLock_);
    queuedScanners_.clear();
    // Queued scanners need no cancel, as activateScanner fails once they are off the list. The
    // active one is in use on the importer queue and has to be told to stop.
    if (activeScanner_) activeScanner_->cancel();
    activeScanner_.reset();
}

std::vector<KZSandboxScannerPtr> KZSandboxImporter::queuedScanners() const {
    std::lock_guard lock(scannerLock_);
    return queuedScanners_;
}

KZSandboxScannerPtr KZSandboxImporter::activeScanner() const {
    std::lock_guard lock(scannerLock_);
    return activeScanner_;
}

void KZSandboxImporter::queueDirectoryMonitorRestartWithRescanDelaySecs(double delaySecs) {
    auto scanner = makeScanner(rootDirectoryURL(), true);
    if (!queueScanner(scanner)) return;
    std::weak_ptr<KZSandboxImporter> weak = weak_from_this();
    importerQueue_->async([weak, scanner, delaySecs] {
        auto self = weak.lock();
        if (!self || !self->activateScanner(scanner)) return;
        self->restartDirectoryMonitorsWithScanner(scanner, delaySecs);
        self->deactivateScanner(scanner);
    });
}

void KZSandboxImporter::restartDirectoryMonitorsWithScanner(const KZSandboxScannerPtr& scanner,
                                                           double rescanDelaySecs) {
    stopDirectoryMonitors();
    if (!scanner->buildSnapshotWithRegularFiles(false)) return;
    {
        std::lock_guard lock(monitorsLock_);
        // Tested under the lock that stopDirectoryMonitors takes: a resignation either is seen
        // here, or comes later and finds the new monitors in the list to stop.
        if (allowedToRun_) {
            std::vector<NSURL> folders;
            for (const auto& [url, directory] : scanner->directories()) folders.push_back(directory->directoryURL());
            // A file a link leads to is replaced in its own folder, where the document folder's monitor
            // sees nothing.
            for (const auto& folder : KZDocumentLinkTargetFolders())
                folders.push_back(NSURL::fileURLWithPathIsDirectory(folder.string(), true));
            for (const NSURL& folder : folders) {
                auto monitor = std::make_shared<KZDirectoryMonitor>(folder, importerQueue_, weak_from_this());
                monitors_.push_back(monitor);
                monitor->startMonitoring();
            }
        }
    }
    if (!allowedToRun_) return;
    // Nothing is scanned when no folder is newer than the last settled cycle, as after a relaunch
    // with an unchanged folder.
    if (isRecordedSandboxModDateEarlierThanDate(scanner->mostRecentlyModifiedDirectoryDate()))
        queueLibraryUpdateWithDirectoryURL(rootDirectoryURL(), rescanDelaySecs);
}

void KZSandboxImporter::stopDirectoryMonitors() {
    std::vector<KZDirectoryMonitorPtr> stopped;
    {
        std::lock_guard lock(monitorsLock_);
        // Taken out under the lock but stopped outside it, so stopMonitoring never runs with
        // monitorsLock_ held.
        stopped.swap(monitors_);
    }
    for (const auto& monitor : stopped) monitor->stopMonitoring();
}

std::vector<KZDirectoryMonitorPtr> KZSandboxImporter::monitors() const {
    std::lock_guard lock(monitorsLock_);
    return monitors_;
}

void KZSandboxImporter::queueLibraryUpdateWithDirectoryURL(const NSURL& directoryURL, double delaySecs) {
    queueLibraryUpdateWithScanner(makeScanner(directoryURL, false), delaySecs);
}

void KZSandboxImporter::queueLibraryUpdateWithScanner(const KZSandboxScannerPtr& scanner, double delaySecs) {
    if (!queueScanner(scanner)) return;
    std::weak_ptr<KZSandboxImporter> weak = weak_from_this();
    // The queue of scanners owns a waiting scanner; the block only finds it. Holding it here would keep the
    // scanner, and the clock it holds, alive for as long as the clock keeps the block.
    std::weak_ptr<KZSandboxScanner> waiting = scanner;
    clock_->dispatchAfter(std::max(delaySecs, 0.0), importerQueue_, [weak, waiting] {
        auto self = weak.lock();
        auto scanner = waiting.lock();
        if (!self || !scanner || !self->activateScanner(scanner)) return;
        self->updateLibraryWithScanner(scanner);
        self->deactivateScanner(scanner);
    });
}

// Runs one cycle on the importer queue. An early return records no date, so changes not dealt with
// still look newer at the next monitor restart and bring another update.
void KZSandboxImporter::updateLibraryWithScanner(const KZSandboxScannerPtr& scanner) {
    const std::int64_t start = clock_->monotonicMilliseconds();
    if (!scanner->buildSnapshotWithRegularFiles(true)) return;
    const std::int64_t scanned = clock_->monotonicMilliseconds();
    std::vector<KZMediaItemPtr> libraryItems;
    if (!fetchFromLibraryAllMediaItems(libraryItems, nullptr)) return;
    const std::int64_t fetched = clock_->monotonicMilliseconds();
    std::vector<KZMediaItemPtr> missing;
    std::vector<KZSandboxMediaFilePtr> added;
    std::vector<KZSandboxMediaFilePtr> unstable;
    scanner->compareWithLibraryMediaItems(libraryItems, missing, added, unstable);
    // A left-out file stays in the folder without a library item, so the comparison lists it as
    // added each time. Kept here, it would force a rescan in every cycle and the folder date would
    // never be recorded.
    std::erase_if(added, [this](const KZSandboxMediaFilePtr& file) { return leftOutFiles_.count(file->persistentID()) != 0; });
    const std::int64_t compared = clock_->monotonicMilliseconds();

    // Until the scanner can judge stability nothing is imported, though missing items are already
    // deleted; the cycle then repeats with the same scanner.
    const bool ready = scanner->isRegularFileStabilitySnapshotReady();
    bool rescan;
    if (!missing.empty()) {
        if (!deleteMediaItems(missing, scanner)) return;
        rescan = true;
    } else {
        rescan = !ready;
    }
    if (ready) {
        if (!added.empty()) {
            for (const auto& file : added) {
                // Checked before each file, so a resignation takes effect between two imports.
                if (scanner->isCanceled()) return;
                importMediaFile(file);
            }
            if (scanner->isCanceled()) return;
            // An import is followed by another cycle to confirm the result. Only a ready cycle
            // with nothing missing, added or unstable gets as far as recording the date.
            rescan = true;
        } else {
            rescan = rescan || !unstable.empty();
        }
    }
    if (rescan) {
        // The three spans add up to compared - start, without the time for deleting and importing:
        // 300 ms, 150 ms and 50 ms give 0.5 s.
        const double base = static_cast<double>((scanned - start) + (fetched - scanned) + (compared - fetched)) / 1000.0;
        // The scanner is queued again while still active. The caller's deactivateScanner then
        // clears only the active slot, and the queued entry stays.
        queueLibraryUpdateWithScanner(scanner, calcRescanDelayInSecsWithScanner(*scanner, base));
        return;
    }
    const std::optional<NSDate> date = scanner->mostRecentlyModifiedDirectoryDate();
    if (isRecordedSandboxModDateEarlierThanDate(date)) {
        // Recorded before the restart is queued: the restart renews the monitors for the present
        // folders, then finds the date no longer earlier and queues no further update, which ends
        // the chain.
        recordSandboxModDate(date);
        queueDirectoryMonitorRestartWithRescanDelaySecs(0.0);
    }
    scanner->reset();
}

double KZSandboxImporter::calcRescanDelayInSecsWithScanner(const KZSandboxScanner& scanner,
                                                          double baseProcessingTimeSecs) const {
    double delay = 1.5;
    if (scanner.isRegularFileStabilitySnapshotReady()) {
        double c = std::max(4.0 * baseProcessingTimeSecs, 0.0);
        // Time above 10 s counts at 0.375: a base of 5 s gives 20, cut to 10 + 10 * 0.375 = 13.75
        // s.
        if (c > 10.0) c = 10.0 + (c - 10.0) * 1.5 * 0.25;
        // A base of 0.3 s gives 1.2, so the delay stays at 1.5 s and the recommended time is not
        // consulted. A base of 0.5 s gives 2.0, and with the recommended scan 3 s away the delay
        // is 3.01 s, just past that moment.
        if (c > 1.5) {
            const double untilRecommended = std::max(scanner.recommendedNextScanTimestamp() - clock_->now(), 0.0);
            delay = std::max(c, untilRecommended + 0.01);
        }
    }
    return std::max(delay, 1.0);
}
