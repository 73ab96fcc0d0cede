/*
 * Holds the record that follows a media file from scan to scan: a scan that sees the file calls
 * updateFileSize, and the gap between the two timestamps it maintains tells how long the file has
 * stayed unchanged.
 */
#include "app/AssetLibrary/KZSandboxMediaFile.h"

std::shared_ptr<const KZSandboxDirectory> KZSandboxDirectory::mostRecentlyModifiedDirectory(
    const std::shared_ptr<const KZSandboxDirectory>& other) const {
    if (other && other->modificationDate() > modificationDate_) return other;
    return shared_from_this();
}

KZSandboxMediaFile::KZSandboxMediaFile(std::string persistentID, NSURL fileURL, std::uint64_t fileSystemFileNumber,
                                       std::uint64_t fileSize, NSDate modificationDate, double lastChangeTimestamp)
    : persistentID_(std::move(persistentID)),
      fileURL_(std::move(fileURL)),
      fileSystemFileNumber_(fileSystemFileNumber),
      fileSize_(fileSize),
      modificationDate_(modificationDate),
      lastChangeTimestamp_(lastChangeTimestamp),
      lastScanTimestamp_(lastChangeTimestamp) {}

bool KZSandboxMediaFile::updateFileSize(std::uint64_t fileSize, std::uint64_t fileSystemFileNumber,
                                        const NSDate& modificationDate, double scanTimestamp) {
    // Moves on even when nothing changed, since this is what lets the unchanged interval grow.
    lastScanTimestamp_ = scanTimestamp;
    if (fileSize == fileSize_ && fileSystemFileNumber == fileSystemFileNumber_ && modificationDate == modificationDate_)
        return false;
    fileSize_ = fileSize;
    fileSystemFileNumber_ = fileSystemFileNumber;
    modificationDate_ = modificationDate;
    // Both timestamps are now equal, so the interval restarts at 0: changed at 10 and seen
    // unchanged at 13 gives 3.
    lastChangeTimestamp_ = scanTimestamp;
    return true;
}

double KZSandboxMediaFile::stableFileAttributeInterval() const {
    const double interval = lastScanTimestamp_ - lastChangeTimestamp_;
    return interval > 0 ? interval : 0;
}
