#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/network/reachability.h"

inline constexpr const char* KZFacebookDeviceConnectSilent = "KZFacebookDeviceConnectSilent";
inline constexpr const char* KZFacebookDeviceConnectRequestWritePermissions = "KZFacebookDeviceConnectRequestWritePermissions";
inline constexpr long KZFacebookDeviceConnectWriteAuthFailedErrorCode = 2;
inline constexpr const char* KZFacebookDeviceErrorDomain = "KZFacebookDevice";
inline constexpr const char* KZFacebookDeviceLastLoggedInUserIDKey = "KZFacebookDevice.lastLoggedInUserIDKey";
inline constexpr const char* KZFacebookDeviceUniqueIdentifier = "KZFacebookDeviceUniqueIdentifier";
// The device's groups of videos, by the names their library items carry.
inline constexpr const char* KZFacebookMediaGroupLikedVideos = "KZFacebookMediaGroupLikedVideos";
inline constexpr const char* KZFacebookMediaGroupSharedVideos = "KZFacebookMediaGroupSharedVideos";
inline constexpr const char* KZFacebookMediaGroupUploadedVideos = "KZFacebookMediaGroupUploadedVideos";
// Posted on the main queue when an upload to Facebook ends; the user info holds the uploaded item and,
// after a failure, its error.
inline constexpr const char* KZFacebookUploadFinishedNotification = "KZFacebookUploadFinishedNotification";
inline constexpr const char* KZFacebookUploadFailedNotification = "KZFacebookUploadFailedNotification";
inline constexpr const char* KZFacebookUploadItemKey = "KZFacebookUploadItemKey";
inline constexpr const char* KZFacebookUploadErrorKey = "KZFacebookUploadErrorKey";
// Settings: Facebook's web domain (its video pages) and the base URL of its video uploads.
inline constexpr const char* KZFacebookDeviceWebDomainKey = "kz.facebook.webdomain";
inline constexpr const char* KZFacebookDeviceVideoUploadBaseURLKey = "kz.facebook.videouploadbaseurl";

// The user's Facebook account as a device. Everything that talks to Facebook goes through the shared
// Facebook manager; the device keeps the connect state, the queued connect answers and the account.
// Its handlers run on the main thread, where the manager posts.
class KZFacebookDevice : public KZDevice {
public:
    // The device, observing the manager and the internet monitor (the shared one when none is given),
    // in state 2 (trying a silent connect) or 1, as the internet is reachable or not.
    static std::shared_ptr<KZFacebookDevice> create(ReachabilityPtr internet = nullptr);
    // A device with the identity only, observing nothing (subclasses in tests).
    explicit KZFacebookDevice(std::string identifier);
    ~KZFacebookDevice() override;

    // Where a Facebook item comes from by its groups (a KZMediaLocalFileOrigin): liked 32, else shared 64,
    // else uploaded 2, else 0.
    static std::int64_t originForMediaItem(const KZMediaItem& item);

    // Whether the URL is a video or photo page on Facebook's web domain with a "v" value.
    virtual bool isFacebookAssetURL(const NSURL& url) const;
    // Whether the item may be downloaded to the phone: an uploaded video, or one the cloud resolves.
    virtual bool isFacebookMediaItemDownloadable(const std::shared_ptr<KZMediaItem>& item) const;

    // Posts the link with the message on the user's timeline (on the main queue); once posted, the
    // shared-videos group is refreshed when Facebook shows the post.
    virtual void publishURL(const NSURL& url, const std::string& message, const Value& sharePolicy, ErrorHandler handler);

    // Groups and their refresh.
    static const std::map<std::string, unsigned>& groupToFBReloadKeyMap();
    void beginRefreshWithOptions(int option) override;
    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) override;
    // Option 0 refreshes a group not refreshed within the hour, option 1 at once; none: the three groups.
    void beginRefreshGroupNamed(const std::optional<std::string>& groupName, int option);
    void hintedRefreshGroup(const std::string& groupName);
    // When the group was last refreshed by force (tests set it to move the hour along).
    void setGroupRefreshTime(const std::string& groupName, const NSDate& date);
    void forcedRefreshGroup(const std::string& groupName);
    void refreshPendingGroups();
    bool isRefreshing() const override;
    void updateSharedVideosGroup();
    void updateUploadedVideosGroup();
    void updateLikedVideosGroup();

    // Records of the manager to library items.
    static std::string genericTitlewithPublishDate(const Value& date);
    static NSURL largestImageInDictionary(const Value& sizesToURLs);
    std::shared_ptr<KZMediaItem> mediaItemFromSharedLink(const Value& link, const Value& user) const;
    std::shared_ptr<KZMediaItem> mediaItemFromUploadedVideo(const Value& video, const Value& user) const;
    std::shared_ptr<KZMediaItem> mediaItemFromLike(const Value& like, const Value& user) const;

    // Transfers and sharing.
    static std::string contentTypeForContainerType(std::int64_t containerType);
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return false; }
    NSURL resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const override;
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                            const ValueDictionary& additionalProperties, UploadHandler handler) override;
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                              const ValueDictionary& additionalProperties, DownloadHandler handler) override;
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                            ResolveDownloadHandler handler) override;
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                            unsigned options, ResolvePlaybackHandler handler) override;
    // The playable file URL of a Facebook video page (other URLs come back unchanged), asynchronously.
    void tryResolvingFacebookWebURL(const NSURL& url, URLHandler handler);
    // Checks, at once and then every 30 s, up to 5 more times, until Facebook shows the object; then
    // refreshes the group once.
    void startCheckingSharedObjectID(const std::string& objectID, const std::string& groupName);
    void checkAllPendingSharedObjectIDsForRefresh();
    std::size_t pendingPostShareCheckCount() const;
    void mediaTransferStateDidChange(const NSNotification& notification);

    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;
    void connectWithOptions(const ValueDictionary& options, ConnectHandler handler) override;
    void disconnect() override;
    bool hasWritePermissions() const;
    // Stops observing the manager and the internet (destruction does it too).
    void stopObservingNotifications();
    bool shouldAutoConnect() const { return shouldAutoConnect_; }
    bool isConnecting() const { return isConnecting_; }

    void facebookDidLogIn();
    void facebookDidLogout();
    void facebookLoginFailed(const NSErrorPtr& cause);
    void facebookAcquiredWritePermissions();
    void facebookFailedToAcquireWritePermissions();
    void facebookDidReloadUserInfo();
    void facebookDidFailToReloadUserInfo();
    void networkBecameReachable();
    void networkBecameUnreachable();

private:
    void startObserving(ReachabilityPtr internet);
    void propertyDidChange(const std::string& key, const Value& newValue);
    void addConnectCompletionHandler(ConnectHandler handler);
    void callConnectCompletionHandlersWithError(const NSErrorPtr& error);
    void facebookRequestWritePermissions();
    void finishConnectWithAccountSwitch(const std::string& guid);
    void updateGroup(const std::string& groupName, const std::vector<std::shared_ptr<KZMediaItem>>& items);
    void groupRefreshEnded(const std::string& groupName);
    void handlePostShareDetails(const ValueDictionary& details);
    NSURL facebookDownloadsDirectory();
    void clearConnectFlags();
    static NSErrorPtr error(long code, const char* description);

    mutable std::mutex propertiesMutex_;
    ValueDictionary properties_;
    bool shouldAutoConnect_ = false;
    bool isConnecting_ = false;
    bool needsWritePermissions_ = false;
    bool waitingForUserInfoToConnect_ = false;
    bool waitingForWritePermissions_ = false;
    std::mutex handlersMutex_;
    std::vector<ConnectHandler> connectCompletionHandlers_;
    ReachabilityPtr internet_;
    bool observing_ = false;

    std::set<std::string> pendingRefreshGroups_;
    mutable std::mutex refreshingGroupsMutex_;
    std::set<std::string> refreshingGroups_;
    std::mutex refreshTimesMutex_;
    std::map<std::string, NSDate> groupRefreshTimes_;
    mutable std::mutex postShareMutex_;
    std::map<std::string, ValueDictionary> pendingPostShareRefreshGroups_;
    bool postShareRefreshTimerActive_ = false;
    std::mutex downloadsMutex_;
    NSURL facebookDownloadsDirectory_;
};
