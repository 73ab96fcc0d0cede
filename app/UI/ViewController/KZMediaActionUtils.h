#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_view_controller.h"

class KZMediaEntityActionSet;

// How far a cloud deletion reaches; the cloud device turns it into the media API's action word.
enum KZMediaDeleteOption : int {
    KZMediaDeleteOptionRemoveFromCollection = 1,
    KZMediaDeleteOptionDeleteFromAll = 2,
    KZMediaDeleteOptionDeleteOnlyOrphans = 3,
    KZMediaDeleteOptionDeleteOnlyCollections = 4,
};

inline constexpr const char* KZMediaActionUtilsErrorDomain = "KZMediaActionUtils";
inline constexpr const char* KZMediaActionUtilsWebVideoErrorDomain = "WebVideoDevice";
inline constexpr long KZMediaActionUtilsBookmarkUnavailableCode = 1;
inline constexpr long KZMediaActionUtilsBookmarkSignInCancelledCode = 2;

// The rules, actions and prompts of every media action. Class operations only, on the main thread;
// the rules keep nothing and answer NO rather than fail. A media entity is a media item (plain or
// virtual) or a collection; anything else is neither.
class KZMediaActionUtils {
public:
    using Entities = std::vector<KZMediaEntityPtr>;
    using Items = std::vector<KZMediaItemPtr>;
    using Groups = std::vector<KZMediaItemGroupPtr>;
    using Devices = std::vector<KZDevicePtr>;
    using DeviceIDs = std::set<std::string>;
    using ErrorHandler = std::function<void(const NSErrorPtr& error)>;
    using Handler = std::function<void()>;
    using SignInCompletion = std::function<void(int result)>;
    using ReportBlock = std::function<void(const NSErrorPtr& error)>;
    using ActionBlock = std::function<void(const KZMediaEntityPtr& entity, ReportBlock report)>;
    using SetCompletion = std::function<void(const Entities& succeeded, const Entities& skipped, const Entities& failed,
                                             const std::vector<NSErrorPtr>& errors)>;
    using QueueCompletion = std::function<void(const Entities& succeeded, const Entities& skipped)>;

    // Entity rules.
    static bool canShareMediaEntity(const KZMediaEntityPtr& entity);
    static bool canUnshareMediaEntity(const KZMediaEntityPtr& entity);
    static bool canDeleteMediaEntity(const KZMediaEntityPtr& entity, const Devices& devices);
    static bool canTransferMediaEntity(const KZMediaEntityPtr& entity, const KZDevicePtr& device);
    // Offered also while the cloud is not connected, for items the cloud would take; the upload flow
    // asks the user to sign in first.
    static bool canUploadMediaEntity(const KZMediaEntityPtr& entity);
    static bool canReUploadMediaEntity(const KZMediaEntityPtr& entity, int videoQuality);
    static bool canDownloadMediaEntity(const KZMediaEntityPtr& entity);
    static bool canMarkMediaEntityAsWatched(const KZMediaEntityPtr& entity);
    static bool canAddMediaEntityToCollection(const KZMediaEntityPtr& entity);
    static bool canBlockSenderForMediaEntity(const KZMediaEntityPtr& entity);
    static bool isMediaEntityUploadableToCloud(const KZMediaEntityPtr& entity);
    static bool canBookmarkMediaEntity(const KZMediaEntityPtr& entity);
    static bool canCopyMediaEntityToMyCloud(const KZMediaEntityPtr& entity);

    // Item rules.
    static bool canShareMediaItem(const KZMediaItemPtr& item);
    static bool canUnshareMediaItem(const KZMediaItemPtr& item);
    static bool canDeleteMediaItem(const KZMediaItemPtr& item, const Devices& devices);
    // A connected destination that takes the item, and no transfer of the item to it already held.
    static bool canTransferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device, bool isOverwriting,
                                     int overwriteVideoQuality);
    static bool canTransferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device);
    static bool canUploadMediaItem(const KZMediaItemPtr& item);
    static bool canReUploadMediaItem(const KZMediaItemPtr& item, int videoQuality);
    static bool canDownloadMediaItem(const KZMediaItemPtr& item);
    static bool canDownloadMediaGroup(const KZMediaItemGroupPtr& group);
    static bool canMarkMediaItemAsWatched(const KZMediaItemPtr& item);
    static bool canAddMediaItemToCollection(const KZMediaItemPtr& item);
    static bool canBlockSenderForMediaItem(const KZMediaItemPtr& item);
    // The device's own answer, without state or transfer checks.
    static bool isMediaItemTransferrableToDevice(const KZMediaItemPtr& item, const KZDevicePtr& device);
    static bool isMediaItemUploadableToCloud(const KZMediaItemPtr& item);

    // List rules: "all" rules answer NO for an empty list, "some" rules YES at the first entry that passes.
    static bool canPerformCollectionActionWithItems(const Entities& entities);
    static bool canPerformDeleteActionWithItems(const Entities& entities, const Devices& devices);
    static bool canPerformShareActionWithItems(const Entities& entities);
    static bool canPerformUnshareActionWithItems(const Entities& entities);
    static bool canPerformUploadActionWithItems(const Entities& entities);
    static bool canPerformDownloadActionWithItems(const Entities& entities);
    // Every connected home-network device takes every entity; NO without such a device.
    static bool canPerformTransferActionWithItems(const Entities& entities);
    static bool canPerformTransferActionWithItems(const Entities& entities, const std::string& deviceIdentifier);
    static bool canPerformDeleteCollectionWithGroups(const Groups& groups);
    static bool canPerformDeleteFromCollectionWithEntities(const Entities& entities, const KZMediaItemGroupPtr& collection);
    static bool canPerformRenameCollectionWithGroup(const KZMediaItemGroupPtr& group);
    static bool canPerformResumePlaybackActionWithMediaItem(const KZMediaItemPtr& item);
    static bool canPerformRenameActionWithItem(const KZMediaEntityPtr& entity);
    static bool canPerformMarkWatchedActionWithItems(const Entities& entities);
    static bool canPerformDownloadCollectionWithGroups(const Groups& groups);

    // Device and member helpers of the delete flow; empty sets when nothing qualifies.
    static DeviceIDs deletableDeviceIDsForMediaItem(const KZMediaItemPtr& item);
    static DeviceIDs removableDeviceIDsForMediaItem(const KZMediaItemPtr& item);
    static DeviceIDs allDeviceIDsForMediaItem(const KZMediaItemPtr& item);
    // The first member copy whose device's type is exactly the value.
    static KZMediaItemPtr virtualizedMediaItem(const KZMediaItemPtr& virtualItem, unsigned deviceType);
    // The media items of the entities, in their order.
    static Entities itemSubsetOfEntitySet(const Entities& entities);
    // An item's member copies: a virtual item's items, else the item alone.
    static Items memberItemsOfMediaItem(const KZMediaItemPtr& item);

    // Deleting. The single-item delete deletes the copies on the given devices (the cloud's with the
    // option) and, when asked, takes the others out of Recent; its handler runs once, later, on the
    // queue it was called on, with the last error reported.
    static void deleteMediaEntity(const KZMediaEntityPtr& entity, const Devices& devices, int option,
                                  bool removeFromRecent, ErrorHandler completion);
    static void deleteMediaItem(const KZMediaItemPtr& item, const Devices& devices, int option, bool removeFromRecent,
                                ErrorHandler completion);
    static void resetPlayCountForMediaItems(const Items& items, ErrorHandler completion);
    // Cloud collections; both report to the user with a banner or alerts.
    static void deleteCollections(const Groups& collections, int collectionDeleteOption);
    static void deleteFromCollection(const Entities& entities, const KZMediaItemGroupPtr& collection,
                                     int collectionDeleteOption, int itemDeleteOption);
    static std::optional<std::string> successNotificationMessageWithEntities(const Entities& entities,
                                                                            const std::string& singleVideoLabel,
                                                                            const std::string& multiItemLabel,
                                                                            const std::string& multiVideoLabel);

    // Transfers: each queues one transfer and returns.
    static void transferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device);
    static void transferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device,
                                  const ValueDictionary& additionalProperties, int purpose);
    static void uploadMediaItem(const KZMediaItemPtr& item);
    static void downloadMediaItem(const KZMediaItemPtr& item);
    static void reuploadMediaItem(const KZMediaItemPtr& item, int videoQuality);

    // Forwarded to the cloud device.
    static void unshareMediaItem(const KZMediaItemPtr& item, ErrorHandler completion);
    static void markMediaItemAsWatched(const KZMediaItemPtr& item, ErrorHandler completion);
    static void copyMediaEntityToMyCloud(const KZMediaEntityPtr& entity, ErrorHandler completion);
    static void blockSenderForMediaItem(const KZMediaItemPtr& item, bool removeItemsSharedBySender, ErrorHandler completion);
    static void blockSenderForMediaShareParticipants(const std::vector<KZMediaShareParticipantPtr>& participants,
                                                     ErrorHandler completion);
    static void unblockSenderForMediaShareParticipants(const std::vector<KZMediaShareParticipantPtr>& participants,
                                                       ErrorHandler completion);
    static void updateShareSendersWithCompletion(ErrorHandler completion);

    // Adds (YES) or removes a bookmark, signing in to the cloud first when nobody is; a banner tells
    // the success, an alert the failure.
    static void toggleBookmark(bool add, const KZMediaEntityPtr& entity, const UIViewControllerPtr& viewController,
                               ErrorHandler completion);

    // Set actions. The iteration hands each allowed entity of the set to the action block, in the set's
    // order, and skips the others; the completion runs once, after the walk and the last report.
    static void iterateEntityActionSet(const std::shared_ptr<KZMediaEntityActionSet>& set, const Entities& allowedItems,
                                       ActionBlock actionBlock, SetCompletion completion);
    static void deleteMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, const Devices& devices, int option,
                                    bool removeFromRecent, SetCompletion completion);
    static void uploadMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, QueueCompletion completion);
    static void reUploadMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, int videoQuality,
                                      QueueCompletion completion);
    static void unshareMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, SetCompletion completion);
    static void markMediaEntitiesAsWatched(const std::shared_ptr<KZMediaEntityActionSet>& set, SetCompletion completion);
    static void copyMediaEntitiesToMyCloud(const std::shared_ptr<KZMediaEntityActionSet>& set, SetCompletion completion);
    static void blockSenderForMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                            bool removeItemsSharedBySender, SetCompletion completion);

    // Prompts: each either lets the action go on (action handler) or tells the user why not and calls
    // the cancel handler, when there is one.
    static void promptForReachabilityIfNeeded(const std::string& title, const std::string& message,
                                              const std::string& cancelButton, const std::string& actionButton,
                                              Handler actionHandler, Handler cancelHandler);
    static void promptForLowLocalStorageIfNeededForDownloadingMediaEntities(const Items& items, Handler actionHandler,
                                                                           Handler cancelHandler);
    static void promptForLowLocalStorageIfNeededForDownloadingMediaItems(const Items& items, int videoQuality,
                                                                        Handler actionHandler, Handler cancelHandler);
    static void promptForLowLocalStorageIfNeededForCameraMediaItems(const Items& items, Handler actionHandler,
                                                                   Handler cancelHandler);
    static void promptForLowLocalStorageIfNeededForCameraMediaItems(const Items& items, int transcodeVideoQuality,
                                                                   Handler actionHandler, Handler cancelHandler);
    static void promptForCloudStorageIfNeededForMediaItems(const Items& items, Handler actionHandler, Handler cancelHandler);
    static void promptForCloudStorageIfNeededForMediaItems(const Items& items, const std::string& fullMessageLabel,
                                                           Handler actionHandler, Handler cancelHandler);
    static void promptForCloudStorageIfNeededForMediaItems(const Items& items, int videoQuality, Handler actionHandler,
                                                           Handler cancelHandler);
    static void promptForCloudStorageIfNeededForMediaItems(const Items& items, int videoQuality,
                                                           const std::string& fullMessageLabel, Handler actionHandler,
                                                           Handler cancelHandler);
    // Presents the cloud sign-in screen over the screen; the completion gets its result.
    static void showCloudAccountViewController(const UIViewControllerPtr& viewController, SignInCompletion completion);

    // ---- Flows: each confirms, asks the prompts, starts the work and reports; its completion, when
    // given, runs once with (error, cancelled), and a cancelled choice gives (nil, YES). ----
    using FlowCompletion = std::function<void(const NSErrorPtr& error, bool cancelled)>;

    // Deleting, removing from sharing (option 4) or from Recent, from the devices the caller offers.
    static void performDeleteAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const Devices& devices, int option,
                                    bool removeFromRecent, bool showConfirmationAlert, const ValueDictionary& trackingInfo,
                                    FlowCompletion completion);
    static bool canDeleteEntities(const Entities& entities, const Devices& devices);

    // Uploading to the cloud: the cellular warning and the room checks, then the upload (signing in
    // first when the cloud is not connected). The completion runs right after the upload starts.
    static void performUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewControllerPtr& viewController,
                                    FlowCompletion completion);
    static void doPerformUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewControllerPtr& viewController,
                                      FlowCompletion completion);
    // Re-uploading at the quality of the camera-video setting.
    static void performSMSReUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                         const UIViewControllerPtr& viewController, FlowCompletion completion);
    // Asking for the quality (the first entity only), or at the set's target.
    static void performReuploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewControllerPtr& viewController,
                                      bool promptForVideoQualitySelect, FlowCompletion completion);
    static void performReuploadActionWithVideoQuality(const std::shared_ptr<KZMediaEntityActionSet>& set, int videoQuality,
                                                      const UIViewControllerPtr& viewController, FlowCompletion completion);
    static void doPerformReUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, int videoQuality,
                                        const UIViewControllerPtr& viewController, FlowCompletion completion);
    // The upload flow for the set's entities to upload, then the re-upload flow for its entities to re-upload
    // (at the set's re-upload target, or at a quality asked for when the flag says so).
    static void performUploadAndReUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                               const UIViewControllerPtr& viewController, bool promptForVideoQualitySelect,
                                               FlowCompletion completion);
    // Sharing the set's entities to share when the internet is reachable, else the no-connection alert.
    static void performShareAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewPtr& view,
                                   const UIViewControllerPtr& viewController, const ValueDictionary& trackingInfo,
                                   FlowCompletion completion);
    // The duration policy, the storage checks for the items going through the cloud, then the channel
    // picker. The completion always runs later, on the queue of the step that ends the share.
    static void shareMediaItems(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewPtr& view,
                                const UIViewControllerPtr& viewController, const ValueDictionary& trackingInfo,
                                FlowCompletion completion);
    // Confirms, withdraws the user's shares of the set's entities to unshare and reports.
    static void performUnshareAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const ValueDictionary& trackingInfo);
    // Downloading to the phone, one notification batch per collection (and one for the loose items).
    static void performDownloadAction(const std::shared_ptr<KZMediaEntityActionSet>& set);
    static void performDownloadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, FlowCompletion completion);
    static void doPerformDownloadAction(const std::vector<std::shared_ptr<KZMediaEntityActionSet>>& subActionSets);
    static void performDownloadCollectionAction(const Groups& collections);
    // Cancels the collection's downloads from the cloud to the phone.
    static void performCancelCollectionDownload(const KZMediaItemGroupPtr& collection);
    // Sending items to home-network devices through the transfer options.
    static void performTransferAction(const Items& items, const CGRect& rect, const UIViewPtr& view,
                                      const UIViewControllerPtr& viewController, const ValueDictionary& trackingInfo,
                                      FlowCompletion completion);

    // Adding to a collection. The completion gets (nil, NO, {"AddToCollectionOption": step}) before each
    // step and answers YES to go on; a cancelled sign-in or storage prompt gives it (nil, YES, none).
    using CollectionCompletion =
        std::function<bool(const NSErrorPtr& error, bool done, const std::optional<ValueDictionary>& info)>;
    static void performCollectionAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const CGRect& rect,
                                        const UIViewPtr& view, const UIViewControllerPtr& viewController,
                                        const ValueDictionary& options, const ValueDictionary& trackingInfo,
                                        CollectionCompletion completion);
    // Deleting collections (only them, or with their videos) and removing entities from a collection.
    static void performDeleteCollectionAction(const Groups& collections, FlowCompletion completion);
    static void performDeleteFromCollectionAction(const Entities& entities, const KZMediaItemGroupPtr& collection,
                                                  FlowCompletion completion);
    // Renaming through a one-field form; an item's completion waits for every copy's answer.
    static void performRenameCollectionWithGroup(const KZMediaItemGroupPtr& collection, const UIViewControllerPtr& viewController);
    static void performRenameAction(const KZMediaItemPtr& item, const UIViewControllerPtr& viewController,
                                    FlowCompletion completion);
    static void performMarkWatchedAction(const Entities& entities);
    static void performCopyItemsToMyCloud(const Entities& entities);
    // Blocking the senders of shared items, after an alert naming them.
    static void performBlockSenderAction(const Entities& entities);
    // The first sender of each entity, each name once, joined with ", ".
    static std::string blockSenderNamesForEntities(const Entities& entities);
};
