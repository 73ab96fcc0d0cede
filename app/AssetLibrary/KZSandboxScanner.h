#pragma once

// Snapshots of one folder level of the document folder: its media files, followed from scan to
// scan until their size, file number and date stop changing, compared with the library's items.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZImporterClock.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZSandboxMediaFile.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZSandboxScanner;
using KZSandboxScannerPtr = std::shared_ptr<KZSandboxScanner>;

class KZSandboxScanner : public std::enable_shared_from_this<KZSandboxScanner> {
public:
    // Folder URL (absolute string) to folder, and persistent ID to file.
    using DirectoryMap = std::map<std::string, KZSandboxDirectoryPtr>;
    using FileMap = std::map<std::string, KZSandboxMediaFilePtr>;

    // A file counts as stable once unchanged for this many seconds of scanning.
    static constexpr double kStableFileAttributeInterval = 3.0;

    KZSandboxScanner(const NSURL& directoryURL, const NSURL& rootDirectoryURL, std::set<NSURL> ignoredDirectoryURLs,
                     bool superior, KZImporterClockPtr clock = KZImporterClock::systemClock());

    // One resource value of a URL: true, with the value, only when the read succeeded and gave one.
    static bool attribute(const std::string& key, const NSURL& url, Value& value);
    // The file manager's attributes of a path, or none.
    static std::optional<ValueDictionary> fileAttributesAtPath(const std::string& path);
    static std::optional<NSDate> modificationDate(const NSURL& url);
    // Adds the folder with its modification date; false, adding nothing, when the date cannot be read.
    static bool storeDirectoryAtURL(const NSURL& url, DirectoryMap& directories);

    // Takes a snapshot, listing media files when asked; true when it completed.
    bool buildSnapshotWithRegularFiles(bool withRegularFiles);
    // Fills the lists: library items whose file is gone, stable files the library lacks, and files
    // not yet stable. All three are empty when the scanner is canceled.
    void compareWithLibraryMediaItems(const std::vector<KZMediaItemPtr>& libraryItems,
                                      std::vector<KZMediaItemPtr>& missingMediaItems,
                                      std::vector<KZSandboxMediaFilePtr>& addedFiles,
                                      std::vector<KZSandboxMediaFilePtr>& unstableFiles) const;
    // For good: every loop stops and the snapshot is emptied.
    void cancel();
    bool isCanceled() const { return canceled_.load(); }
    // Forgets the snapshot and the counters (not the cancel).
    void reset();

    // From the second completed scan with files on.
    bool isRegularFileStabilitySnapshotReady() const;
    double recommendedNextScanTimestamp() const;
    double lastRegularFileScanTimestamp() const;
    std::uint32_t numCompletedRegularFileScans() const;
    std::size_t regularFileCount() const;
    FileMap regularFiles() const;
    DirectoryMap directories() const;
    // The folder with the latest date (the first met on equal dates); null without folders.
    KZSandboxDirectoryPtr mostRecentlyModifiedDirectory() const;
    std::optional<NSDate> mostRecentlyModifiedDirectoryDate() const;

    const NSURL& directoryURL() const { return directoryURL_; }
    const NSURL& rootDirectoryURL() const { return rootDirectoryURL_; }
    const std::set<NSURL>& ignoredDirectoryURLs() const { return ignoredDirectoryURLs_; }
    const std::string& rootRelativePrefix() const { return rootRelativePrefix_; }
    bool isSuperior() const { return superior_; }

    bool matchingSubtreeScanner(const KZSandboxScanner& other) const;
    // Which of the two covers the other; null for unrelated folders.
    KZSandboxScannerPtr higherLevelScanner(const KZSandboxScannerPtr& other);

    // "sbx://<path relative to the root without extension>_size<size>_fsfn<number>.<extension>".
    std::string persistentIDForFile(const NSURL& resolvedFileURL, std::uint64_t fileSize,
                                    std::uint64_t fileSystemFileNumber) const;

private:
    const NSURL directoryURL_;
    const NSURL rootDirectoryURL_;
    const std::set<NSURL> ignoredDirectoryURLs_;
    const bool superior_;
    const KZImporterClockPtr clock_;
    // The folder with its links resolved: the entries listed from it are resolved unless links.
    const NSURL resolvedDirectoryURL_;
    std::string rootRelativePrefix_;

    mutable std::mutex snapshotLock_;
    DirectoryMap directories_;
    FileMap regularFiles_;
    std::uint32_t numCompletedRegularFileScans_ = 0;
    double lastRegularFileScanTimestamp_ = 0;
    double nextRegularFileScanTimestamp_ = 0;
    std::atomic<bool> canceled_{false};
};
