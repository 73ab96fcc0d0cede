#pragma once

// One upload in progress on the hub server, and where one request body is stored while it arrives.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_date.h"

class KZHubServerUploadItem {
public:
    explicit KZHubServerUploadItem(std::string uploadID) : uploadID_(std::move(uploadID)) {}

    const std::string& uploadID() const { return uploadID_; }
    bool chunked() const;
    void setChunked(bool chunked);
    std::string temporaryMediaFilePath() const;
    void setTemporaryMediaFilePath(const std::string& path);
    std::string temporaryImageFilePath() const;
    void setTemporaryImageFilePath(const std::string& path);
    std::string imageFileName() const;
    void setImageFileName(const std::string& name);
    std::uint64_t receivedMediaFileSize() const;
    void setReceivedMediaFileSize(std::uint64_t size);
    // The kzcs1 sum of the accepted bytes (without the end padding).
    std::uint32_t checksum() const;
    void setChecksum(std::uint32_t checksum);
    // When a request last touched the upload.
    NSDate lastActivity() const;
    void setLastActivity(const NSDate& date);

    std::uint64_t expectedChunkOffset() const { return receivedMediaFileSize(); }
    bool isExpectedChunkOffset(std::uint64_t offset) const { return offset == expectedChunkOffset(); }
    // False and "Expected chunk offset %llu, received chunk offset %llu, for upload: %@" when it differs.
    bool isExpectedChunkOffset(std::uint64_t offset, std::string* errorMessage) const;
    // Cuts the temporary media file to the accepted bytes (a missing file is left alone).
    void truncateTemporaryMediaFileAtReceivedFileSize() const;

private:
    mutable std::mutex mutex_;
    std::string uploadID_;
    bool chunked_ = false;
    std::string temporaryMediaFilePath_;
    std::string temporaryImageFilePath_;
    std::string imageFileName_;
    std::uint64_t receivedMediaFileSize_ = 0;
    std::uint32_t checksum_ = 0;
    NSDate lastActivity_;
};
using KZHubServerUploadItemPtr = std::shared_ptr<KZHubServerUploadItem>;

struct KZHubRequestStorageInfo {
    bool writeToFile = false;
    bool appendMode = false;
    bool truncateMode = false;
    std::string filePath;
    std::uint64_t truncateOffset = 0;
};
