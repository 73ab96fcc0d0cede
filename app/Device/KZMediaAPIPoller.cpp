/*
 * Chooses the poller that suits a device and runs the one that asks at fixed intervals. Its cycle
 * goes from startPolling to a request through the client, then to handlePollAnswer, which reports
 * to the delegate and plans the next request on the main queue. The polling flag keeps the cycle
 * going, and clearing it ends the cycle at the next check. The poller must be owned by a
 * shared_ptr, because requests and answers use shared_from_this.
 */
#include "app/Device/KZMediaAPIPoller.h"

#include <strings.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZMediaAPITimedLongPoller.h"
#include "app/Device/KZRuzizoTimedPoller.h"
#include "platform/foundation/json.h"

namespace {

constexpr int kTimedPollerInterval = 5;

// HTTP header names ignore case, so this compares them one by one instead of looking up a key:
// "date" matches "Date". A header whose value is not a string is passed over.
std::optional<std::string> timedPollHeader(const KZMediaAPIResponse& response, const char* name) {
    for (const auto& [key, value] : response.headers) {
        if (strcasecmp(key.c_str(), name) == 0 && value.isString()) return *value.asString();
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<KZMediaAPIPoller> KZMediaAPIPoller::pollerWithMediaAPIClient(std::shared_ptr<KZMediaAPIProtocol> client,
                                                                             const std::shared_ptr<KZDevice>& device) {
    // A null device counts as type 0.
    const unsigned type = device ? device->type() : 0;
    if (type == KZDeviceType_Ruzizo) return KZRuzizoTimedPoller::initWithMediaAPIClient(std::move(client));
    // The setting is read only here, so changing it later does not swap a poller that already
    // exists.
    if (type == KZDeviceType_Cloud && KZApplicationSettings::sharedInstance()->longPollEnabled()) {
        return KZMediaAPITimedLongPoller::initWithMediaAPIClient(std::move(client));
    }
    return KZMediaAPITimedPoller::initWithMediaAPIClient(std::move(client));
}

KZMediaAPITimedPoller::KZMediaAPITimedPoller(std::shared_ptr<KZMediaAPIProtocol> client)
    : KZMediaAPIPoller(std::move(client)) {
    pollingInterval_ = kTimedPollerInterval;
}

std::shared_ptr<KZMediaAPITimedPoller> KZMediaAPITimedPoller::initWithMediaAPIClient(
    std::shared_ptr<KZMediaAPIProtocol> client) {
    return std::make_shared<KZMediaAPITimedPoller>(std::move(client));
}

void KZMediaAPITimedPoller::startPolling() {
    // The exchange tests and sets the flag in one step, so of two simultaneous starts only one
    // sends a request.
    if (isPollingMediaInfoStatus_.exchange(true)) return;
    retrieveMediaInfoStatusInformationAfterInterval(0);
}

void KZMediaAPITimedPoller::stopPolling() {
    isPollingMediaInfoStatus_ = false;
}

void KZMediaAPITimedPoller::scheduleUserStatusRetrieval() {
    // The interval is read anew for each poll, so setPollingInterval takes effect when the next
    // one is planned.
    retrieveMediaInfoStatusInformationAfterInterval(pollingInterval_);
}

void KZMediaAPITimedPoller::retrieveMediaInfoStatusInformationAfterInterval(int seconds) {
    auto delegate = this->delegate();
    // The delegate hears of the poll when it is planned, before the client is given the interval.
    if (delegate) delegate->mediaAPIPollerWillPollMediaInfoStatus(*this);
    const double timeout = delegate ? delegate->pollTimeoutInterval() : 0;
    // The weak reference keeps a pending request from holding the poller alive; an answer that
    // arrives after its end is dropped.
    std::weak_ptr<KZMediaAPITimedPoller> weakSelf = std::static_pointer_cast<KZMediaAPITimedPoller>(shared_from_this());
    mediaAPIClient_->pollMediaInfoStatusAfterInterval(
        seconds, timeout,
        [weakSelf](const NSURL&, const std::optional<KZMediaAPIResponse>& response, const NSErrorPtr& error,
                   const NSData& body) {
            if (auto self = weakSelf.lock()) self->handlePollAnswer(response, error, body);
        });
}

void KZMediaAPITimedPoller::handlePollAnswer(const std::optional<KZMediaAPIResponse>& response, const NSErrorPtr& error,
                                             const NSData& body) {
    auto self = std::static_pointer_cast<KZMediaAPITimedPoller>(shared_from_this());
    auto reportFailure = [self](const NSErrorPtr& failure) {
        if (auto delegate = self->delegate()) delegate->mediaAPIPollerStatusRetrievalFailureWithError(*self, failure);
    };
    const int status = response ? response->statusCode : 0;
    // A 200 with an empty body is not parsed: it ends in the last branch as a failure with code
    // 200 and the text "Request for status failed."
    if (!error && status == 200 && !body.empty()) {
        NSErrorPtr parseError;
        Value answer = NSJSONSerialization::JSONObjectWithData(body, &parseError);
        // Valid JSON that is no object, such as an array, fails too, with domain "hub" and code 0.
        if (parseError || !answer.isDictionary()) {
            std::string reason = parseError ? parseError->localizedDescription() : "The status answer is no JSON object.";
            reportFailure(mediaAPIError(parseError ? parseError->domain() : "hub", parseError ? parseError->code() : 0,
                                        reason + " " + mediaAPIBodyText(body)));
        } else {
            // The header is copied into the answer because the delegate receives only the
            // dictionary; it replaces a "Date" that the body may hold.
            if (auto date = timedPollHeader(*response, "Date")) (*answer.asDictionary())["Date"] = *date;
            DispatchQueue::main()->async([self, answer] {
                if (auto delegate = self->delegate()) delegate->mediaAPIPollerStatusRetrievalSuccessWithDictionary(*self, answer);
            });
        }
    } else if (error) {
        reportFailure(error);
    } else {
        std::string text = mediaAPIBodyText(body);
        reportFailure(mediaAPIError("hub", status, text.empty() ? "Request for status failed." : text));
    }
    // Queued behind the success block, so the delegate has handled the answer before the next poll
    // is planned. The flag is read inside the block, so a stopPolling from that callback still
    // prevents the poll.
    DispatchQueue::main()->async([self] {
        if (self->isPollingMediaInfoStatus()) self->scheduleUserStatusRetrieval();
    });
}
