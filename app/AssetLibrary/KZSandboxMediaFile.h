#pragma once

// What one document-folder scan holds: a media file it follows from scan to scan, and a scanned
// folder with its modification date.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_url.h"

class KZSandboxDirectory : public std::enable_shared_from_this<KZSandboxDirectory> {
public:
    KZSandboxDirectory(NSURL directoryURL, NSDate modificationDate)
        : directoryURL_(std::move(directoryURL)), modificationDate_(modificationDate) {}

    const NSURL& directoryURL() const { return directoryURL_; }
    const NSDate& modificationDate() const { return modificationDate_; }
    // The receiver unless the other folder's date is later (made with make_shared).
    std::shared_ptr<const KZSandboxDirectory> mostRecentlyModifiedDirectory(
        const std::shared_ptr<const KZSandboxDirectory>& other) const;

private:
    NSURL directoryURL_;
    NSDate modificationDate_;
};

using KZSandboxDirectoryPtr = std::shared_ptr<KZSandboxDirectory>;

class KZSandboxMediaFile {
public:
    // Both timestamps start at the change time.
    KZSandboxMediaFile(std::string persistentID, NSURL fileURL, std::uint64_t fileSystemFileNumber,
                       std::uint64_t fileSize, NSDate modificationDate, double lastChangeTimestamp);

    const std::string& persistentID() const { return persistentID_; }
    // The file, symbolic links resolved.
    const NSURL& fileURL() const { return fileURL_; }
    std::uint64_t fileSystemFileNumber() const { return fileSystemFileNumber_; }
    std::uint64_t fileSize() const { return fileSize_; }
    const NSDate& modificationDate() const { return modificationDate_; }
    double lastChangeTimestamp() const { return lastChangeTimestamp_; }
    double lastScanTimestamp() const { return lastScanTimestamp_; }
    bool fileAttributesStable() const { return fileAttributesStable_; }
    // Once set, never cleared.
    void setFileAttributesStable() { fileAttributesStable_ = true; }

    // Records a scan that saw the file; false when size, file number and date are unchanged,
    // else stores them, moves the change time to the scan and returns true.
    bool updateFileSize(std::uint64_t fileSize, std::uint64_t fileSystemFileNumber, const NSDate& modificationDate,
                        double scanTimestamp);
    // Seconds between the last change and the last scan; 0 when not positive.
    double stableFileAttributeInterval() const;

private:
    std::string persistentID_;
    NSURL fileURL_;
    std::uint64_t fileSystemFileNumber_;
    std::uint64_t fileSize_;
    NSDate modificationDate_;
    double lastChangeTimestamp_;
    double lastScanTimestamp_;
    bool fileAttributesStable_ = false;
};

using KZSandboxMediaFilePtr = std::shared_ptr<KZSandboxMediaFile>;
