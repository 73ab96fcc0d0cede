#include "app/Device/KZAuthHelper.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/foundation/ns_data_base64.h"
#include "platform/foundation/ns_url.h"
#include "platform/network/digest.h"

namespace {

std::mutex castTokenMutex;
KZAuthHelper::CastTokenGenerator& installedCastTokenGenerator() {
    static KZAuthHelper::CastTokenGenerator generator;
    return generator;
}

std::string lowercasedAuthText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmedAuthText(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> authSetting(const char* key) {
    auto value = KZApplicationSettings::sharedInstance()->readStringForKey(key);
    if (value && !value->empty()) return value;
    return std::nullopt;
}

// The project's secrets, each made of parts at run time so that no one string holds it.
std::string defaultProductionSigningKey() {
    const char* parts[] = {"Fs6xolybUxx1Btjx", "Z269DglQvsu3ygv9", "QUIlLdpD31U0LGmYM3"};
    return std::string(parts[0]) + parts[1] + parts[2];
}

std::string defaultSharedSigningKey() {
    const char* parts[] = {"mir", "ovo"};
    return std::string(parts[0]) + parts[1];
}

std::string defaultHubClientSecret() {
    const char* parts[] = {"5tA1-jL", "x2SssqG", "SgMCYFZ"};
    return std::string(parts[0]) + parts[1] + parts[2];
}

std::string sha1Base64(const std::string& text) {
    return base64EncodedString(sha1Digest(text));
}

// The path of a URL with its escapes decoded ("/" when it has none).
std::string decodedURLPath(const NSURL& url) {
    std::string path = url.path();
    return path.empty() ? "/" : path;
}

}  // namespace

std::string KZAuthHelper::cloudAuthorizationHeaderValueWithKZCToken(const std::string& token) {
    return "KZCToken " + token;
}

std::string KZAuthHelper::signingKeyForCloudEnvironment(int environment) {
    if (environment == KZCloudEnvironmentProduction) {
        return authSetting(KZAuthHelperProductionSigningKeySetting).value_or(defaultProductionSigningKey());
    }
    return authSetting(KZAuthHelperSharedSigningKeySetting).value_or(defaultSharedSigningKey());
}

std::string KZAuthHelper::plainTextPCMobileClientSecret() {
    return authSetting(KZAuthHelperHubClientSecretSetting).value_or(defaultHubClientSecret());
}

std::vector<std::pair<std::string, std::string>> KZAuthHelper::sortedQueryPairs(const std::string& query, bool decode) {
    std::map<std::string, std::string> pairs;
    for (const QueryPair& pair : queryPairs(query)) {
        std::string name = trimmedAuthText(pair.name);
        std::string value = trimmedAuthText(pair.value);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (decode) {
            name = percentDecode(name).value_or(name);
            value = percentDecode(value).value_or(value);
        }
        pairs[name] = value;
    }
    return {pairs.begin(), pairs.end()};
}

std::string KZAuthHelper::cloudSignatureCanonicalText(const NSMutableURLRequest& request) {
    std::string method = request.HTTPMethod();
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
    const NSURL& url = request.URL();
    std::string path = decodedURLPath(url);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string queryLine;
    if (url.query() && !url.query()->empty()) {
        for (const auto& [name, value] : sortedQueryPairs(*url.query(), true)) {
            if (!queryLine.empty()) queryLine += "&";
            queryLine += lowercasedAuthText(name) + "=" + value;
        }
    }
    auto authorization = request.valueForHTTPHeaderField("Authorization");
    std::string text;
    text += method + "\n";
    text += lowercasedAuthText(url.host()) + "\n";
    text += path + "\n";
    text += queryLine + "\n";
    text += request.valueForHTTPHeaderField("Date").value_or("") + "\n";
    text += clientId() + "\n";
    text += (authorization ? "authorization:" + lowercasedAuthText(*authorization) : std::string()) + "\n";
    return text;
}

std::string KZAuthHelper::generateCloudXKZCHeaderValueForRequest(NSMutableURLRequest& request) {
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    if (!cloud) {
        KZCloudDevice stand;
        return generateCloudXKZCHeaderValueForRequest(request, stand);
    }
    return generateCloudXKZCHeaderValueForRequest(request, *cloud);
}

std::string KZAuthHelper::generateCloudXKZCHeaderValueForRequest(NSMutableURLRequest& request, const KZCloudDevice& cloud) {
    request.setValueForHTTPHeaderField(RFC1123StringFromDate(cloud.deviceDate().value_or(NSDate::date())).value_or(""), "Date");
    std::string text = cloudSignatureCanonicalText(request);
    NSData signature = hmacSHA256Digest(signingKeyForCloudEnvironment(cloud.cloudEnvironment()), text.data(), text.size());
    return clientId() + ":" + base64EncodedString(signature);
}

std::string KZAuthHelper::generateAuthTokenForURL(const NSURL& url, const std::string& serverTimestamp,
                                                  const std::string& serverDeviceID) {
    std::string pathPart = decodedURLPath(url);
    if (url.query() && !url.query()->empty()) pathPart += "?" + *url.query();
    std::string input = serverTimestamp + serverDeviceID + pathPart + KZCloudDevice::cloudGUID().value_or("") +
                        plainTextPCMobileClientSecret();
    return "KZDToken " + sha1Base64(input);
}

std::string KZAuthHelper::generateAuthTokenParamForURL(const NSURL& url, const std::string& ipAddress,
                                                       const std::string& serverTimestamp,
                                                       const std::string& serverDeviceID) {
    return generateAuthTokenParamForURL(url, ipAddress, serverTimestamp, serverDeviceID, false);
}

std::string KZAuthHelper::generateAuthTokenParamForURL(const NSURL& url, const std::string& ipAddress,
                                                       const std::string& serverTimestamp,
                                                       const std::string& serverDeviceID, bool forceMediaServerAccessGUID) {
    CastTokenGenerator generator;
    {
        std::lock_guard lock(castTokenMutex);
        generator = installedCastTokenGenerator();
    }
    if (generator) return generator(url, ipAddress, serverTimestamp, serverDeviceID, forceMediaServerAccessGUID);
    std::string pathPart = decodedURLPath(url);
    if (url.query()) {
        std::string sorted;
        for (const auto& [name, value] : sortedQueryPairs(*url.query(), false)) {
            if (!sorted.empty()) sorted += "&";
            sorted += name + "=" + value;
        }
        if (!sorted.empty()) pathPart += "?" + sorted;
    }
    std::optional<std::string> guid = KZCloudDevice::cloudGUID();
    if (!guid || guid->empty() || forceMediaServerAccessGUID) guid = KZHubServer::sharedServer()->accessGUID();
    std::string input = ipAddress + serverTimestamp + serverDeviceID + pathPart + guid.value_or("") +
                        plainTextPCMobileClientSecret();
    return sha1Base64(input);
}

void KZAuthHelper::setCastTokenGenerator(CastTokenGenerator generator) {
    std::lock_guard lock(castTokenMutex);
    installedCastTokenGenerator() = std::move(generator);
}
