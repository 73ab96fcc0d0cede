/*
 * Asks a receiver how far an upload has come and interprets its reply. The query is built from an
 * upload URL and ID, gets the device's headers, and its answer can be read in two ways. readAnswer
 * always yields a number plus a possible error, while heldOffset yields a value only when the
 * receiver really stated one. askHeldOffset joins the request, a blocking send and heldOffset, and
 * reports on the caller's queue.
 */
#include "app/UploadManager/KZZozOzivazUploadStatus.h"

#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/UploadManager/KZZozOzivazFailureRules.h"
#include "app/UploadManager/KZZozOzivazUtils.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url_connection.h"

namespace {

// Fills in the default port, so an https URL without a port equals one that says 443. Schemes
// other than https count as 80.
int portOf(const NSURL& url) {
    if (url.port()) return *url.port();
    return lowercased(url.scheme()) == "https" ? 443 : 80;
}

}  // namespace

NSURL KZZozOzivazUploadStatus::queryUploadURL(const NSURL& storedUploadURL, const NSURL& currentUploadURL) {
    // Scheme and host are compared in lower case because neither is case-sensitive in a URL. The
    // path plays no part in the comparison.
    const bool sameOrigin = lowercased(storedUploadURL.scheme()) == lowercased(currentUploadURL.scheme()) &&
                            lowercased(storedUploadURL.host()) == lowercased(currentUploadURL.host()) &&
                            portOf(storedUploadURL) == portOf(currentUploadURL);
    return sameOrigin ? storedUploadURL : currentUploadURL;
}

NSMutableURLRequest KZZozOzivazUploadStatus::request(const NSURL& uploadURL, const std::string& uploadID,
                                                     const KZDevicePtr& device) {
    NSMutableURLRequest request(KZZozOzivazUtils::uploadStatusURL(uploadURL, uploadID));
    if (device) KZMediaAPIClient::applyHeadersToRequest(request, device);
    return request;
}

KZZozOzivazUploadStatusAnswer KZZozOzivazUploadStatus::readAnswer(const NSData& data, const NSErrorPtr& connectionError) {
    // Tested before the body, so a connection error wins even if some data arrived with it.
    if (connectionError) return {0, connectionError};
    if (data.empty()) return {0, errorWithKZMessage("NSURLConnection delivered no data.")};
    NSErrorPtr parseError;
    const Value json = NSJSONSerialization::JSONObjectWithData(data, &parseError);
    if (parseError) return {0, parseError};
    return {KZZozOzivazFailureRules::answerOffset(json).value_or(0), nullptr};
}

std::optional<std::uint64_t> KZZozOzivazUploadStatus::heldOffset(const NSData& data, const NSHTTPURLResponsePtr& response,
                                                                 const NSErrorPtr& connectionError) {
    // Gives nullopt where readAnswer gives 0, because 0 is itself a valid offset and would mean
    // starting again from the first byte.
    if (connectionError || !response || response->statusCode() >= 400 || data.empty()) return std::nullopt;
    NSErrorPtr parseError;
    const Value json = NSJSONSerialization::JSONObjectWithData(data, &parseError);
    if (parseError) return std::nullopt;
    return KZZozOzivazFailureRules::answerOffset(json);
}

void KZZozOzivazUploadStatus::askHeldOffset(const NSURL& uploadURL, const std::string& uploadID, const KZDevicePtr& device,
                                            const DispatchQueuePtr& replyQueue,
                                            std::function<void(std::optional<std::uint64_t>)> completion) {
    // The request is built here, on the calling thread, and just the blocking send moves to the
    // global queue. The completion is reached on failure too, then with nullopt.
    DispatchQueue::global()->async([query = request(uploadURL, uploadID, device), replyQueue, completion = std::move(completion)] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        const NSData data = NSURLConnection::sendSynchronousRequest(query, &response, &error);
        const auto held = heldOffset(data, response, error);
        replyQueue->async([completion, held] { completion(held); });
    });
}

NSErrorPtr KZZozOzivazUploadStatus::missingUploadIDError() {
    return KZZozOzivazFailureRules::error("No upload ID", 0);
}
