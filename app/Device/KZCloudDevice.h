#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZHubDevice.h"
#include "app/Device/KZUser.h"
#include "platform/foundation/ns_url.h"

class KZMediaAPIClient;
class KZMediaShareParticipant;

// Cloud environments.
enum KZCloudEnvironment : int {
    KZCloudEnvironmentStage = 0,
    KZCloudEnvironmentTest = 1,
    KZCloudEnvironmentInt = 2,
    KZCloudEnvironmentInt2 = 3,
    KZCloudEnvironmentPreview = 4,
    KZCloudEnvironmentProduction = 5,
    KZCloudEnvironmentDev = 6,
    KZCloudEnvironmentLoad = 7,
    KZCloudEnvironmentNone = 8,
};

// The user's cloud library as a device.
class KZCloudDevice : public KZHubDevice {
public:
    // The one cloud device has identifier and model "KZCloudDevice".
    KZCloudDevice() : KZCloudDevice("KZCloudDevice") {}
    explicit KZCloudDevice(std::string identifier)
        : KZHubDevice(std::move(identifier), KZDeviceTypeCloud, "KZCloudDevice") {}

    // Only while the first run has not been passed and nobody is signed in: takes the cloud host of the
    // settings again and makes the device unreachable until it is reached there.
    virtual void updateHostAndPortFromAppSettings();

    // The environment's base host and port, before which the media API's "media.", "users." and
    // "events." go; the device's own host and port until the environments are configured.
    virtual std::string baseHostAndPort() const { return hostAndPort().value_or(""); }
    // The environment of the base host.
    virtual int cloudEnvironment() const { return cloudEnvironmentForURL(baseHostAndPort()); }

    // Whether the URL's host lies in one of the cloud's asset domains. The cloud client answers it; this
    // base accepts none.
    virtual bool isCloudAssetURL(const NSURL& url) const;

    // The environment of a host text (the setting "kz.cloud.baseDomain", a deployment setting of the info
    // dictionary, is the service's base domain): the first of "stage.", "int.", "test.", "dev.", "int2.", "load.",
    // "preview." before the base domain, or the base domain alone (production), found in it; none of
    // them gives 8, no host 0.
    static int cloudEnvironmentForURL(const std::optional<std::string>& host);
    // The environment of the configured cloud host (the setting "kz.cloud.environment").
    static int cloudEnvironmentFromAppSettings();

    // The signed-in user's GUID, e-mail address and first name; null when nobody is signed in.
    static std::optional<std::string> cloudGUID();
    static std::optional<std::string> cloudEmail();
    static std::optional<std::string> cloudFriendlyName();

    // The media actions' side of the cloud: the cloud client answers these rules and carries the
    // operations out. This base allows none of the rules, reports no storage (0 until reported) and
    // refuses every operation with code 1000 of KZBaseDeviceErrorDomain, later on the caller's queue.
    virtual std::uint64_t maxStorage() const { return 0; }
    virtual std::uint64_t usedStorage() const { return 0; }
    virtual bool canAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>&) const { return false; }
    virtual bool canBlockSendersForMediaItem(const std::shared_ptr<KZMediaItem>&) const { return false; }
    virtual bool canCopyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>&) const { return false; }
    // The boolean setting "enableSaveToMyCloud".
    static bool copyToMyCloudEnabled();
    virtual void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    virtual void blockMediaItemSenders(const std::shared_ptr<KZMediaItem>& item, bool removeItemsAlreadySharedBySenders,
                                       ErrorHandler handler);
    virtual void copyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity, ErrorHandler handler);
    virtual void blockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                       ErrorHandler handler);
    virtual void unblockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                         ErrorHandler handler);
    virtual void updateShareSendersWithCompletion(ErrorHandler handler);

    // The cloud's media-API client; none until one is given.
    std::shared_ptr<KZMediaAPIClient> mediaAPIClient() const;
    void setMediaAPIClient(std::shared_ptr<KZMediaAPIClient> client);
    // Sends the invitations through the client; an empty list fails at once (domain "referral", code 0),
    // later on the caller's queue, and so does a device without client.
    using ReferralHandler = std::function<void(const Value& referrals, const NSErrorPtr& error)>;
    virtual void sendReferralWithRecipients(const ValueArray& entries, ReferralHandler handler);

private:
    static void refuseOperation(ErrorHandler handler);

    mutable std::mutex clientMutex_;
    std::shared_ptr<KZMediaAPIClient> mediaAPIClient_;
};
