#pragma once

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// Reads the cloud's JSON error objects out of the errors that media-API operations report.
class KZCloudErrorHelper {
public:
    // The error's description parsed as JSON; none without user info or when it is no JSON.
    static Value jsonDictionaryFromError(const NSErrorPtr& error);
    // 400 or 405 whose "subcode" is "missing_field" or "invalid_value" for the "field" "tos_agree".
    static bool isMissingFieldTosAgreeError(const NSErrorPtr& error);
    // 405 whose "subcode" is "not_allowed" for the "field" "location".
    static bool isLocationNotAllowedError(const NSErrorPtr& error);
    // 0 for the fields "user_id.ums" and "user_id.uds", 1 for "user_id.extauth", 2 otherwise.
    static int cloudAccountConflictErrorFromError(const NSErrorPtr& error);
    // Not connected, connection lost, cannot connect, timed out (NSURLErrorDomain).
    static bool isConnectionFailureError(const NSErrorPtr& error);
    // A connection failure, of the error or of the error it names as its cause, on a machine that has a
    // network: the service refused, dropped or did not answer the connection.
    static bool isServiceUnreachableError(const NSErrorPtr& error);
};
