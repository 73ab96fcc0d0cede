#pragma once

// A download of a remote file into an output stream, from any start offset. The stream is scheduled on
// the download's own thread and written as fast as it takes data; what the network delivers faster is
// queued in order. No resume record: a caller that continues a copy makes a new download with an offset.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "app/DownloadManager/KZDownload.h"
#include "platform/foundation/ns_stream.h"
#include "platform/foundation/ns_url_connection.h"

class NSRunLoop;

inline const char* const KZStreamDownloadErrorDomain = "com.mirovo";

class KZStreamDownload : public KZDownload, public NSURLConnectionDelegate, public NSStreamDelegate {
public:
    static std::shared_ptr<KZStreamDownload> initWithName(std::string name, NSURL remoteURL, NSOutputStreamPtr outputStream,
                                                          std::uint64_t startOffset = 0);
    // Without a stream yet: such a download fails when it starts.
    static std::shared_ptr<KZStreamDownload> initWithName(std::string name, NSURL remoteURL, std::uint64_t startOffset);

    KZStreamDownload(std::string name, NSURL remoteURL, NSOutputStreamPtr outputStream, std::uint64_t startOffset);

    void start() override;
    void pause() override;
    void resume() override;
    void cancel() override;

    const NSURL& remoteURL() const { return remoteURL_; }
    std::uint64_t startOffset() const { return startOffset_; }
    const NSOutputStreamPtr& outputStream() const { return outputStream_; }
    // Stores the position and announces progress past the increment.
    void setBytesDownloaded(std::uint64_t bytes);
    void setBytesTotal(std::uint64_t total);

    // NSURLConnectionDelegate
    void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr&) override;
    void connectionDidReceiveData(NSURLConnection&, const NSData&) override;
    void connectionDidFinishLoading(NSURLConnection&) override;
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr&) override;
    // NSStreamDelegate
    void streamHandleEvent(NSStream& stream, NSStreamEvent event) override;

private:
    void startDownloadFromByteOffset(std::uint64_t offset, bool first);
    bool handleOffsetHTTPResponse(const NSHTTPURLResponse& response);
    void setContentLength(std::uint64_t length);
    void addBufferAndCheckIfWriteNeedsToBeScheduled(NSData data, bool final);
    void writeDataToOutputStream();
    void writeDataToOutputStreamFromEvent(bool fromEvent);
    void cancelScheduledWrite();
    std::uint32_t bytesAvailableToWrite() const;
    void finishWithError(const NSErrorPtr& error);
    void closeStream();
    std::shared_ptr<KZStreamDownload> self();

    const NSURL remoteURL_;
    const std::uint64_t startOffset_;
    // Guards the piece queue and the write machinery; recursive, as a write may finish the download.
    mutable std::recursive_mutex lock_;
    std::uint64_t lastProgressNotificationIncrementDownloadSize_ = 0;
    std::uint32_t offsetInCurrentData_ = 0;
    NSRunLoop* outputStreamRunLoop_ = nullptr;
    std::deque<NSData> receivedDataChunks_;
    NSURLConnectionPtr connection_;
    bool pendingWrite_ = false;
    bool writeScheduled_ = false;
    std::uint64_t scheduledWrite_ = 0;
    bool finalBufferAdded_ = false;
    // The offset the current request asked for, and whether it is the download's first request.
    std::uint64_t requestedOffset_ = 0;
    bool firstRequest_ = true;
    NSOutputStreamPtr outputStream_;
};

using KZStreamDownloadPtr = std::shared_ptr<KZStreamDownload>;
