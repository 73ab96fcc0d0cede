/*
 * Keeps a status request open at the server and follows it with another when it ends. Each round
 * builds a URL from the newest known stamp, waits on sendTimer_, opens a connection, gathers the
 * response and body from its events, and reports in onConnectionClosed, which plans the next
 * round. cancelTimer_ renews a request that stays quiet too long. The members are used without
 * locks, so calls, timers and connection events have to run on the same run loop.
 */
#include "app/Device/KZMediaAPITimedLongPoller.h"

#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

constexpr double kLongPollTimeout = 30;
// With a time-out of 30 seconds the cancel timer fires after 25, so a poll without news is renewed
// before it would fail with a time-out error.
constexpr double kLongPollCancelMargin = 5;
constexpr double kLongPollPause = 5;

// Hands a connection's events to the poller while it lives; the connection keeps this, not the poller.
class KZLongPollConnectionEvents : public NSURLConnectionDelegate {
public:
    explicit KZLongPollConnectionEvents(std::weak_ptr<KZMediaAPITimedLongPoller> poller) : poller_(std::move(poller)) {}
    void connectionDidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponsePtr& response) override {
        if (auto poller = poller_.lock()) poller->connectionDidReceiveResponse(connection, response);
    }
    void connectionDidReceiveData(NSURLConnection& connection, const NSData& data) override {
        if (auto poller = poller_.lock()) poller->connectionDidReceiveData(connection, data);
    }
    void connectionDidFailWithError(NSURLConnection& connection, const NSErrorPtr& error) override {
        if (auto poller = poller_.lock()) poller->connectionDidFailWithError(connection, error);
    }
    void connectionDidFinishLoading(NSURLConnection& connection) override {
        if (auto poller = poller_.lock()) poller->connectionDidFinishLoading(connection);
    }

private:
    std::weak_ptr<KZMediaAPITimedLongPoller> poller_;
};

// A candidate must be a number, and a JSON true or false does not count as one. A number wins over
// an unset stamp; an equal stamp replaces nothing.
bool isGreaterStamp(const Value& candidate, const Value& current) {
    if (!candidate.isNumber() || candidate.isBool()) return false;
    return !current || candidate.doubleValue() > current.doubleValue();
}

}  // namespace

// Collects stamps in batches and not in a sliding window: with a count of 3, the fourth stamp
// empties the list and starts the next batch.
void KZMediaAPITimedLongPollerResponseGuard::addResponseTimestamp(TimePoint timestamp) {
    if (resposeTimestamps_.size() >= guardCount_) resposeTimestamps_.clear();
    resposeTimestamps_.push_back(timestamp);
}

// True only while a batch is exactly full and its span fits the interval. With a count of 3 and an
// interval of 10, stamps at 0, 4 and 9 seconds span 9 and give true; the next stamp starts a new
// batch and gives false.
bool KZMediaAPITimedLongPollerResponseGuard::overheadReached() const {
    if (guardCount_ == 0 || resposeTimestamps_.size() != guardCount_) return false;
    std::chrono::duration<double> span = resposeTimestamps_.back() - resposeTimestamps_.front();
    return span.count() <= guardInterval_;
}

KZMediaAPITimedLongPoller::KZMediaAPITimedLongPoller(std::shared_ptr<KZMediaAPIProtocol> client)
    : KZMediaAPIPoller(std::move(client)) {}

KZMediaAPITimedLongPoller::~KZMediaAPITimedLongPoller() {
    // The connection's events and the timers hold the poller only weakly and would outlast it, so
    // they are stopped here.
    if (currentConnection_) currentConnection_->cancel();
    if (cancelTimer_) cancelTimer_->invalidate();
    if (sendTimer_) sendTimer_->invalidate();
}

std::shared_ptr<KZMediaAPITimedLongPoller> KZMediaAPITimedLongPoller::initWithMediaAPIClient(
    std::shared_ptr<KZMediaAPIProtocol> client) {
    return std::make_shared<KZMediaAPITimedLongPoller>(std::move(client));
}

// Works only while a shared_ptr owns the poller, so neither the constructor nor the destructor may
// call it.
std::shared_ptr<KZMediaAPITimedLongPoller> KZMediaAPITimedLongPoller::self() {
    return std::static_pointer_cast<KZMediaAPITimedLongPoller>(shared_from_this());
}

void KZMediaAPITimedLongPoller::startPolling() {
    if (isPollingMediaInfoStatus_.exchange(true)) return;
    retrieveMediaInfoStatusInformationAfterTimeInterval(0);
}

void KZMediaAPITimedLongPoller::stopPolling() {
    cancelCurrentRequestAndDoCleanup();
    // A request may still be waiting for its delay; without this it would open a connection after
    // the stop.
    if (sendTimer_) sendTimer_->invalidate();
    sendTimer_.reset();
    isPollingMediaInfoStatus_ = false;
}

void KZMediaAPITimedLongPoller::listingForLastAnswerFailed() {
    // Dropping the answer drops its stamps, so the next request falls back to the client's own. If
    // the answer said 200 and the last listing 150, the poller asks since=150 again. This also
    // holds for a poller that is stopped now and started later.
    lastResponseDict_ = Value();
    if (!isPollingMediaInfoStatus_) return;
    // The open request was sent with the stamp that is now withdrawn, so it is replaced and not
    // awaited.
    cancelCurrentRequestAndDoCleanup();
    retrieveMediaInfoStatusInformationAfterTimeInterval(nextRequestDelay());
}

void KZMediaAPITimedLongPoller::retrieveMediaInfoStatusInformationAfterTimeInterval(double seconds) {
    if (auto delegate = this->delegate()) delegate->mediaAPIPollerWillPollMediaInfoStatus(*this);
    prepareForNewRequest();
    // Takes the largest of three stamps: a listing at 100, "mod_date" 120 and "devices_mod_date"
    // 110 give "?since=120". With no stamp at all the URL goes out without a query.
    Value since = mediaAPIClient_->contentModDateOnLastRetrieval();
    if (isGreaterStamp(lastResponseDict_["mod_date"], since)) since = lastResponseDict_["mod_date"];
    if (isGreaterStamp(lastResponseDict_["devices_mod_date"], since)) since = lastResponseDict_["devices_mod_date"];
    std::string url = pollURL_.absoluteString();
    if (since.isNumber()) url += "?since=" + since.stringValue();
    NSMutableURLRequest request(NSURL::URLWithString(url), NSURLRequestUseProtocolCachePolicy, kLongPollTimeout);
    KZMediaAPIClient::applyHeadersToRequest(request, mediaAPIClient_->device());
    sendRequest(request, seconds);
}

// Clears what belongs to one request. lastResponseDict_ stays, because its stamps are read right
// afterwards.
void KZMediaAPITimedLongPoller::prepareForNewRequest() {
    if (cancelTimer_) cancelTimer_->invalidate();
    cancelTimer_.reset();
    error_.reset();
    lastResponse_.reset();
    receivedBody_.clear();
    pollURL_ = mediaAPIClient_->longPollURL();
}

void KZMediaAPITimedLongPoller::sendRequest(const NSURLRequest& request, double seconds) {
    // Replacing the waiting timer keeps at most one request planned, even when two callers plan
    // one in turn.
    if (sendTimer_) sendTimer_->invalidate();
    std::weak_ptr<KZMediaAPITimedLongPoller> weakSelf = self();
    // A delay of 0 goes through the timer too, so a new connection is opened from the run loop and
    // not from inside the callback that planned it.
    sendTimer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weakSelf, request](NSTimer&) {
        if (auto poller = weakSelf.lock()) poller->sendRequestTimerFired(request);
    });
}

void KZMediaAPITimedLongPoller::sendRequestTimerFired(const NSURLRequest& request) {
    // Cleared before the connection opens, so scheduledRequestDelay gives none once the request is
    // on its way.
    sendTimer_.reset();
    currentConnection_ = NSURLConnection::connectionWithRequest(request, std::make_shared<KZLongPollConnectionEvents>(self()));
    scheduleCancelRequestTimerAfterTimeInterval(request.timeoutInterval() - kLongPollCancelMargin);
}

void KZMediaAPITimedLongPoller::scheduleCancelRequestTimerAfterTimeInterval(double seconds) {
    if (cancelTimer_) cancelTimer_->invalidate();
    std::weak_ptr<KZMediaAPITimedLongPoller> weakSelf = self();
    cancelTimer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weakSelf](NSTimer&) {
        if (auto poller = weakSelf.lock()) poller->cancelRequestTimerFired();
    });
}

// A quiet request is no failure: the delegate gets no error, and the next request follows without
// a pause.
void KZMediaAPITimedLongPoller::cancelRequestTimerFired() {
    cancelCurrentRequestAndDoCleanup();
    retrieveMediaInfoStatusInformationAfterTimeInterval(0);
}

void KZMediaAPITimedLongPoller::cancelCurrentRequestAndDoCleanup() {
    if (currentConnection_) currentConnection_->cancel();
    currentConnection_.reset();
    if (cancelTimer_) cancelTimer_->invalidate();
    cancelTimer_.reset();
}

void KZMediaAPITimedLongPoller::connectionDidReceiveResponse(NSURLConnection& connection,
                                                             const NSHTTPURLResponsePtr& response) {
    if (!isCurrent(connection)) return;
    // Counted when the headers arrive and whatever the status is, so quick error answers fill the
    // guard as well.
    responseGuard_.addResponseTimestamp(NSRunLoop::now());
    lastResponse_ = response;
    // A connection can deliver more than one response; bytes gathered before this one do not
    // belong to its body.
    receivedBody_.clear();
    auto device = std::dynamic_pointer_cast<KZHubDevice>(mediaAPIClient_->device());
    if (device && response) {
        if (auto date = response->valueForHTTPHeaderField("Date")) device->setDeviceDateFromRFC1123String(date);
    }
}

void KZMediaAPITimedLongPoller::connectionDidReceiveData(NSURLConnection& connection, const NSData& data) {
    // The body is read whole once it ended: a status answer in several pieces is one answer.
    if (isCurrent(connection)) receivedBody_.insert(receivedBody_.end(), data.begin(), data.end());
}

void KZMediaAPITimedLongPoller::connectionDidFailWithError(NSURLConnection& connection, const NSErrorPtr& error) {
    if (!isCurrent(connection)) return;
    error_ = error;
    onConnectionClosed();
}

void KZMediaAPITimedLongPoller::connectionDidFinishLoading(NSURLConnection& connection) {
    if (!isCurrent(connection)) return;
    if (!receivedBody_.empty()) {
        NSErrorPtr parseError;
        Value answer = NSJSONSerialization::JSONObjectWithData(receivedBody_, &parseError);
        if (parseError) {
            // The earlier answer is kept when parsing fails, so its stamps still serve the next
            // request.
            error_ = parseError;
        } else {
            lastResponseDict_ = answer;
        }
    }
    onConnectionClosed();
}

void KZMediaAPITimedLongPoller::onConnectionClosed() {
    currentConnection_.reset();
    if (cancelTimer_) cancelTimer_->invalidate();
    cancelTimer_.reset();
    const int status = mediaAPIStatus(lastResponse_);
    // Fills in an error only when there is none, so the cause from the connection or the parser is
    // not replaced by the general text.
    if (status != 200 && !error_) error_ = mediaAPIError("", status, "Long poll failed.");
    if (auto delegate = this->delegate()) {
        if (error_) {
            delegate->mediaAPIPollerStatusRetrievalFailureWithError(*this, error_);
        } else {
            delegate->mediaAPIPollerStatusRetrievalSuccessWithDictionary(*this, lastResponseDict_);
        }
    }
    // The flag is read after the delegate's callback, so a stopPolling made there ends the cycle.
    // The delay is worked out before the call begins, while error_ is still set;
    // prepareForNewRequest clears it afterwards.
    if (isPollingMediaInfoStatus_) retrieveMediaInfoStatusInformationAfterTimeInterval(nextRequestDelay());
}

double KZMediaAPITimedLongPoller::nextRequestDelay() const {
    // After an error the pause applies regardless of the guard, so a server that fails at once is
    // not asked in a tight loop.
    if (error_) return kLongPollPause;
    return responseGuard_.overheadReached() ? kLongPollPause : 0;
}

// Gives none both when no request is planned and when the planned one has already been sent.
std::optional<double> KZMediaAPITimedLongPoller::scheduledRequestDelay() const {
    if (!sendTimer_ || !sendTimer_->isValid()) return std::nullopt;
    return sendTimer_->timeInterval();
}
