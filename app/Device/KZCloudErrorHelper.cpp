/*
 * Sorts errors into the few cases callers act on, either by fields of the JSON carried in the
 * description or by the URL error code. The JSON checks go through jsonDictionaryFromError, while
 * the connection checks look only at domain, code and cause.
 */
#include "app/Device/KZCloudErrorHelper.h"

#include "platform/foundation/json.h"
#include "platform/foundation/ns_url_connection.h"

Value KZCloudErrorHelper::jsonDictionaryFromError(const NSErrorPtr& error) {
    if (!error || error->userInfo().empty()) return Value();
    return NSJSONSerialization::JSONObjectWithString(error->localizedDescription());
}

bool KZCloudErrorHelper::isMissingFieldTosAgreeError(const NSErrorPtr& error) {
    if (!error || (error->code() != 400 && error->code() != 405)) return false;
    Value json = jsonDictionaryFromError(error);
    std::string subcode = json["subcode"].stringValue();
    return (subcode == "missing_field" || subcode == "invalid_value") && json["field"].stringValue() == "tos_agree";
}

bool KZCloudErrorHelper::isLocationNotAllowedError(const NSErrorPtr& error) {
    if (!error || error->code() != 405) return false;
    Value json = jsonDictionaryFromError(error);
    return json["subcode"].stringValue() == "not_allowed" && json["field"].stringValue() == "location";
}

int KZCloudErrorHelper::cloudAccountConflictErrorFromError(const NSErrorPtr& error) {
    // A null error has no JSON and thus no matching field, so it ends at 2.
    std::string field = jsonDictionaryFromError(error)["field"].stringValue();
    if (field == "user_id.ums" || field == "user_id.uds") return 0;
    if (field == "user_id.extauth") return 1;
    return 2;
}

bool KZCloudErrorHelper::isConnectionFailureError(const NSErrorPtr& error) {
    if (!error || error->domain() != NSURLErrorDomain) return false;
    long code = error->code();
    return code == NSURLErrorNotConnectedToInternet || code == NSURLErrorNetworkConnectionLost ||
           code == NSURLErrorCannotConnectToHost || code == NSURLErrorTimedOut;
}

bool KZCloudErrorHelper::isServiceUnreachableError(const NSErrorPtr& error) {
    if (!error) return false;
    // A connection failure settles the answer here without a look at its cause: timed out gives
    // true, not connected to the internet gives false.
    if (isConnectionFailureError(error)) return error->code() != NSURLErrorNotConnectedToInternet;
    // Other errors are followed down their chain of causes, so an error of another domain wrapping
    // a timeout gives true. The chain ends with false where no cause is left.
    auto cause = error->userInfo().find(NSUnderlyingErrorKey);
    return cause != error->userInfo().end() && isServiceUnreachableError(cause->second.asObjectOf<NSError>());
}
