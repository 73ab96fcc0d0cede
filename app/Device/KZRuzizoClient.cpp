// The storage drive's client: URLs, requests and the fixed answers of the protocol. The listing and
// the ping are in KZRuzizoClientListing.cpp.

#include "app/Device/KZRuzizoClient.h"

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZHubOperation.h"
#include "app/Device/KZResolvedURLInfo.h"

namespace {

const char* const kWebDAVNamePrefix = "SanDisk Flash";
const char* const kAssetScheme = "pchub://";

void answerOnCallingQueue(std::function<void()> block) {
    DispatchQueuePtr queue = DispatchQueue::current();
    (queue ? queue : DispatchQueue::main())->async(std::move(block));
}

}  // namespace

KZRuzizoClient::KZRuzizoClient(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint, bool)
    : device_(device) {
    const std::string identifier = device ? device->identifier() : "";
    isWebDAV_ = device && device->name().compare(0, std::string(kWebDAVNamePrefix).size(), kWebDAVNamePrefix) == 0;
    apiEntryPoint_ = isWebDAV_ ? "" : std::move(apiEntryPoint);
    dispatchQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZRuzizoClientResponse-NMRS" + identifier));
    operationQueue_ = std::make_shared<NSOperationQueue>();
    operationQueue_->setName(KZDispatchQueueNameWithSuffix("KZRuzizoClientRequest-NMRQ" + identifier));
    operationQueue_->setMaxConcurrentOperationCount(1);
}

std::shared_ptr<KZRuzizoClient> KZRuzizoClient::initWithDevice(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint,
                                                               bool isAuthEnabled) {
    return std::make_shared<KZRuzizoClient>(std::move(device), std::move(apiEntryPoint), isAuthEnabled);
}

std::string KZRuzizoClient::hostAndPort() const {
    auto device = device_.lock();
    return device ? device->hostAndPort().value_or("") : "";
}

std::string KZRuzizoClient::identifier() const {
    auto device = device_.lock();
    return device ? device->identifier() : "";
}

// ---- URLs and bodies ----

NSURL KZRuzizoClient::constructAPIRequestURL(const std::optional<std::string>& subPath) const {
    if (isWebDAV_) return constructWebDAPRequestURL(std::nullopt);
    std::string path = apiEntryPoint_;
    if (subPath) path += "/" + *subPath;
    return NSURL::URLWithString("http://" + hostAndPort() + "/" + path);
}

NSURL KZRuzizoClient::constructWebDAPRequestURL(const std::optional<std::string>& folder) const {
    return NSURL::URLWithString("http://" + hostAndPort() + (folder ? URLPathEncodedString(*folder) : ""));
}

NSURL KZRuzizoClient::resolveRuzizoAssetURL(const NSURL& assetURL) const {
    const std::string& text = assetURL.absoluteString();
    if (text.compare(0, std::string(kAssetScheme).size(), kAssetScheme) != 0) return assetURL;
    const std::string rest = text.substr(std::string(kAssetScheme).size());
    // The authority is the identifier the URL was made with; the path after it stays as it is.
    const std::string id = identifier();
    std::string path;
    if (!id.empty() && rest.compare(0, id.size(), id) == 0) {
        path = rest.substr(id.size());
    } else {
        const std::size_t slash = rest.find('/');
        path = slash == std::string::npos ? "" : rest.substr(slash);
    }
    return NSURL::URLWithString("http://" + hostAndPort() + path);
}

std::string KZRuzizoClient::constructXMLStringForDir(const std::string& dir, const std::string& apiName) {
    std::string path;
    for (std::size_t at = 0; at < dir.size(); ++at) {
        if (dir.compare(at, 3, "]]>") == 0) {
            path += "]]]]><![CDATA[>";
            at += 2;
        } else {
            path.push_back(dir[at]);
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nimbus api=\"1.0\" operation=\"" + apiName + "\"><path><![CDATA[" +
           path + "]]></path></ruzizo>";
}

std::string KZRuzizoClient::webDAVRequestBody() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
}

NSURL KZRuzizoClient::resolveUploadURL() const {
    if (isWebDAV_) return constructWebDAPRequestURL(std::nullopt);
    return constructAPIRequestURL(std::string("upload?ow"));
}

// ---- Requests ----

void KZRuzizoClient::postXML(const NSURL& url, const std::string& xml, double timeout, const DispatchQueuePtr& responseQueue,
                             HubRequestCompletion completion) {
    NSMutableURLRequest request(url, NSURLRequestUseProtocolCachePolicy, timeout);
    if (isWebDAV_) {
        request.setHTTPMethod("PROPFIND");
        request.setValueForHTTPHeaderField("1", "Depth");
    } else {
        request.setHTTPMethod("POST");
    }
    request.setValueForHTTPHeaderField("text/xml", "Content-type");
    request.setValueForHTTPHeaderField(std::to_string(xml.size()), "Content-Length");
    request.setHTTPBody(NSData(xml.begin(), xml.end()));
    hubRequest(request, responseQueue, std::move(completion));
}

void KZRuzizoClient::hubRequest(const NSURLRequest& request, const DispatchQueuePtr& responseQueue,
                                HubRequestCompletion completion) {
    auto operation = KZHubOperation::initWithRequest(request);
    std::weak_ptr<KZHubOperation> weakOperation = operation;
    DispatchQueuePtr queue = responseQueue ? responseQueue : dispatchQueue_;
    operation->setCompletionBlock([weakOperation, queue, completion = std::move(completion)] {
        auto op = weakOperation.lock();
        if (!op) return;
        NSURLRequest sent = op->request();
        NSHTTPURLResponsePtr response = op->response();
        NSErrorPtr error = op->error();
        NSData data = op->responseData();
        queue->async([completion, sent, response, error, data] {
            if (completion) completion(sent, response, error, data);
        });
    });
    operationQueue_->addOperation(operation);
}

void KZRuzizoClient::sendStatusRequest(double timeout, const DispatchQueuePtr& queue, HubRequestCompletion completion) {
    const std::string body = isWebDAV_ ? webDAVRequestBody() : constructXMLStringForDir("/", "getInfo");
    postXML(constructAPIRequestURL(std::nullopt), body, timeout, queue, std::move(completion));
}

void KZRuzizoClient::pollMediaInfoStatusAfterInterval(int interval, double timeout, RequestCompletion completion) {
    // The wait holds the client weakly: a client let go with its drive and poller sends nothing more.
    std::weak_ptr<KZRuzizoClient> weakSelf = std::static_pointer_cast<KZRuzizoClient>(shared_from_this());
    auto send = [weakSelf, timeout, completion] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->sendStatusRequest(timeout, self->dispatchQueue_,
                                [completion](const NSURLRequest& request, const NSHTTPURLResponsePtr& response,
                                             const NSErrorPtr& error, const NSData& data) {
                                    if (!completion) return;
                                    std::optional<KZMediaAPIResponse> answer;
                                    if (response) {
                                        answer = KZMediaAPIResponse{};
                                        answer->statusCode = response->statusCode();
                                        answer->body = data;
                                    }
                                    completion(request.URL(), answer, error, data);
                                });
    };
    if (interval <= 0) return dispatchQueue_->async(std::move(send));
    dispatchQueue_->after(std::chrono::seconds(interval), std::move(send));
}

// ---- Fixed answers ----

void KZRuzizoClient::pingUsers(UsersCompletion completion) {
    if (completion) completion(Value(), nullptr);
}

void KZRuzizoClient::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int, const std::optional<std::string>&,
                                        const std::optional<std::string>&, const NSObjectPtr&, PlaybackCompletion completion) {
    const NSURL url = resolveRuzizoAssetURL(item ? item->assetURL() : NSURL());
    answerOnCallingQueue([completion, url] {
        if (completion) completion({{KZMediaItemPropertyAssetURL, Value(url)}}, false, 3, -1, 0, 0, nullptr);
    });
}

void KZRuzizoClient::resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>&,
                                        const std::optional<std::string>&, unsigned, DownloadCompletion completion) {
    std::shared_ptr<KZResolvedDownloadURLInfo> info;
    if (item) {
        info = KZResolvedDownloadURLInfo::infoWithResolvedURL(
            resolveRuzizoAssetURL(item->assetURL()), false, static_cast<std::int32_t>(item->containerFileType()),
            static_cast<std::int32_t>(item->videoCodecs()), static_cast<std::int32_t>(item->audioCodecs()),
            KZFileHeaderSizeUnknown);
    }
    answerOnCallingQueue([completion, info] {
        if (completion) completion(info, nullptr);
    });
}

void KZRuzizoClient::stopSession(const std::string&, ErrorCompletion completion) {
    if (completion) completion(nullptr);
}

void KZRuzizoClient::putResumeOffset(const std::shared_ptr<KZMediaItem>&, SuccessCompletion completion) {
    if (completion) completion(true, nullptr);
}

void KZRuzizoClient::deleteMediaItem(const std::shared_ptr<KZMediaItem>&, ErrorCompletion completion) {
    if (completion) completion(NSError::errorWithDomain("Rezari", 400));
}

Value KZRuzizoClient::timestampJustAcquiredByPollToBeUsedForContentRefresh() const {
    std::lock_guard lock(timestampMutex_);
    return timestampJustAcquiredByPollToBeUsedForContentRefresh_;
}

void KZRuzizoClient::setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) {
    std::lock_guard lock(timestampMutex_);
    timestampJustAcquiredByPollToBeUsedForContentRefresh_ = timestamp;
}
