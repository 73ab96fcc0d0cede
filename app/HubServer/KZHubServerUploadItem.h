#pragma once

// One upload in progress on the hub server, what the hub keeps of one it committed, and where one request
// body is stored while it arrives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_date.h"

class KZHubServerUploadItem {
public:
    explicit KZHubServerUploadItem(std::string uploadID, std::string client = "")
        : uploadID_(std::move(uploadID)), client_(std::move(client)) {}
    ~KZHubServerUploadItem();
    KZHubServerUploadItem(const KZHubServerUploadItem&) = delete;
    KZHubServerUploadItem& operator=(const KZHubServerUploadItem&) = delete;

    const std::string& uploadID() const { return uploadID_; }
    // The address of the client that began it.
    const std::string& client() const { return client_; }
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

    // Only one chunk writes at a time. beginChunk cuts the temporary media file to the accepted bytes and
    // makes the new chunk the writer; what an earlier chunk's connection still reads is dropped.
    std::uint64_t beginChunk();
    // Writes the piece after the chunk's earlier pieces, unless a later chunk or the commit took over.
    void writeChunkPiece(std::uint64_t chunk, const void* data, std::size_t size);
    // Takes the chunk being written when it began at the accepted offset and all its bytes were written:
    // the accepted size and the checksum grow by them. All under the lock, so that a chunk begun meanwhile
    // cannot cut the bytes while they are summed. False when the bytes are not all there, or were taken.
    bool acceptChunk(std::uint64_t offset, std::uint64_t length);
    // Ends all writing and leaves the file with just the accepted bytes, ready to be moved.
    void finishChunks();

private:
    mutable std::mutex mutex_;
    std::string uploadID_;
    std::string client_;
    bool chunked_ = false;
    std::string temporaryMediaFilePath_;
    std::string temporaryImageFilePath_;
    std::string imageFileName_;
    std::uint64_t receivedMediaFileSize_ = 0;
    std::uint32_t checksum_ = 0;
    NSDate lastActivity_;
    std::uint64_t chunk_ = 0;
    std::uint64_t chunkStart_ = 0;
    std::uint64_t chunkWritten_ = 0;
    int mediaFile_ = -1;
};
using KZHubServerUploadItemPtr = std::shared_ptr<KZHubServerUploadItem>;

// What the hub keeps of an upload it committed: enough to know the same commit when it comes again.
struct KZHubServerCommittedUpload {
    std::uint64_t receivedMediaFileSize = 0;
    // The kzcs1 sum of the bytes (without the end padding).
    std::uint32_t checksum = 0;
    NSDate committedAt;
};

struct KZHubRequestStorageInfo {
    bool writeToFile = false;
    std::string filePath;
    // A chunk of this upload: its pieces go through writeChunkPiece in place of the file path.
    KZHubServerUploadItemPtr chunkUpload;
    std::uint64_t chunk = 0;
};
