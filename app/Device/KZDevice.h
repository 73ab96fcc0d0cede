#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_stream.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"

class KZMediaItem;
class KZMediaEntity;
class KZMediaItemGroup;
class KZDeviceMediaTransfer;
class KZResolvedDownloadURLInfo;
class KZUser;

enum KZDeviceType : unsigned {
    KZDeviceType_Local = 1,
    KZDeviceType_PC = 2,
    KZDeviceType_Cloud = 4,
    KZDeviceType_Mobile = 8,
    KZDeviceType_Ruzizo = 16,
    KZDeviceType_Facebook = 512,
    KZDeviceType_Web = 1024,
    KZDeviceType_PCMaster = 2048,
    KZDeviceType_Twitter = 4096,
};

enum KZDeviceState : int {
    KZDeviceState_Disconnected = 0,
    KZDeviceState_Unreachable = 1,
    KZDeviceState_Reachable = 2,
    KZDeviceState_Connected = 3,
};

enum KZDeviceRefreshOption : int {
    KZDeviceRefresh_Hint = 0,
    KZDeviceRefresh_Force = 1,
};

inline constexpr const char* KZLocalDeviceIdentifier = "KZLocalDeviceIdentifier";

// Connect actions, passed as keys of the connect options; the first of KZDeviceConnectActions present wins.
inline constexpr const char* KZDeviceConnectActionLogin = "KZDeviceConnectActionLogin";
inline constexpr const char* KZDeviceConnectActionLoginViaFacebook = "KZDeviceConnectActionLoginViaFacebook";
inline constexpr const char* KZDeviceConnectActionRegister = "KZDeviceConnectActionRegister";
inline constexpr const char* KZDeviceConnectActionPing = "KZDeviceConnectActionPing";
inline constexpr const char* KZDeviceConnectActionLoginViaFacebook_ActualCloudLogin =
    "KZDeviceConnectActionLoginViaFacebook_ActualCloudLogin";
inline constexpr const char* KZDeviceConnectOptionUsername = "KZDeviceConnectOptionUsername";
inline constexpr const char* KZDeviceConnectOptionPassword = "KZDeviceConnectOptionPassword";
inline constexpr const char* KZDeviceConnectOptionFirstName = "KZDeviceConnectOptionFirstName";
inline constexpr const char* KZDeviceConnectOptionLastName = "KZDeviceConnectOptionLastName";
inline constexpr const char* KZDeviceConnectOptionsAgreeToTos = "KZDeviceConnectOptionsAgreeToTos";

// Device properties (booleans).
inline constexpr const char* KZDeviceEnabledProperty = "KZDeviceEnabledProperty";
inline constexpr const char* KZDeviceAllowAutoconnectProperty = "KZDeviceAllowAutoconnectProperty";
inline constexpr const char* KZDeviceAuthorizationEnabledProperty = "KZDeviceAuthorizationEnabledProperty";

// Additional properties of uploads and downloads.
inline constexpr const char* KZDeviceUploadPropertyFilePathOverride = "KZDeviceUploadPropertyFilePathOverride";
inline constexpr const char* KZDeviceUploadPropertyUserComment = "KZDeviceUploadPropertyUserComment";
inline constexpr const char* KZDeviceUploadPropertySharePolicy = "KZDeviceUploadPropertySharePolicy";
inline constexpr const char* KZDeviceUploadPropertyContentType = "KZDeviceUploadPropertyContentType";
inline constexpr const char* KZDeviceUploadPropertyStartOffset = "KZDeviceUploadPropertyStartOffset";
inline constexpr const char* KZDeviceUploadPropertyResumeData = "KZDeviceUploadPropertyResumeData";
inline constexpr const char* KZDeviceUploadPropertyReuploadOverwriteID = "KZDeviceUploadPropertyReuploadOverwriteID";
inline constexpr const char* KZDeviceDownloadPropertyStartOffset = "KZDeviceDownloadPropertyStartOffset";
// The record of a download that stopped with its partial file kept: a retry goes on into that file.
inline constexpr const char* KZDeviceDownloadPropertyResumeData = "KZDeviceDownloadPropertyResumeData";
inline constexpr const char* KZDeviceDownloadURLResolveOptionDestinationDeviceType =
    "KZDeviceDownloadURLResolveOptionDestinationDeviceType";

// Keys of the tracking information passed with collection, share, delete and transfer operations.
inline constexpr const char* KZDeviceTrackingUIContextInfoKey = "KZDeviceTrackingUIContextInfoKey";
inline constexpr const char* KZDeviceTrackingTriggerKey = "KZDeviceTrackingTriggerKey";

// Resolvable artwork paths and the keys of their designator dictionaries.
inline constexpr const char* KZDeviceResolvableArtworkURLPathPrefix = "/artwork";
inline constexpr const char* KZDeviceResolvableArtworkURLPathPrefixPCHubLegacy = "/image/";
inline constexpr const char* KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath = "default";
inline constexpr const char* KZDeviceResolvableArtworkURLDesignatorKey_BasePath = "base";
inline constexpr const char* KZDeviceResolvableArtworkURLDesignatorKey_VersionFiles = "versions";
inline constexpr const char* KZDeviceResolvableArtworkURLDesignatorKey_VersionFileSource = "src";
inline constexpr const char* KZDeviceResolvableArtworkURLDesignatorKey_VersionFilePrefix = "v";

// Posted by a device, synchronously on the thread that changed its state, with the device as object.
inline constexpr const char* KZDeviceStateDidChangeNotification = "KZDeviceStateDidChangeNotification";
// Posted by the phone's hub server when it starts, stops or changes its address.
inline constexpr const char* KZDeviceHubInterfaceChangedNotification = "KZDeviceHubInterfaceChangedNotification";

inline constexpr const char* KZBaseDeviceErrorDomain = "KZBaseDeviceErrorDomain";
inline constexpr long KZBaseDeviceOperationNotSupportedCode = 1000;

// The four connect actions in the order they are looked for.
const std::vector<std::string>& KZDeviceConnectActions();
// The connect action of an options dictionary; none when it names none.
std::optional<std::string> KZDeviceConnectActionFromOptions(const ValueDictionary& options);

// What a device answers when asked for a playable URL of one of its items.
struct KZResolvedPlayback {
    Value properties;         // asset values (dictionary: the URL under the asset-URL key), or none
    bool flag = false;        // the URL delivers a transcoded rendition
    int deliveryType = 1;     // 1 local, 2 HLS, 3 progressive download
    int bitRate = -1;         // the effective cap; -1 when none or on failure
    int cloudStatus = 0;
    int videoOrientation = 0;
    NSErrorPtr error;
};

// A media source or target: the phone itself, a cloud library, a desktop server, another phone...
// A device class overrides only what it supports; what the base answers is part of the contract.
class KZDevice : public NSObject {
public:
    using ResolvePlaybackHandler = std::function<void(const KZResolvedPlayback&)>;
    using ConnectHandler = std::function<void(const std::shared_ptr<KZDevice>& device, const NSErrorPtr& error)>;
    using ErrorHandler = std::function<void(const NSErrorPtr& error)>;
    using SuccessHandler = std::function<void(bool success, const NSErrorPtr& error)>;
    using URLHandler = std::function<void(const NSURL& url, const NSErrorPtr& error)>;
    using ResolveDownloadHandler =
        std::function<void(const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error)>;
    using UploadHandler = std::function<void(const NSObjectPtr& upload, const NSErrorPtr& error)>;
    using DownloadHandler = std::function<void(const NSObjectPtr& download,
                                               const std::shared_ptr<KZResolvedDownloadURLInfo>& info,
                                               const NSErrorPtr& error)>;
    using Entities = std::vector<std::shared_ptr<KZMediaEntity>>;

    KZDevice(std::string identifier, unsigned type, std::string model = "", std::string name = "");
    ~KZDevice() override;

    // Identity. The getters copy under a small lock: discovery renames devices while lookups read them.
    std::string identifier() const;
    void setIdentifier(std::string identifier);
    unsigned type() const { return type_; }
    std::string model() const;
    std::string name() const;
    void setName(std::string name);
    std::optional<std::string> hostAndPort() const;
    virtual void setHostAndPort(std::optional<std::string> hostAndPort);
    virtual std::shared_ptr<KZUser> currentUser() const;
    virtual void setCurrentUser(std::shared_ptr<KZUser> user);

    int state() const { return state_; }
    // Stores a new state and then, when shouldPostStateChangeNotification answers true, posts
    // KZDeviceStateDidChangeNotification synchronously on this thread; the same value does nothing.
    void setState(int state);
    virtual bool shouldPostStateChangeNotification() const { return true; }

    virtual Value valueForProperty(const std::string& key) const;
    virtual void setValue(const Value& value, const std::string& key);

    std::string description() const override;
    std::string shortDescriptor() const;
    std::string deviceTypeAsString() const;
    std::string deviceStateAsString() const;
    static std::string refreshOptionAsString(int option);

    // The base accepts no connect and never calls the handler; devices that connect answer each
    // connect they accept exactly once.
    virtual void connectWithOptions(const ValueDictionary& options, ConnectHandler handler);
    virtual void disconnect() {}
    virtual void replyToConnectionRequest(bool) {}

    virtual void beginRefreshWithOptions(int option);
    virtual void beginRefreshMediaItem(const std::shared_ptr<KZMediaItem>& item, int option);
    virtual void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option);
    virtual void endRefresh();
    virtual bool isRefreshing() const { return refreshing_; }
    virtual float refreshProgressValue() const { return 0; }
    virtual NSErrorPtr lastRefreshError() const { return nullptr; }
    // Why the device, still announced, does not answer the tries to reach it; none once it answers.
    virtual NSErrorPtr lastConnectionError() const { return nullptr; }
    virtual unsigned allowedTransferTypes() const { return 0; }

    // A transfer of the item to this device, made by the transfer factory and queued.
    std::shared_ptr<KZDeviceMediaTransfer> queueTransferForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                     const ValueDictionary& additionalProperties = {},
                                                                     int purpose = 0);
    virtual bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    virtual bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item, bool isOverwriting,
                                      int overwriteVideoQuality) const;

    // Asks for the URL to play an item at most at the given bit rate (on a cast receiver, when given).
    // The handler runs once. The base device answers, asynchronously on the caller's queue, with no
    // properties, delivery type 1, bit rate -1 and no error.
    virtual void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                    const NSObjectPtr& chromeCastDevice, unsigned options,
                                    ResolvePlaybackHandler handler);
    // The base answers for items it resolves itself with their own asset URL and forwards the rest to
    // the item's resolving device.
    virtual void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                                    ResolveDownloadHandler handler);
    virtual void playbackStateDidChange(int, const std::shared_ptr<KZMediaItem>&, const NSURL&) {}

    virtual std::optional<std::string> resolvableArtworkPathWithArtworkDesignators(const ValueDictionary& designators);
    // The HTTP(S) URL from which one of this device's artwork URLs is fetched at about the size (pixels),
    // given the URL and its text after the device's artwork prefix; the base device has none.
    virtual NSURL downloadURLForArtworkURL(const NSURL& artworkURL, const std::string& urlRelativeString, const CGSize& size);

    // An upload of the item, reading the stream when one is given (its owner, a copy between two
    // devices, feeds it), else the item's file; a download into the stream when one is given, else
    // into a file. The base hands out no upload or download object and answers at once, inside the call.
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream, UploadHandler handler);
    virtual void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                    const ValueDictionary& additionalProperties, UploadHandler handler);
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                              DownloadHandler handler);
    virtual void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                                      const ValueDictionary& additionalProperties, DownloadHandler handler);
    // Ends the streaming session the URL belongs to (devices that keep sessions).
    virtual void stopSession(const std::string&) {}

    // Library changes that touch this device reach handleLibraryChangedNotification while registered.
    void registerForLibraryChangedNotification();
    void unregisterForLibraryChangedNotification();
    void mediaLibraryChanged(const NSNotification& notification);
    virtual void handleLibraryChangedNotification(const NSNotification&) {}
    // The updated items of one device whose own changes share a bit with the mask; with duplicate
    // removal the first item of each non-empty persistent id is kept.
    static std::vector<std::shared_ptr<KZMediaItem>> updatedMediaItemsFromNotification(
        const NSNotification* notification, const std::optional<std::string>& deviceIdentifier,
        std::uint64_t changedProperties, bool removeItemsWithDuplicatedPersistentIDs);

    // Collections; the base makes none and refuses the rest.
    virtual void createCollection(const std::string& title, const Entities& entities,
                                  const std::shared_ptr<KZMediaItemGroup>& parent, const ValueDictionary& trackingInfo);
    virtual void addEntities(const Entities& entities, const std::vector<std::shared_ptr<KZMediaItemGroup>>& collections,
                             const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo);
    virtual void deleteCollection(const std::shared_ptr<KZMediaItemGroup>& collection, int options, ErrorHandler handler);
    virtual void renameCollection(const std::shared_ptr<KZMediaItemGroup>& collection, const std::string& title,
                                  ErrorHandler handler);
    virtual void deleteEntities(const Entities& entities, const std::shared_ptr<KZMediaItemGroup>& collection,
                                int itemOption, int collectionOption, ErrorHandler handler);

    static bool canBookmarkMediaItem(const std::shared_ptr<KZMediaItem>&) { return false; }
    virtual void setBookmarked(bool bookmarked, const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    virtual bool canShareMediaItem(const std::shared_ptr<KZMediaItem>&) const { return false; }
    // Items in the app's own folders of the phone, and cloud items, may be deleted; nothing else.
    bool canDeleteMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    virtual bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>&) const { return false; }
    // The base cancels the item's transfers and deletes it from the phone's library.
    virtual void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    virtual void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler);
    virtual bool canMarkMediaItemAsWatched(const std::shared_ptr<KZMediaItem>&) const { return false; }
    virtual void markMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    virtual void resolveImageURL(const std::shared_ptr<KZMediaItem>& item, URLHandler handler);
    virtual void resolveArtistImageURL(const std::shared_ptr<KZMediaItem>& item, URLHandler handler);
    virtual NSURL resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const;
    virtual NSURL resolvedUploadURL() const { return NSURL(); }

protected:
    // Runs the block later on the queue current at the call (the main queue when there is none).
    static void answerOnCallersQueue(std::function<void()> block);
    // Sets the state without the announcement (a device's first state, while it is being made).
    void setInitialState(int state) { state_ = state; }
    void setModel(std::string model);

private:
    mutable std::mutex identityMutex_;
    std::string identifier_;
    const unsigned type_;
    std::string model_;
    std::string name_;
    std::optional<std::string> hostAndPort_;
    std::shared_ptr<KZUser> currentUser_;
    std::atomic<int> state_{KZDeviceState_Disconnected};
    std::atomic<bool> refreshing_{false};
    std::atomic<bool> observingLibrary_{false};
};

using KZDevicePtr = std::shared_ptr<KZDevice>;
