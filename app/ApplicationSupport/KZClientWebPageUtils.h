#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

// The information-dictionary keys of the service's web pages.
inline const char* const kKZTermsOfServiceInfoDictionaryKey = "kz.termsofservice.url";
inline const char* const kKZPrivacyPolicyInfoDictionaryKey = "kz.privacypolicy.url";
inline const char* const kKZForgotPasswordInfoDictionaryKey = "kz.forgotyourpassword.url";
inline const char* const kKZLearnDownloadInfoDictionaryKey = "kz.learndownload.url";
inline const char* const kKZLearnDeviceSharingInfoDictionaryKey = "kz.learndevicesharing.url";
inline const char* const kKZLearnCollectionsInfoDictionaryKey = "kz.learncollections.url";
inline const char* const kKZLearnShareInfoDictionaryKey = "kz.learnshare.url";
inline const char* const kKZQoSReportInfoDictionaryKey = "kz.qualityofservicereport.url";
inline const char* const kKZSupportInfoDictionaryKey = "kz.support.url";
// Where the fixed help pages of the languages with their own live.
inline const char* const kKZSupportHostAddress = "https://support.mirovo.tessolan.com";

// Addresses of the cloud service's web pages. A key's value is an absolute address after a "$", or a
// path placed on the chosen cloud environment's web host ("https://cloud.<environment host>/<path>");
// each address carries dest=app.
class KZClientWebPageUtils {
public:
    // None when the key has no value, or a path has no environment to go on; the log names the key.
    static std::optional<std::string> stringURLFromInfoDictionaryForKey(const std::string& key);
    // The key's address with the parameters appended after dest=app.
    static std::optional<std::string> stringURLFromInfoDictionaryForKey(const std::string& key, const ValueDictionary& params);
    // German, Spanish and French have fixed help pages (without dest); the other languages the page
    // of "kz.support.url".
    static std::optional<std::string> localizedHelpPageStringURL();
};
