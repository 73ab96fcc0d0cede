#include "app/UploadManager/KZZozOzivazUploadStatus.h"


#include "app/Categories/NSError+KZ.h"
#include "app/UploadManager/KZZozOzivazFailureRules.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/foundation/json.h"

namespace {

int portOf(const NSURL& url) {
    if (url.port()) return *url.port();
    return lowercased(url.scheme()) == "https" ? 443 : 80;
}

}  // namespace

NSURL KZZozOzivazUploadStatus::queryUploadURL(const NSURL& storedUploadURL, const NSURL& currentUploadURL) {
    const bool sameOrigin = lowercased(storedUploadURL.scheme()) == lowercased(currentUploadURL.scheme()) &&
                            lowercased(storedUploadURL.host()) == lowercased(currentUploadURL.host()) &&
                            portOf(storedUploadURL) == portOf(currentUploadURL);
    return sameOrigin ? storedUploadURL : currentUploadURL;
}

KZZozOzivazUploadStatusAnswer KZZozOzivazUploadStatus::readAnswer(const NSData& data, const NSErrorPtr& connectionError) {
    if (connectionError) return {0, connectionError};
    if (data.empty()) return {0, errorWithKZMessage("NSURLConnection delivered no data.")};
    NSErrorPtr parseError;
    const Value json = NSJSONSerialization::JSONObjectWithData(data, &parseError);
    if (parseError) return {0, parseError};
    return {KZZozOzivazFailureRules::answerOffset(json).value_or(0), nullptr};
}

NSErrorPtr KZZozOzivazUploadStatus::missingUploadIDError() {
    return KZZozOzivazFailureRules::error("No upload ID", 0);
}
