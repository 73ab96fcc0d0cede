#pragma once

// A step request of the chunked upload (init, thumbnail, one chunk, commit): builds its POST request,
// sends it through a connection, retries connection failures without limit (0.25 s apart while they
// come quickly), and hands failure answers and successes to the step's own rules. The step reports
// its outcome once, through the handlers the chunked upload gave it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/Device/KZDevice.h"
#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZZozOzivazConnection.h"
#include "platform/dispatch/queue.h"

enum KZZozOzivazPhaseState : std::int32_t {
    KZZozOzivazPhaseStateCreated = 0,
    KZZozOzivazPhaseStateRunning = 1,
    KZZozOzivazPhaseStatePaused = 2,
    KZZozOzivazPhaseStateCancelled = 3,
    KZZozOzivazPhaseStateFailed = 4,
    KZZozOzivazPhaseStateSucceeded = 5,
};

class KZZozOzivazPhase : public NSObject {
public:
    using ProgressChangeHandler = std::function<void(float)>;

    // Only when created, cancelled or failed: sends the request.
    void start();
    // Only while running: cancels the attempt.
    void pause();
    // Only when paused: sends again.
    void resume();
    // Only while running or paused; no handler of the step is called after it.
    void cancel();

    std::int32_t state() const;
    const std::string& name() const { return name_; }
    NSURL uploadURL() const;
    const KZDevicePtr& destinationDevice() const { return destinationDevice_; }
    void setProgressChangeHandler(ProgressChangeHandler handler) { progressChangeHandler_ = std::move(handler); }

protected:
    KZZozOzivazPhase(KZDevicePtr destinationDevice, std::string name, DispatchQueuePtr notificationDispatchQueue);

    // The step's request on the current upload URL; none with the error when it cannot be made.
    virtual KZPOSTRequestPtr postRequest(NSErrorPtr& error) = 0;
    virtual void requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response, std::int32_t status,
                                              const NSData& data, const Value& json, const NSErrorPtr& jsonError) = 0;
    virtual void requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                                             const Value& json, const NSErrorPtr& jsonError) = 0;
    // A step failing before any request: the handler runs after the state became failed.
    virtual void requestCouldNotBeMade(const NSErrorPtr& error) = 0;

    // A raw POST request with the destination's media-API headers and the content type; the body's bytes
    // (none: an empty body) are shared with the request, not copied.
    KZPOSTRequestPtr makeRequest(const NSURL& url, std::shared_ptr<const NSData> body, const std::string& contentType) const;
    // Sends again after the delay, on the main queue, unless the step was paused or cancelled first.
    void retryAfter(double seconds);
    // Ends the step: the state, then the report (once; never after a cancel).
    void endWithState(std::int32_t state, const std::function<void()>& report);
    static std::optional<std::string> retryAfterHeader(const std::optional<NSHTTPURLResponse>& response);
    // The attempt now running, and whether it still is (neither paused, cancelled nor sent again since).
    std::uint64_t currentAttempt() const { return attempt_; }
    bool isCurrentAttempt(std::uint64_t attempt) const { return attempt_ == attempt && state_ == KZZozOzivazPhaseStateRunning; }
    const DispatchQueuePtr& notificationDispatchQueue() const { return notificationDispatchQueue_; }

    mutable std::recursive_mutex mutex_;

private:
    void sendRequest();
    void cancelRequest();
    void requestFailedDueToConnectionFailure(const NSErrorPtr& error, double attemptDuration);
    void requestAnswered(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                         std::optional<std::int32_t> failureStatus);

    KZZozOzivazConnectionPtr connection_;
    DispatchQueuePtr notificationDispatchQueue_;
    ProgressChangeHandler progressChangeHandler_;
    std::string name_;
    std::int32_t state_ = KZZozOzivazPhaseStateCreated;
    KZDevicePtr destinationDevice_;
    NSURL uploadURL_;
    // Grows with every pause, cancel and new attempt, so a retry that was waiting for an older one is dropped.
    std::uint64_t attempt_ = 0;
};

using KZZozOzivazPhasePtr = std::shared_ptr<KZZozOzivazPhase>;
