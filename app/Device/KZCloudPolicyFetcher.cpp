/*
 * Passes share policy requests to the media API client and stamps each success in the user
 * defaults, where shouldFetchSharePolicy later reads it.
 */
#include "app/Device/KZCloudPolicyFetcher.h"

#include "platform/foundation/ns_user_defaults.h"

namespace {

const char* const kCloudPolicyLastFetchDateKey = "KZCloudPolicyFetcher_lastFetchDate";
constexpr double kCloudPolicyFetchInterval = 172800;

}  // namespace

std::shared_ptr<KZCloudPolicyFetcher> KZCloudPolicyFetcher::initWithMediaApiClient(std::shared_ptr<KZMediaAPIClient> client) {
    return std::make_shared<KZCloudPolicyFetcher>(std::move(client));
}

void KZCloudPolicyFetcher::fetchSharePolicyWithCompletion(KZMediaAPIClient::AnswerCompletion completion) {
    // The callback holds the fetcher, keeping it alive until the answer comes; this needs an
    // object owned by a shared_ptr, as initWithMediaApiClient makes it.
    auto self = std::static_pointer_cast<KZCloudPolicyFetcher>(shared_from_this());
    mediaAPIClient_->fetchSharePolicyWithCompletion([self, completion](const Value& policy, const NSErrorPtr& error) {
        // A failure leaves the old date, so the policy stays due.
        if (!error) self->setLastFetchDate(NSDate::date());
        if (completion) completion(policy, error);
    });
}

std::optional<NSDate> KZCloudPolicyFetcher::lastFetchDate() const {
    Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(kCloudPolicyLastFetchDateKey);
    // A stored value that is no date counts as no fetch.
    if (const NSDate* date = stored.asDate()) return *date;
    return std::nullopt;
}

void KZCloudPolicyFetcher::setLastFetchDate(const std::optional<NSDate>& date) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (date) {
        defaults->setObject(Value(*date), kCloudPolicyLastFetchDateKey);
    } else {
        defaults->removeObjectForKey(kCloudPolicyLastFetchDateKey);
    }
    defaults->synchronize();
}

bool KZCloudPolicyFetcher::shouldFetchSharePolicy() const {
    auto date = lastFetchDate();
    // The interval is negative for past dates, so negating it gives the age: 200,000 s is due,
    // exactly 172,800 s is not.
    return !date || -date->timeIntervalSinceNow() > kCloudPolicyFetchInterval;
}
