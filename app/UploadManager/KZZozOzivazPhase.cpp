/*
 * Drives one step of a chunked upload: it sends the step's request, sends it again after failures,
 * and passes answers on to hooks that judge them. start() and resume() lead to sendRequest(),
 * whose connection reports back through handlers that end in requestAnswered() or
 * requestFailedDueToConnectionFailure(). mutex_ guards the state, the connection and the attempt
 * number. That number goes up with each send and each cancelled request, so handlers and retry
 * timers of an earlier attempt recognise that they are stale and do nothing.
 */
#include "app/UploadManager/KZZozOzivazPhase.h"

#include "app/Device/KZMediaAPIClient.h"
#include "app/UploadManager/KZZozOzivazDelay.h"
#include "platform/foundation/json.h"

namespace {

// An attempt that ended this quickly (a refused connection) goes again after a short pause; a longer
// one (a time-out, a peer closing mid-body) goes again at once.
constexpr double kQuickFailure = 0.05;
constexpr double kQuickFailureDelay = 0.25;

}  // namespace

// Without a queue the notifications go to the main queue. The URL is read through the member
// because the parameter has already been moved from, so destinationDevice_ must be declared before
// uploadURL_.
KZZozOzivazPhase::KZZozOzivazPhase(KZDevicePtr destinationDevice, std::string name, DispatchQueuePtr notificationDispatchQueue)
    : notificationDispatchQueue_(notificationDispatchQueue ? std::move(notificationDispatchQueue) : DispatchQueue::main()),
      name_(std::move(name)),
      destinationDevice_(std::move(destinationDevice)),
      uploadURL_(destinationDevice_ ? destinationDevice_->resolvedUploadURL() : NSURL()) {}

std::int32_t KZZozOzivazPhase::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

NSURL KZZozOzivazPhase::uploadURL() const {
    std::lock_guard lock(mutex_);
    return uploadURL_;
}

void KZZozOzivazPhase::start() {
    std::lock_guard lock(mutex_);
    // A cancelled or failed step may be started again. A paused one is not restarted here; it goes
    // on through resume().
    if (state_ != KZZozOzivazPhaseStateCreated && state_ != KZZozOzivazPhaseStateCancelled &&
        state_ != KZZozOzivazPhaseStateFailed) {
        return;
    }
    state_ = KZZozOzivazPhaseStateRunning;
    sendRequest();
}

void KZZozOzivazPhase::pause() {
    std::lock_guard lock(mutex_);
    if (state_ != KZZozOzivazPhaseStateRunning) return;
    // Also drops a retry that is still waiting for its delay, as its attempt number no longer
    // matches.
    cancelRequest();
    state_ = KZZozOzivazPhaseStatePaused;
}

void KZZozOzivazPhase::resume() {
    std::lock_guard lock(mutex_);
    if (state_ != KZZozOzivazPhaseStatePaused) return;
    state_ = KZZozOzivazPhaseStateRunning;
    sendRequest();
}

void KZZozOzivazPhase::cancel() {
    std::lock_guard lock(mutex_);
    // A step that has already ended keeps its state, so a late cancel does not overwrite a
    // failure.
    if (state_ != KZZozOzivazPhaseStateRunning && state_ != KZZozOzivazPhaseStatePaused) return;
    cancelRequest();
    state_ = KZZozOzivazPhaseStateCancelled;
}

KZPOSTRequestPtr KZZozOzivazPhase::makeRequest(const NSURL& url, std::shared_ptr<const NSData> body,
                                               const std::string& contentType) const {
    auto request = KZPOSTRequest::initWithRemoteURL(url, std::move(body));
    KZMediaAPIClient::applyHeadersToRequest(request->postRequest(), destinationDevice_);
    request->addRequestHeader("Content-Type", contentType);
    return request;
}

// Expects mutex_ to be held and the state to be Running, which each caller sees to.
void KZZozOzivazPhase::sendRequest() {
    ++attempt_;
    NSErrorPtr error;
    KZPOSTRequestPtr request = postRequest(error);
    if (!request) {
        // A request that cannot be made (a body that cannot be serialised) fails the step at once
        // rather than leave it waiting for an answer that never comes.
        state_ = KZZozOzivazPhaseStateFailed;
        // Called with the state already Failed and mutex_ still held.
        requestCouldNotBeMade(error);
        return;
    }
    request->setupForSending();
    // The step owns the connection and the connection holds the handlers, so a strong pointer here
    // would keep both alive in a cycle.
    std::weak_ptr<KZZozOzivazPhase> weak = std::static_pointer_cast<KZZozOzivazPhase>(shared_from_this());
    const std::uint64_t attempt = attempt_;
    // Each handler first drops the step's connection, so the attempt ends before its outcome is judged.
    auto current = [weak, attempt]() -> std::shared_ptr<KZZozOzivazPhase> {
        auto self = weak.lock();
        if (!self) return nullptr;
        // Held only for the check and released on return; requestAnswered() and
        // requestFailedDueToConnectionFailure() take the lock again themselves.
        std::lock_guard lock(self->mutex_);
        if (self->attempt_ != attempt || self->state_ != KZZozOzivazPhaseStateRunning) return nullptr;
        return self;
    };
    connection_ = KZZozOzivazConnection::initWithPOSTRequest(
        request, name_, notificationDispatchQueue_,
        [current](const std::optional<NSHTTPURLResponse>& response, const NSData& data) {
            if (auto self = current()) self->requestAnswered(response, data, std::nullopt);
        },
        [current](const NSErrorPtr& error) {
            if (auto self = current()) {
                // Read before the call, which drops the connection and its duration with it.
                double duration = self->connection_ ? self->connection_->duration() : 0;
                self->requestFailedDueToConnectionFailure(error, duration);
            }
        },
        [current](const std::optional<NSHTTPURLResponse>& response, const NSData& data, std::int32_t status) {
            if (auto self = current()) self->requestAnswered(response, data, status);
        },
        progressChangeHandler_ ? KZZozOzivazConnection::ProgressChangeHandler([current](float progress) {
            if (auto self = current()) {
                // Runs without mutex_ held, unlike the hooks that judge an answer.
                if (self->progressChangeHandler_) self->progressChangeHandler_(progress);
            }
        })
                               : KZZozOzivazConnection::ProgressChangeHandler());
    // Started only once it is stored in connection_, where the failure handler looks up its
    // duration.
    connection_->start();
}

void KZZozOzivazPhase::cancelRequest() {
    // Needed even when there is no connection: during a retry delay only the number tells the
    // waiting timer that it has been called off.
    ++attempt_;
    if (connection_) connection_->cancel();
    connection_.reset();
}

void KZZozOzivazPhase::requestFailedDueToConnectionFailure(const NSErrorPtr&, double attemptDuration) {
    std::lock_guard lock(mutex_);
    connection_.reset();
    // Resolved anew before the next attempt, so a device that now has another address is not tried
    // at the old one. Without a device the URL stays as it is.
    if (destinationDevice_) uploadURL_ = destinationDevice_->resolvedUploadURL();
    // An attempt of 0.06 s goes again at once; one of 0.01 s waits 0.25 s first, which keeps a
    // refused connection from turning into a tight loop.
    if (attemptDuration >= kQuickFailure) {
        sendRequest();
        return;
    }
    std::weak_ptr<KZZozOzivazPhase> weak = std::static_pointer_cast<KZZozOzivazPhase>(shared_from_this());
    const std::uint64_t attempt = attempt_;
    KZZozOzivazDelay::schedule(kQuickFailureDelay, notificationDispatchQueue_, [weak, attempt] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        // The state alone would not do. If attempt 3 fails and the step is paused and resumed
        // during the wait, the number is 5 and the state is Running again; the timer still holds 3
        // and so sends no second request.
        if (self->attempt_ == attempt && self->state_ == KZZozOzivazPhaseStateRunning) self->sendRequest();
    });
}

// Reads attempt_ without locking, so it must be called with mutex_ held, as it is inside the hooks
// run by requestAnswered(). The timer runs on the main queue, not on the notification queue.
void KZZozOzivazPhase::retryAfter(double seconds) {
    std::weak_ptr<KZZozOzivazPhase> weak = std::static_pointer_cast<KZZozOzivazPhase>(shared_from_this());
    const std::uint64_t attempt = attempt_;
    KZZozOzivazDelay::schedule(seconds, DispatchQueue::main(), [weak, attempt] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        if (self->attempt_ == attempt && self->state_ == KZZozOzivazPhaseStateRunning) self->sendRequest();
    });
}

// Takes both kinds of answer; a failureStatus of nullopt means success. The hooks run with mutex_
// held.
void KZZozOzivazPhase::requestAnswered(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                                       std::optional<std::int32_t> failureStatus) {
    std::lock_guard lock(mutex_);
    connection_.reset();
    Value json;
    NSErrorPtr jsonError;
    // An empty body leaves both json and jsonError empty, so a hook can tell it from a body that
    // failed to parse. A parse error is passed on, not judged here.
    if (!data.empty()) json = NSJSONSerialization::JSONObjectWithData(data, &jsonError);
    if (failureStatus) {
        requestFailedWithBadResponse(response, *failureStatus, data, json, jsonError);
    } else {
        requestFinishedWithResponse(response, data, json, jsonError);
    }
}

void KZZozOzivazPhase::endWithState(std::int32_t state, const std::function<void()>& report) {
    // Set before the report, so that whatever it calls finds the step already in its final state.
    state_ = state;
    if (report) report();
}

std::optional<std::string> KZZozOzivazPhase::retryAfterHeader(const std::optional<NSHTTPURLResponse>& response) {
    // No response counts as no header, for which KZZozOzivazFailureRules::retryDelay gives 5
    // seconds.
    if (!response) return std::nullopt;
    return response->valueForHTTPHeaderField("Retry-After");
}
