/*
 * Keeps the state of one upload and writes its chunks into a temporary file, one writer at a time.
 * beginChunk cuts the file to the accepted bytes and hands out a number, writeChunkPiece appends
 * for the holder of the latest number, and acceptChunk adds the written bytes to the accepted size
 * and the checksum. finishChunks ends the writing and must come before the file is moved. One
 * mutex guards the changing fields, so request handlers may call in from several threads.
 */
#include "app/HubServer/KZHubServerUploadItem.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/HubServer/KZHubUploadChecksum.h"
#include "platform/foundation/home_files.h"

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
    // The expected offset is read once, so the comparison and the message name the same number
    // even when another request moves it meanwhile.
    const std::uint64_t expected = expectedChunkOffset();
    if (offset == expected) return true;
    if (errorMessage)
        *errorMessage = "Expected chunk offset " + std::to_string(expected) + ", received chunk offset " +
                        std::to_string(offset) + ", for upload: " + uploadID_;
    return false;
}

std::uint64_t KZHubServerUploadItem::beginChunk() {
    std::lock_guard lock(mutex_);
    // The chunk starts where the accepted bytes end, whatever offset its request names;
    // acceptChunk compares the two later.
    chunkStart_ = receivedMediaFileSize_;
    chunkWritten_ = 0;
    // The descriptor stays open from chunk to chunk, so the path is resolved only when none is
    // open.
    if (mediaFile_ < 0) mediaFile_ = openFileBelowHome(temporaryMediaFilePath_, O_WRONLY | O_CREAT, 0600);
    // A failed cut leaves a size the chunk's handler refuses.
    if (mediaFile_ >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(mediaFile_, static_cast<off_t>(chunkStart_));
    }
    // The new number makes those of all earlier chunks stale, which is how writeChunkPiece tells
    // their late pieces apart.
    return ++chunk_;
}

void KZHubServerUploadItem::writeChunkPiece(std::uint64_t chunk, const void* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (chunk != chunk_ || mediaFile_ < 0) return;
    // A short write shows in the file's size, which the chunk's handler checks.
    const ssize_t written = ::pwrite(mediaFile_, data, size, static_cast<off_t>(chunkStart_ + chunkWritten_));
    // Only bytes really written count, so after a short or failed write chunkWritten_ differs from
    // the chunk's length and acceptChunk refuses it.
    if (written > 0) chunkWritten_ += static_cast<std::uint64_t>(written);
}

bool KZHubServerUploadItem::acceptChunk(std::uint64_t offset, std::uint64_t length) {
    std::lock_guard lock(mutex_);
    // Taking a chunk moves receivedMediaFileSize_ past its offset, so a second call for the same
    // bytes fails on the first comparison.
    if (offset != receivedMediaFileSize_ || chunkStart_ != offset || chunkWritten_ != length || mediaFile_ < 0) return false;
    // The sum is made from the bytes read back from the file. With 1000 bytes accepted, a chunk of
    // 600 adds the sum of the range 1000 to 1600; the addition wraps at 32 bits.
    checksum_ += KZHubUploadChecksumOfFileRange(temporaryMediaFilePath_, offset, offset + length);
    receivedMediaFileSize_ += length;
    return true;
}

void KZHubServerUploadItem::finishChunks() {
    std::lock_guard lock(mutex_);
    // No chunk holds the new number, so pieces that still arrive are dropped from here on.
    ++chunk_;
    // Opened without O_CREAT: an upload that has no media file does not get an empty one here.
    if (mediaFile_ < 0 && !temporaryMediaFilePath_.empty()) mediaFile_ = openFileBelowHome(temporaryMediaFilePath_, O_WRONLY);
    if (mediaFile_ >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(mediaFile_, static_cast<off_t>(receivedMediaFileSize_));
        ::close(mediaFile_);
    }
    mediaFile_ = -1;
}

KZHubServerUploadItem::~KZHubServerUploadItem() {
    // Only the descriptor is released; the temporary files stay on disk for their owner to move or
    // remove.
    if (mediaFile_ >= 0) ::close(mediaFile_);
}
