#pragma once

// Status pollers: they ask a media-API device's "media_info/status" again and again and tell their
// delegate each answer, so the device can ask for a differential listing when its stamps moved.

#include <atomic>
#include <memory>

#include "app/Device/KZMediaAPIProtocol.h"
#include "platform/foundation/ns_object.h"

class KZDevice;

// The base: it keeps the delegate (weakly), the client and the interval, and polls nothing itself.
class KZMediaAPIPoller : public NSObject {
public:
    explicit KZMediaAPIPoller(std::shared_ptr<KZMediaAPIProtocol> client) : mediaAPIClient_(std::move(client)) {}

    // The storage drive's poller for the drive, the long poller for the cloud while the setting
    // "longPollerEnabled" is on, the timed poller otherwise.
    static std::shared_ptr<KZMediaAPIPoller> pollerWithMediaAPIClient(std::shared_ptr<KZMediaAPIProtocol> client,
                                                                      const std::shared_ptr<KZDevice>& device);

    virtual void startPolling() {}
    virtual void stopPolling() {}
    // The listing that the last answer's stamps called for failed: the next poll asks as if that answer
    // had not come, so that it is answered while the changes are not listed.
    virtual void listingForLastAnswerFailed() {}

    bool isPollingMediaInfoStatus() const { return isPollingMediaInfoStatus_; }
    std::shared_ptr<KZMediaAPIPollerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZMediaAPIPollerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<KZMediaAPIProtocol>& mediaAPIClient() const { return mediaAPIClient_; }
    int pollingInterval() const { return pollingInterval_; }
    void setPollingInterval(int seconds) { pollingInterval_ = seconds; }

protected:
    std::atomic<bool> isPollingMediaInfoStatus_{false};
    std::weak_ptr<KZMediaAPIPollerDelegate> delegate_;
    std::shared_ptr<KZMediaAPIProtocol> mediaAPIClient_;
    std::atomic<int> pollingInterval_{0};
};

using KZMediaAPIPollerPtr = std::shared_ptr<KZMediaAPIPoller>;

// Asks every pollingInterval (5) seconds through the client's poll request. Answers reach the delegate:
// successes on the main queue, failures on the client's response queue; the next poll is planned on the
// main queue after each answer while polling goes on.
class KZMediaAPITimedPoller : public KZMediaAPIPoller {
public:
    explicit KZMediaAPITimedPoller(std::shared_ptr<KZMediaAPIProtocol> client);
    static std::shared_ptr<KZMediaAPITimedPoller> initWithMediaAPIClient(std::shared_ptr<KZMediaAPIProtocol> client);

    void startPolling() override;
    // A poll under way still reports; no further poll follows.
    void stopPolling() override;
    void scheduleUserStatusRetrieval();
    void retrieveMediaInfoStatusInformationAfterInterval(int seconds);

private:
    void handlePollAnswer(const std::optional<KZMediaAPIResponse>& response, const NSErrorPtr& error, const NSData& body);
};
