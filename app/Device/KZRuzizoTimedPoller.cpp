#include "app/Device/KZRuzizoTimedPoller.h"

#include "app/Device/KZMediaAPIClientResults.h"

KZRuzizoTimedPoller::KZRuzizoTimedPoller(std::shared_ptr<KZMediaAPIProtocol> client) : KZMediaAPIPoller(std::move(client)) {
    pollingInterval_ = 5;
}

std::shared_ptr<KZRuzizoTimedPoller> KZRuzizoTimedPoller::initWithMediaAPIClient(std::shared_ptr<KZMediaAPIProtocol> client) {
    return std::make_shared<KZRuzizoTimedPoller>(std::move(client));
}

void KZRuzizoTimedPoller::startPolling() {
    if (isPollingMediaInfoStatus_.exchange(true)) return;
    retrieveMediaInfoStatusInformationAfterInterval(0);
}

void KZRuzizoTimedPoller::scheduleUserStatusRetrieval() {
    retrieveMediaInfoStatusInformationAfterInterval(pollingInterval_);
}

void KZRuzizoTimedPoller::retrieveMediaInfoStatusInformationAfterInterval(int seconds) {
    auto delegate = this->delegate();
    if (delegate) delegate->mediaAPIPollerWillPollMediaInfoStatus(*this);
    const double timeout = delegate ? delegate->pollTimeoutInterval() : 15;
    std::weak_ptr<KZRuzizoTimedPoller> weakSelf = std::static_pointer_cast<KZRuzizoTimedPoller>(shared_from_this());
    mediaAPIClient_->pollMediaInfoStatusAfterInterval(
        seconds, timeout,
        [weakSelf](const NSURL&, const std::optional<KZMediaAPIResponse>& response, const NSErrorPtr& error, const NSData& body) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto delegate = self->delegate();
            const int status = response ? response->statusCode : 0;
            if (!body.empty() && !error && (status == 200 || status == 207)) {
                if (delegate) delegate->mediaAPIPollerStatusRetrievalSuccessWithDictionary(*self, Value());
                if (self->isPollingMediaInfoStatus()) self->scheduleUserStatusRetrieval();
                return;
            }
            const NSErrorPtr failure = error ? error : mediaAPIError("hub", status, "Request for status failed.");
            if (self->isPollingMediaInfoStatus()) self->scheduleUserStatusRetrieval();
            if (delegate) delegate->mediaAPIPollerStatusRetrievalFailureWithError(*self, failure);
        });
}
