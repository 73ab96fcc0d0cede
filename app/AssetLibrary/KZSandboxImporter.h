#pragma once

// Keeps the library's items of the app's document folder equal to the media files in it: a
// monitor on the folder queues scanners, scanners decide which files are new and stable, changed
// or gone, and the importer hands the changes to the library. All work runs on one low-priority
// serial queue, only while the app is active; every delay runs on the importer clock.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/AssetLibrary/KZDirectoryMonitor.h"
#include "app/AssetLibrary/KZImporterClock.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZSandboxArtworkURL.h"
#include "app/AssetLibrary/KZSandboxScanner.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZMediaLibrary;

// The user-defaults key of the latest folder date for which a cycle found the library up to date.
inline constexpr const char* KZSandboxImporterRecordedModDateKey = "kz.sbximporter.record.ldmd";

class KZSandboxImporter : public KZDirectoryMonitorDelegate, public std::enable_shared_from_this<KZSandboxImporter> {
public:
    // Asset metadata key to item property key, 29 rows.
    using MetadataMap = std::vector<std::pair<std::string, std::string>>;

    // The one importer of the app, on the system clock and the shared library, made on first use.
    static std::shared_ptr<KZSandboxImporter> sharedImporter();
    // A new importer, started (see start()); the library null means the shared library.
    static std::shared_ptr<KZSandboxImporter> importerWithClock(KZImporterClockPtr clock,
                                                                std::shared_ptr<KZMediaLibrary> library = nullptr);

    // The document folder (made when missing) with symbolic links resolved, computed once.
    static const NSURL& rootDirectoryURL();
    static const MetadataMap& metadataMap();
    // The artwork URL of a document-folder item, as its import made it.
    static NSURL artworkURLForMediaItem(const KZMediaItem& item);

    // Call start() once after making the importer (importerWithClock and sharedImporter do).
    KZSandboxImporter(KZImporterClockPtr clock, std::shared_ptr<KZMediaLibrary> library);
    ~KZSandboxImporter() override;
    KZSandboxImporter(const KZSandboxImporter&) = delete;
    KZSandboxImporter& operator=(const KZSandboxImporter&) = delete;

    // The creation steps: parks the queue unless the app is active, observes the app's activation
    // and resignation, and queues the monitor restart 2.0 s ahead.
    void start();

    // App state (main thread).
    void applicationDidBecomeActive();
    void applicationWillResignActive();

    // Monitor delegate: a write queues an update of the folder 1.0 s ahead.
    void directoryMonitor(const std::shared_ptr<KZDirectoryMonitor>& monitor, const NSURL& directoryURL) override;

    // Scanner queue. A superior scanner replaces every queued one; a scanner whose folder a queued
    // one covers is not queued; a scanner replaces the queued ones whose folder it covers.
    bool queueScanner(const KZSandboxScannerPtr& scanner);
    bool activateScanner(const KZSandboxScannerPtr& scanner);
    void deactivateScanner(const KZSandboxScannerPtr& scanner);
    void cancelAllScanners();

    // Monitors.
    void queueDirectoryMonitorRestartWithRescanDelaySecs(double delaySecs);
    void restartDirectoryMonitorsWithScanner(const KZSandboxScannerPtr& scanner, double rescanDelaySecs);
    void stopDirectoryMonitors();

    // Updates.
    void queueLibraryUpdateWithDirectoryURL(const NSURL& directoryURL, double delaySecs);
    void queueLibraryUpdateWithScanner(const KZSandboxScannerPtr& scanner, double delaySecs);
    void updateLibraryWithScanner(const KZSandboxScannerPtr& scanner);
    double calcRescanDelayInSecsWithScanner(const KZSandboxScanner& scanner, double baseProcessingTimeSecs) const;

    // Library access.
    bool fetchFromLibraryAllMediaItems(std::vector<KZMediaItemPtr>& items, NSErrorPtr* error);
    // False for a file left out by its content: sound only, like the audio files the folder's listing
    // skips by their extension.
    bool importMediaFile(const KZSandboxMediaFilePtr& file);
    // False when the scanner was canceled before all items were prepared.
    bool deleteMediaItems(const std::vector<KZMediaItemPtr>& items, const KZSandboxScannerPtr& scanner);
    void prepareForDeletionOfMediaItem(const KZMediaItemPtr& item);
    // The library's answer to an import (the file's name) or a removal (no name) handed to it, on the
    // importer queue. A change the store could not keep (a full disk) is told to the person once, until a
    // change is stored again; the change itself is tried again by the rescan that follows every import and
    // removal, so it is stored once the store can take it.
    void libraryDidStoreChange(const NSErrorPtr& saveError, const std::string& fileName);

    // Items.
    KZAssetPtr assetForFile(const KZSandboxMediaFile& file);
    ValueDictionary createMediaItemPropertiesForMediaFile(const KZSandboxMediaFile& file, const KZAssetPtr& asset,
                                                          bool useShadowFiles) const;
    void updateMediaItemProperties(ValueDictionary& properties, const KZAssetPtr& asset) const;

    // Shadow files. The preparation runs a preparator task with a progress check every 10.0 s.
    virtual bool runPlaybackPreparatorWithAssetURL(const NSURL& assetURL);
    void cancelAllPlaybackPreparators();
    static void deleteShadowFilesForAssetURL(const NSURL& assetURL);

    // Recorded folder date.
    void recordSandboxModDate(const std::optional<NSDate>& date);
    std::optional<NSDate> recordedSandboxModDate() const;
    bool isRecordedSandboxModDateEarlierThanDate(const std::optional<NSDate>& date) const;

    // State, for observers.
    bool allowedToRun() const { return allowedToRun_.load(); }
    bool importerQueueSuspended() const { return importerQueueSuspended_.load(); }
    const DispatchQueuePtr& importerQueue() const { return importerQueue_; }
    const KZImporterClockPtr& clock() const { return clock_; }
    std::vector<KZSandboxScannerPtr> queuedScanners() const;
    KZSandboxScannerPtr activeScanner() const;
    std::vector<KZDirectoryMonitorPtr> monitors() const;
    std::size_t playbackPreparatorCount() const;

protected:
    // Shows the alert over whatever the window shows.
    virtual void tellOfStoreFailure(const std::string& title, const std::string& message);
    // Registers a preparator while its run lasts, so resignation can cancel it.
    void addPlaybackPreparator(const KZPlaybackPreparatorPtr& preparator);
    void removePlaybackPreparator(const KZPlaybackPreparatorPtr& preparator);

private:
    KZSandboxScannerPtr makeScanner(const NSURL& directoryURL, bool superior) const;
    // The completion of a change handed to the library: libraryDidStoreChange for the file named (none: a
    // removal), while the importer lives.
    std::function<void(const NSErrorPtr&)> storeAnswer(const std::string& fileName);
    std::shared_ptr<KZMediaLibrary> library() const;

    const KZImporterClockPtr clock_;
    const std::shared_ptr<KZMediaLibrary> library_;
    const DispatchQueuePtr importerQueue_;
    std::atomic<bool> allowedToRun_{false};
    std::atomic<bool> importerQueueSuspended_{false};
    bool started_ = false;

    mutable std::mutex monitorsLock_;
    std::vector<KZDirectoryMonitorPtr> monitors_;
    mutable std::mutex preparatorsLock_;
    std::vector<KZPlaybackPreparatorPtr> playbackPreparators_;
    mutable std::mutex scannerLock_;
    std::vector<KZSandboxScannerPtr> queuedScanners_;
    KZSandboxScannerPtr activeScanner_;
    // Persistent IDs of the files left out by their content, so a settled folder is not probed again and
    // again (importer queue only).
    std::set<std::string> leftOutFiles_;
    // Whether the person was told that the library cannot store the folder's changes, since the last
    // change it stored (importer queue only).
    bool toldOfStoreFailure_ = false;
};

using KZSandboxImporterPtr = std::shared_ptr<KZSandboxImporter>;
