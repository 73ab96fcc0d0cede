#pragma once

// The cloud's long poll: one request open on the events host until the server answers (a stamp moved)
// or 25 seconds pass, then the next one, slowed down by a guard when answers come too fast. Timers and
// the connection run on the run loop of the thread that started polling; the delegate is told there.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/Device/KZMediaAPIPoller.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_url_connection.h"

// Three answers within five seconds call for a pause. Times are taken on the run-loop clock.
class KZMediaAPITimedLongPollerResponseGuard : public NSObject {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Starts a new list when the list is full, then keeps the time.
    void addResponseTimestamp(TimePoint timestamp);
    // The list is full and its first and last times lie at most guardInterval apart.
    bool overheadReached() const;

    unsigned guardCount() const { return guardCount_; }
    void setGuardCount(unsigned count) { guardCount_ = count; }
    double guardInterval() const { return guardInterval_; }
    void setGuardInterval(double seconds) { guardInterval_ = seconds; }
    const std::vector<TimePoint>& resposeTimestamps() const { return resposeTimestamps_; }

private:
    unsigned guardCount_ = 3;
    std::vector<TimePoint> resposeTimestamps_;
    double guardInterval_ = 5.0;
};

class KZMediaAPITimedLongPoller : public KZMediaAPIPoller {
public:
    explicit KZMediaAPITimedLongPoller(std::shared_ptr<KZMediaAPIProtocol> client);
    ~KZMediaAPITimedLongPoller() override;
    static std::shared_ptr<KZMediaAPITimedLongPoller> initWithMediaAPIClient(std::shared_ptr<KZMediaAPIProtocol> client);

    void startPolling() override;
    // Cancels the open request and the timers; nothing is reported for the request.
    void stopPolling() override;
    // Forgets the last answer; a poll open or waiting with its stamps is asked again with the listed one.
    void listingForLastAnswerFailed() override;
    void retrieveMediaInfoStatusInformationAfterTimeInterval(double seconds);
    // 5 seconds after a failure or when the guard calls for a pause, else 0.
    double nextRequestDelay() const;
    // The delay of the request waiting to be sent; none while none waits.
    std::optional<double> scheduledRequestDelay() const;

    const NSURL& pollURL() const { return pollURL_; }
    const Value& lastResponseDict() const { return lastResponseDict_; }
    const KZMediaAPITimedLongPollerResponseGuard& responseGuard() const { return responseGuard_; }

    // The open connection's events.
    void connectionDidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponsePtr& response);
    void connectionDidReceiveData(NSURLConnection& connection, const NSData& data);
    void connectionDidFailWithError(NSURLConnection& connection, const NSErrorPtr& error);
    void connectionDidFinishLoading(NSURLConnection& connection);

private:
    void prepareForNewRequest();
    void sendRequest(const NSURLRequest& request, double seconds);
    void sendRequestTimerFired(const NSURLRequest& request);
    void scheduleCancelRequestTimerAfterTimeInterval(double seconds);
    void cancelRequestTimerFired();
    void cancelCurrentRequestAndDoCleanup();
    void onConnectionClosed();
    bool isCurrent(const NSURLConnection& connection) const { return currentConnection_.get() == &connection; }
    std::shared_ptr<KZMediaAPITimedLongPoller> self();

    NSURLConnectionPtr currentConnection_;
    Value lastResponseDict_;
    NSHTTPURLResponsePtr lastResponse_;
    NSErrorPtr error_;
    NSURL pollURL_;
    std::shared_ptr<NSTimer> cancelTimer_;
    std::shared_ptr<NSTimer> sendTimer_;
    KZMediaAPITimedLongPollerResponseGuard responseGuard_;
    NSData receivedBody_;
};
