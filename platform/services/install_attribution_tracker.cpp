/*
 * Turns measured actions into signed reports and tells a delegate how each one ended.
 * measureAction() notes the action, decides under mutex_ whether it may go out, and hands it to
 * send() on the tracker's own queue. send() copies the settings it needs, posts without holding
 * the lock and passes the outcome to the main queue. A request key made of action and app version
 * ties the steps together: it sits in requestsUnderWay_ until the outcome is known and in the user
 * defaults after a success. A failed report leaves neither mark, so the action can be measured
 * again.
 */
#include "platform/services/install_attribution_tracker.h"

#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/digest.h"
#include "platform/services/http_post.h"
#include "platform/services/service_settings.h"

namespace {

// User-defaults key of the reports that succeeded ("<action>@<app version>").
const char* const kReportedRequestsKey = "attributionReportedRequests";
constexpr long kAttributionSendTimeoutSecs = 30;

// A missing or non-array value counts as nothing reported. measureAction() calls this with mutex_
// held.
bool wasReported(const std::string& requestKey) {
    Value reported = NSUserDefaults::standardUserDefaults()->arrayForKey(kReportedRequestsKey);
    // The conditional yields a copy of the array, which lives as long as the loop.
    for (const Value& key : reported.isArray() ? *reported.asArray() : ValueArray{}) {
        if (key.stringValue() == requestKey) return true;
    }
    return false;
}

// Appends without searching, so an allowed duplicate is listed again; wasReported() is content
// with the first match.
void rememberReported(const std::string& requestKey) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value reported = defaults->arrayForKey(kReportedRequestsKey);
    ValueArray keys = reported.isArray() ? *reported.asArray() : ValueArray{};
    keys.push_back(Value(requestKey));
    defaults->setObject(Value(std::move(keys)), kReportedRequestsKey);
    defaults->synchronize();
}

}  // namespace

std::shared_ptr<InstallAttributionTracker> InstallAttributionTracker::sharedTracker() {
    static auto tracker = std::make_shared<InstallAttributionTracker>();
    return tracker;
}

InstallAttributionTracker::InstallAttributionTracker()
    : sendQueue_(DispatchQueue::create("attribution.tracker.send")) {}

// An empty advertiser id leaves the tracker unstarted. A later call also applies to reports still
// queued, because send() reads both values when it runs.
void InstallAttributionTracker::startTracker(const std::string& advertiserId, const std::string& conversionKey) {
    std::lock_guard lock(mutex_);
    advertiserId_ = advertiserId;
    conversionKey_ = conversionKey;
}

bool InstallAttributionTracker::isStarted() const {
    std::lock_guard lock(mutex_);
    return !advertiserId_.empty();
}

void InstallAttributionTracker::setDebugMode(bool enabled) {
    std::lock_guard lock(mutex_);
    debugMode_ = enabled;
}

bool InstallAttributionTracker::debugMode() const {
    std::lock_guard lock(mutex_);
    return debugMode_;
}

void InstallAttributionTracker::setAllowDuplicateRequests(bool allow) {
    std::lock_guard lock(mutex_);
    allowDuplicates_ = allow;
}

bool InstallAttributionTracker::allowDuplicateRequests() const {
    std::lock_guard lock(mutex_);
    return allowDuplicates_;
}

void InstallAttributionTracker::setDelegate(std::weak_ptr<InstallAttributionTrackerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<InstallAttributionTrackerDelegate> InstallAttributionTracker::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void InstallAttributionTracker::measureAction(const std::string& name) {
    const std::string requestKey = name + "@" + NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    {
        std::lock_guard lock(mutex_);
        actions_.push_back(name);
        if (advertiserId_.empty()) return;
        // Check and insert share one lock, so two threads measuring the same action cannot both
        // pass.
        if (!allowDuplicates_ && (requestsUnderWay_.count(requestKey) || wasReported(requestKey))) return;
        requestsUnderWay_.insert(requestKey);
    }
    // The block's reference keeps the tracker alive until the report has ended; shared_from_this()
    // needs a tracker owned by a shared_ptr.
    auto self = std::static_pointer_cast<InstallAttributionTracker>(shared_from_this());
    sendQueue_->async([self, name, requestKey] { self->send(name, requestKey); });
}

std::vector<std::string> InstallAttributionTracker::measuredActions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

void InstallAttributionTracker::send(const std::string& name, const std::string& requestKey) {
    std::string advertiserId, conversionKey;
    bool debug = false;
    {
        std::lock_guard lock(mutex_);
        advertiserId = advertiserId_;
        conversionKey = conversionKey_;
        debug = debugMode_;
    }
    const std::string endpoint = serviceSetting(InstallAttributionEndpointKey);
    if (endpoint.empty()) {
        // Frees the key so that the action can be sent once an endpoint is set; the delegate hears
        // nothing.
        std::lock_guard lock(mutex_);
        requestsUnderWay_.erase(requestKey);
        return;
    }
    ValueDictionary report{{"advertiser_id", Value(advertiserId)},
                           {"action", Value(name)},
                           {"app_version", NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion")},
                           {"debug", Value(debug)}};
    // Serialized once, because the signature must cover exactly the bytes that are posted.
    const std::string body = NSJSONSerialization::stringWithJSONObject(Value(report));
    NSData signature = hmacSHA256Digest(conversionKey, body.data(), body.size());
    HTTPPostResponse response = HTTPPost(endpoint,
                                         {{"Content-Type", "application/json"},
                                          {"X-Attribution-Signature", hexString(signature)}},
                                         body, kAttributionSendTimeoutSecs);
    // Comes before the erase below: in the other order a measureAction() between the two steps
    // would find the key in neither place and send again.
    if (response.succeeded()) rememberReported(requestKey);
    std::shared_ptr<InstallAttributionTrackerDelegate> listener;
    {
        std::lock_guard lock(mutex_);
        requestsUnderWay_.erase(requestKey);
        listener = delegate_.lock();
    }
    if (!listener) return;
    NSErrorPtr error;
    if (!response.succeeded()) {
        // An answer of 503 gives code 503; status 0 gives -1. The body serves as description when
        // there is no error text.
        error = NSError::errorWithDomain(InstallAttributionErrorDomain, response.statusCode ? response.statusCode : -1,
                                         {{NSLocalizedDescriptionKey, Value(response.errorText.empty() ? response.body : response.errorText)}});
    }
    DispatchQueue::main()->async([listener, error, data = response.body] {
        if (error) {
            listener->attributionTrackerDidFail(error);
        } else {
            listener->attributionTrackerDidSucceed(data);
        }
    });
}
