/*
 * Answers questions about the cloud account and its configuration, and passes referral invitations
 * to the media API client. The static account getters go through the device manager to its current
 * cloud device, so they need no instance. Environment lookup reads its host and base domain from
 * settings and turns them into an enum value by text matching. The client pointer is the state
 * shared between calls, and a mutex guards it.
 */
#include "app/Device/KZCloudDevice.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
// Null both when the manager has no cloud device and when that device has no user, so callers need
// just one check.
std::shared_ptr<KZUser> signedInUser() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud ? cloud->currentUser() : nullptr;
}
}  // namespace

namespace {
const char* const kCloudHostKey = "kz.cloud.environment";
const char* const kCloudBaseDomainKey = "kz.cloud.baseDomain";

// User defaults first, then the info dictionary, as the settings are looked up.
std::optional<std::string> settingString(const char* key) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->hasStringForKey(key)) return defaults->stringForKey(key);
    Value value = NSBundle::mainBundle().objectForInfoDictionaryKey(key);
    if (!value.isString()) return std::nullopt;
    return *value.asString();
}
}  // namespace

int KZCloudDevice::cloudEnvironmentForURL(const std::optional<std::string>& host) {
    if (!host) return KZCloudEnvironmentStage;
    const std::string base = settingString(kCloudBaseDomainKey).value_or("");
    // Order matters: the empty prefix matches whatever contains the base domain, so it must stay
    // last. With base "example.com", "media.stage.example.com" gives 0, while "media.example.com"
    // falls through to production, 5.
    const std::pair<const char*, int> prefixes[] = {
        {"stage.", KZCloudEnvironmentStage}, {"int.", KZCloudEnvironmentInt},   {"test.", KZCloudEnvironmentTest},
        {"dev.", KZCloudEnvironmentDev},     {"int2.", KZCloudEnvironmentInt2}, {"load.", KZCloudEnvironmentLoad},
        {"preview.", KZCloudEnvironmentPreview}, {"", KZCloudEnvironmentProduction},
    };
    // With an empty base the last entry would search for "" and report every host as production.
    if (base.empty()) return KZCloudEnvironmentNone;
    for (const auto& [prefix, environment] : prefixes) {
        if (host->find(prefix + base) != std::string::npos) return environment;
    }
    return KZCloudEnvironmentNone;
}

int KZCloudDevice::cloudEnvironmentFromAppSettings() {
    // An unset host therefore reads as stage, while a set but unrecognised one gives
    // KZCloudEnvironmentNone.
    return cloudEnvironmentForURL(settingString(kCloudHostKey));
}

std::optional<std::string> KZCloudDevice::cloudGUID() {
    auto user = signedInUser();
    if (!user) return std::nullopt;
    return user->guid();
}

std::optional<std::string> KZCloudDevice::cloudEmail() {
    auto user = signedInUser();
    if (!user) return std::nullopt;
    return user->email();
}

std::optional<std::string> KZCloudDevice::cloudFriendlyName() {
    auto user = signedInUser();
    if (!user) return std::nullopt;
    return user->firstNameExtractedFromEmail();
}

bool KZCloudDevice::copyToMyCloudEnabled() {
    return KZApplicationSettings::sharedInstance()->readBoolForKey("enableSaveToMyCloud");
}

std::shared_ptr<KZMediaAPIClient> KZCloudDevice::mediaAPIClient() const {
    std::lock_guard lock(clientMutex_);
    // The returned copy shares ownership, so a caller's client outlives a later replacement.
    return mediaAPIClient_;
}

void KZCloudDevice::setMediaAPIClient(std::shared_ptr<KZMediaAPIClient> client) {
    std::lock_guard lock(clientMutex_);
    mediaAPIClient_ = std::move(client);
}

void KZCloudDevice::sendReferralWithRecipients(const ValueArray& entries, ReferralHandler handler) {
    auto client = mediaAPIClient();
    // Checked before the client, so an empty list gets the "referral" error even on a device
    // without one.
    if (entries.empty()) {
        if (handler) handler(Value(), NSError::errorWithDomain("referral", 0));
        return;
    }
    if (!client) {
        // Calling an empty std::function would throw, so nothing is queued without a handler.
        if (!handler) return;
        answerOnCallersQueue([handler = std::move(handler)] {
            handler(Value(), NSError::errorWithDomain(KZBaseDeviceErrorDomain, KZBaseDeviceOperationNotSupportedCode));
        });
        return;
    }
    client->sendReferralWithRecipients(entries, std::move(handler));
}
