#include "app/Device/KZMediaAPIClient.h"

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZHubOperation.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url_connection.h"

namespace {

const char* const kSignedInToCloudNotification = "KZCloudDeviceUserSignedInToCloud";
const char* const kSignedOutFromCloudNotification = "KZCloudDeviceUserSignedOutFromCloud";

int logContextForDeviceType(unsigned type) {
    if (type == KZDeviceType_Cloud) return 6;
    if (type == KZDeviceType_PC || type == KZDeviceType_PCMaster) return 7;
    if (type == KZDeviceType_Mobile) return 8;
    return 0;
}

std::string clientVersionHeaderValue() {
    std::string version = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    return KZAuthHelper::clientId() + "/" + version + ".0";
}

}  // namespace

KZMediaAPIClient::KZMediaAPIClient(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint, bool)
    : apiEntryPoint_(std::move(apiEntryPoint)), device_(device) {
    std::string identifier = device ? device->identifier() : "";
    logContext_ = device ? logContextForDeviceType(device->type()) : 0;
    dispatchQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZMediaAPIClientResponse-MARS" + identifier));
    operationQueue_ = std::make_shared<NSOperationQueue>();
    operationQueue_->setName(KZDispatchQueueNameWithSuffix("KZMediaAPIClientRequest-MARQ" + identifier));
    operationQueue_->setMaxConcurrentOperationCount(1);
    if (device && device->type() == KZDeviceType_PC) {
        auto& center = NSNotificationCenter::defaultCenter();
        std::weak_ptr<KZHubDevice> weakDevice = device_;
        // The observers are registered under this client and removed with it; they reach the device only.
        center.addObserver(this, kSignedInToCloudNotification, Value(), [weakDevice](const NSNotification&) {
            auto device = weakDevice.lock();
            auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
            if (device) device->setCurrentUser(cloud ? cloud->currentUser() : nullptr);
        });
        center.addObserver(this, kSignedOutFromCloudNotification, Value(), [weakDevice](const NSNotification&) {
            if (auto device = weakDevice.lock()) device->setCurrentUser(nullptr);
        });
    }
}

KZMediaAPIClient::~KZMediaAPIClient() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<KZMediaAPIClient> KZMediaAPIClient::initWithDevice(std::shared_ptr<KZHubDevice> device,
                                                                   std::string apiEntryPoint, bool isAuthEnabled) {
    return std::make_shared<KZMediaAPIClient>(std::move(device), std::move(apiEntryPoint), isAuthEnabled);
}

void KZMediaAPIClient::userSignedInToCloud() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    if (auto device = hubDevice()) device->setCurrentUser(cloud ? cloud->currentUser() : nullptr);
}

void KZMediaAPIClient::userSignedOutFromCloud() {
    if (auto device = hubDevice()) device->setCurrentUser(nullptr);
}

NSURL KZMediaAPIClient::constructRequestURL(const std::string& path, int cloudSubdomain) const {
    std::string fullPath = apiEntryPoint_.empty() ? path : apiEntryPoint_ + "/" + path;
    auto device = hubDevice();
    std::string host = device ? device->hostAndPort().value_or("") : "";
    // Every cloud sub-host is reached over TLS: the token and the signature never travel in the clear.
    std::string scheme = "http";
    if (auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(device)) {
        const char* prefix = cloudSubdomain == KZCloudSubdomainMedia   ? "media."
                             : cloudSubdomain == KZCloudSubdomainEvents ? "events."
                             : cloudSubdomain == KZCloudSubdomainUsers  ? "users."
                                                                       : "";
        host = prefix + cloud->baseHostAndPort();
        scheme = "https";
    }
    return NSURL::URLWithString(scheme + "://" + host + "/" + fullPath);
}

NSURL KZMediaAPIClient::constructTranscodeAPIRequestURL(const std::string& path) const {
    auto device = hubDevice();
    std::string host = device ? device->hostAndPort().value_or("") : "";
    return NSURL::URLWithString("http://" + host + "/transcode/" + path);
}

void KZMediaAPIClient::applyHeadersToRequest(NSMutableURLRequest& request, const std::shared_ptr<KZDevice>& device,
                                             const std::optional<std::string>& authorizationHeaderOverride) {
    if (device && device->type() == KZDeviceType_Mobile) {
        auto server = KZHubServer::sharedServer();
        if (server && server->isRunning()) {
            request.setValueForHTTPHeaderField(KZUniqueIdentifier::deviceIdentifierForVendor(), "KZDeviceID");
            request.setValueForHTTPHeaderField(std::to_string(static_cast<unsigned>(server->listeningPort())), "KZHubPort");
        }
    }
    applyAuthorizationHeadersToRequest(request, device, authorizationHeaderOverride);
    request.setValueForHTTPHeaderField(clientVersionHeaderValue(), "X-KZC-CLIENT-VERSION");
}

void KZMediaAPIClient::applyAuthorizationHeadersToRequest(NSMutableURLRequest& request,
                                                          const std::shared_ptr<KZDevice>& device,
                                                          const std::optional<std::string>& authorizationHeaderOverride) {
    if (!device) return;
    const unsigned type = device->type();
    auto hub = std::dynamic_pointer_cast<KZHubDevice>(device);
    if ((type == KZDeviceType_PC || type == KZDeviceType_Mobile) && hub && device->currentUser()) {
        std::string timestamp = RFC1123StringFromDate(hub->deviceDate().value_or(NSDate::date())).value_or("");
        std::string serverID = device->identifier();
        if (type == KZDeviceType_PC) {
            if (auto parent = hub->parentHubDevice()) serverID = parent->identifier();
        }
        request.setValueForHTTPHeaderField(serverID, "ServerID");
        request.setValueForHTTPHeaderField(timestamp, "Date");
        request.setValueForHTTPHeaderField(KZAuthHelper::generateAuthTokenForURL(request.URL(), timestamp, serverID),
                                           "Authorization");
    }
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(device);
    if (cloud) {
        auto user = cloud->currentUser();
        if (user && !user->token().empty()) {
            request.setValueForHTTPHeaderField(KZAuthHelper::cloudAuthorizationHeaderValueWithKZCToken(user->token()),
                                               "Authorization");
        }
    }
    if (authorizationHeaderOverride) request.setValueForHTTPHeaderField(*authorizationHeaderOverride, "Authorization");
    if (cloud) {
        request.setValueForHTTPHeaderField(KZAuthHelper::generateCloudXKZCHeaderValueForRequest(request, *cloud),
                                           "X-KZC-AUTHORIZATION");
    }
}

void KZMediaAPIClient::hubRequest(const NSURLRequest& request, const DispatchQueuePtr& responseQueue,
                                  HubRequestCompletion completion, const std::string& context) {
    auto operation = KZHubOperation::initWithRequest(request);
    operation->setLogContext(logContext_);
    operation->setContext(context);
    std::weak_ptr<KZHubOperation> weakOperation = operation;
    std::weak_ptr<KZHubDevice> weakDevice = device_;
    DispatchQueuePtr queue = responseQueue ? responseQueue : dispatchQueue_;
    operation->setCompletionBlock([weakOperation, weakDevice, queue, completion = std::move(completion)] {
        auto op = weakOperation.lock();
        if (!op) return;
        NSURLRequest sent = op->request();
        NSHTTPURLResponsePtr response = op->response();
        NSErrorPtr error = op->error();
        NSData data = op->responseData();
        if (!op->isCancelled() && error && error->domain() == NSURLErrorDomain && error->code() == NSURLErrorTimedOut) {
            if (auto device = weakDevice.lock()) device->onHubRequestUnanswered();
        }
        queue->async([weakDevice, completion, sent, response, error, data] {
            if (auto device = weakDevice.lock(); device && response) {
                if (auto date = response->valueForHTTPHeaderField("Date")) device->setDeviceDateFromRFC1123String(date);
            }
            if (completion) completion(sent, response, error, data);
        });
    });
    operationQueue_->addOperation(operation);
}

void KZMediaAPIClient::cancelCurrentHubRequest(const NSErrorPtr& reason) {
    // The waiting requests are cancelled before the running one: the running one's end starts the next at
    // once, which would otherwise reach the peer before its own cancel.
    const auto operations = operationQueue_->operations();
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
        const auto& operation = *it;
        if (auto hub = std::dynamic_pointer_cast<KZHubOperation>(operation)) {
            hub->cancelWithError(reason);
        } else {
            operation->cancel();
        }
    }
}

void KZMediaAPIClient::putJSON(const NSURL& url, const Value& dictionary, const std::string& httpMethod,
                               int timeoutInterval, const DispatchQueuePtr& responseQueue, JSONCompletion completion) {
    NSErrorPtr serialisationError;
    std::string body = NSJSONSerialization::stringWithJSONObject(dictionary, false, &serialisationError);
    DispatchQueuePtr queue = responseQueue ? responseQueue : dispatchQueue_;
    if (serialisationError || body.empty()) {
        if (!serialisationError) serialisationError = NSError::errorWithDomain(NSCocoaErrorDomain, 3840);
        queue->async([completion, serialisationError] {
            if (completion) completion(nullptr, {}, serialisationError);
        });
        return;
    }
    NSMutableURLRequest request(url, NSURLRequestUseProtocolCachePolicy, timeoutInterval);
    request.setHTTPMethod(httpMethod);
    request.setValueForHTTPHeaderField("application/json", "Accept");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(NSData(body.begin(), body.end()));
    applyHeadersToRequest(request, hubDevice());
    hubRequest(request, queue, [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response,
                                            const NSErrorPtr& error, const NSData& data) {
        if (completion) completion(response, data, error);
    });
}

std::shared_ptr<KZDevice> KZMediaAPIClient::device() const {
    return hubDevice();
}

Value KZMediaAPIClient::contentModDateOnLastRetrieval() const {
    std::lock_guard lock(mutex_);
    return contentModDateOnLastRetrieval_;
}

Value KZMediaAPIClient::timestampJustAcquiredByPollToBeUsedForContentRefresh() const {
    std::lock_guard lock(mutex_);
    return timestampJustAcquiredByPollToBeUsedForContentRefresh_;
}

void KZMediaAPIClient::setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) {
    std::lock_guard lock(mutex_);
    timestampJustAcquiredByPollToBeUsedForContentRefresh_ = timestamp;
}
