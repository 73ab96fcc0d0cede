#include "app/HubServer/KZHubServerUploadItem.h"

#include <unistd.h>

bool KZHubServerUploadItem::chunked() const {
    std::lock_guard lock(mutex_);
    return chunked_;
}
void KZHubServerUploadItem::setChunked(bool chunked) {
    std::lock_guard lock(mutex_);
    chunked_ = chunked;
}
std::string KZHubServerUploadItem::temporaryMediaFilePath() const {
    std::lock_guard lock(mutex_);
    return temporaryMediaFilePath_;
}
void KZHubServerUploadItem::setTemporaryMediaFilePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    temporaryMediaFilePath_ = path;
}
std::string KZHubServerUploadItem::temporaryImageFilePath() const {
    std::lock_guard lock(mutex_);
    return temporaryImageFilePath_;
}
void KZHubServerUploadItem::setTemporaryImageFilePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    temporaryImageFilePath_ = path;
}
std::string KZHubServerUploadItem::imageFileName() const {
    std::lock_guard lock(mutex_);
    return imageFileName_;
}
void KZHubServerUploadItem::setImageFileName(const std::string& name) {
    std::lock_guard lock(mutex_);
    imageFileName_ = name;
}
std::uint64_t KZHubServerUploadItem::receivedMediaFileSize() const {
    std::lock_guard lock(mutex_);
    return receivedMediaFileSize_;
}
void KZHubServerUploadItem::setReceivedMediaFileSize(std::uint64_t size) {
    std::lock_guard lock(mutex_);
    receivedMediaFileSize_ = size;
}
std::uint32_t KZHubServerUploadItem::checksum() const {
    std::lock_guard lock(mutex_);
    return checksum_;
}
void KZHubServerUploadItem::setChecksum(std::uint32_t checksum) {
    std::lock_guard lock(mutex_);
    checksum_ = checksum;
}
NSDate KZHubServerUploadItem::lastActivity() const {
    std::lock_guard lock(mutex_);
    return lastActivity_;
}
void KZHubServerUploadItem::setLastActivity(const NSDate& date) {
    std::lock_guard lock(mutex_);
    lastActivity_ = date;
}

bool KZHubServerUploadItem::isExpectedChunkOffset(std::uint64_t offset, std::string* errorMessage) const {
    const std::uint64_t expected = expectedChunkOffset();
    if (offset == expected) return true;
    if (errorMessage)
        *errorMessage = "Expected chunk offset " + std::to_string(expected) + ", received chunk offset " +
                        std::to_string(offset) + ", for upload: " + uploadID_;
    return false;
}

void KZHubServerUploadItem::truncateTemporaryMediaFileAtReceivedFileSize() const {
    const std::string path = temporaryMediaFilePath();
    if (path.empty()) return;
    // A missing file has nothing to cut.
    [[maybe_unused]] const int result = ::truncate(path.c_str(), static_cast<off_t>(receivedMediaFileSize()));
}
