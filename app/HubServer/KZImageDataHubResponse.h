#pragma once

// "/image": an item's artwork as JPEG, at the size asked (zero: the picture's own size).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/network/http_response.h"

class KZHubServer;

// An in-memory response whose status and body are chosen late, on the preparation queue.
class KZAsyncDataResponse : public HTTPResponse, public std::enable_shared_from_this<KZAsyncDataResponse> {
public:
    KZAsyncDataResponse(std::string uri, HTTPResponseListener* connection, std::shared_ptr<KZHubServer> server,
                        DispatchQueuePtr preparationQueue);

    // Runs prepareResponseData on the preparation queue, unless the answer can be given at once.
    void start();

    std::uint64_t responseLength() override;
    std::uint64_t readOffset() override;
    void setReadOffset(std::uint64_t offset) override;
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override;
    bool holdsHeadersBack() override;
    int statusCode() override;
    std::map<std::string, std::string> extraHeaders() override;
    void connectionClosed() override;
    bool isDisconnected();

    void respondWithStatus(int status);
    void respondWithPreparedData(NSData data, std::map<std::string, std::string> headers);
    const std::string& requestURLPath() const { return requestURLPath_; }
    const DispatchQueuePtr& preparationQueue() const { return preparationQueue_; }

protected:
    virtual void prepareResponseData() {}
    std::shared_ptr<KZHubServer> server_;

private:
    void responseReady();

    std::mutex connectionLock_;
    HTTPResponseListener* connection_;
    DispatchQueuePtr preparationQueue_;
    std::string requestURLPath_;
    std::mutex stateMutex_;
    NSData responseData_;
    int responseStatus_ = 200;
    std::map<std::string, std::string> responseHeaders_;
    bool holdsHeadersBack_ = true;
    std::uint64_t readOffset_ = 0;
};

class KZImageDataHubResponse : public KZAsyncDataResponse {
public:
    using KZAsyncDataResponse::KZAsyncDataResponse;

protected:
    void prepareResponseData() override;

private:
    // On the preparation queue: the answer kept for the artwork's version, or a new encoding.
    void answerWithArtwork(const NSURL& artwork, const NSURL& asset, const CGSize& size);
};
