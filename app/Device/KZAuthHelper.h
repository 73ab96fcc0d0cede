#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_request.h"

class KZCloudDevice;

// Setting keys of the media API's secrets. Each holds the project's value unless a setting replaces
// it; none of them is ever written to a log.
inline const char* const KZAuthHelperProductionSigningKeySetting = "kz.cloud.signingKey.production";
inline const char* const KZAuthHelperSharedSigningKeySetting = "kz.cloud.signingKey.shared";
inline const char* const KZAuthHelperHubClientSecretSetting = "kz.hub.clientSecret";

// Identifiers, tokens and the request signature of the media API.
class KZAuthHelper {
public:
    using CastTokenGenerator = std::function<std::string(const NSURL& url, const std::string& ipAddress,
                                                         const std::string& serverTimestamp,
                                                         const std::string& serverDeviceID,
                                                         bool forceMediaServerAccessGUID)>;

    // "ikz".
    static std::string clientId() { return "ikz"; }
    // "KZCToken <token>".
    static std::string cloudAuthorizationHeaderValueWithKZCToken(const std::string& token);

    // Sets the request's "Date" from the cloud device's clock and returns the "X-KZC-AUTHORIZATION"
    // value "ikz:<signature>". The first form takes the device manager's cloud device.
    static std::string generateCloudXKZCHeaderValueForRequest(NSMutableURLRequest& request);
    static std::string generateCloudXKZCHeaderValueForRequest(NSMutableURLRequest& request, const KZCloudDevice& cloud);
    // The seven lines the signature covers: method, host, path, sorted decoded query, Date, "ikz",
    // the lower-cased Authorization.
    static std::string cloudSignatureCanonicalText(const NSMutableURLRequest& request);
    // The key of an environment: the production key for production, the shared key for the others.
    static std::string signingKeyForCloudEnvironment(int environment);

    // The hub "Authorization" value "KZDToken <token>" for a request URL.
    static std::string generateAuthTokenForURL(const NSURL& url, const std::string& serverTimestamp,
                                               const std::string& serverDeviceID);
    // The bare "tk" token of a URL handed to a cast receiver at the address; the second form uses the
    // phone's own hub access GUID when forced (or when nobody is signed in).
    static std::string generateAuthTokenParamForURL(const NSURL& url, const std::string& ipAddress,
                                                    const std::string& serverTimestamp, const std::string& serverDeviceID);
    static std::string generateAuthTokenParamForURL(const NSURL& url, const std::string& ipAddress,
                                                    const std::string& serverTimestamp, const std::string& serverDeviceID,
                                                    bool forceMediaServerAccessGUID);
    // The secret shared with every copy of the app and every desktop server.
    static std::string plainTextPCMobileClientSecret();

    // The query's pairs, split at "&" and at each part's first "=", white space trimmed, quotes
    // around a value removed, a later repeat of a name replacing the earlier one, ordered by name;
    // percent-decoded when asked.
    static std::vector<std::pair<std::string, std::string>> sortedQueryPairs(const std::string& query, bool decode);

    // Replaces the cast-token computation (tests); an empty generator brings back the default.
    static void setCastTokenGenerator(CastTokenGenerator generator);
};
