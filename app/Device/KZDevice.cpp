/*
 * Supplies the common behaviour of devices: identity fields behind one mutex, a state that
 * announces its changes, a refresh flag, and default answers for media operations. Unsupported
 * operations that take an error handler mostly answer through refuse, which reports later on the
 * caller's queue. Library changes arrive through registerForLibraryChangedNotification, are
 * narrowed to this device by mediaLibraryChanged, and can then be reduced to the relevant items
 * with updatedMediaItemsFromNotification. Several methods take a shared pointer to the device
 * itself, so it should be owned by a shared_ptr.
 */
#include "app/Device/KZDevice.h"

#include <unordered_set>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/Device/KZUser.h"
#include "platform/dispatch/queue.h"

const std::vector<std::string>& KZDeviceConnectActions() {
    // Built on the first call, so code that runs during static initialization can use it too. The
    // order of the entries is the precedence in KZDeviceConnectActionFromOptions.
    static const std::vector<std::string> actions{KZDeviceConnectActionLogin, KZDeviceConnectActionLoginViaFacebook,
                                                  KZDeviceConnectActionRegister, KZDeviceConnectActionPing};
    return actions;
}

std::optional<std::string> KZDeviceConnectActionFromOptions(const ValueDictionary& options) {
    for (const auto& action : KZDeviceConnectActions()) {
        // Only the presence of the key counts, not its value. Options that hold both login and
        // ping give login, which comes first in the list.
        if (options.count(action)) return action;
    }
    return std::nullopt;
}

KZDevice::KZDevice(std::string identifier, unsigned type, std::string model, std::string name)
    : identifier_(std::move(identifier)), type_(type), model_(std::move(model)), name_(std::move(name)) {}

KZDevice::~KZDevice() {
    // The observer is registered under this raw address, so it must be removed before the address
    // becomes invalid.
    if (observingLibrary_) NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::string KZDevice::identifier() const {
    // The getters return copies made under the lock, so a caller keeps a whole value even if
    // another thread replaces the field right after. Each call locks for itself; two getters in a
    // row may therefore see values from before and after a change.
    std::lock_guard lock(identityMutex_);
    return identifier_;
}

void KZDevice::setIdentifier(std::string identifier) {
    std::lock_guard lock(identityMutex_);
    identifier_ = std::move(identifier);
}

std::string KZDevice::model() const {
    std::lock_guard lock(identityMutex_);
    return model_;
}

void KZDevice::setModel(std::string model) {
    std::lock_guard lock(identityMutex_);
    model_ = std::move(model);
}

std::string KZDevice::name() const {
    std::lock_guard lock(identityMutex_);
    return name_;
}

void KZDevice::setName(std::string name) {
    std::lock_guard lock(identityMutex_);
    name_ = std::move(name);
}

std::optional<std::string> KZDevice::hostAndPort() const {
    std::lock_guard lock(identityMutex_);
    return hostAndPort_;
}

void KZDevice::setHostAndPort(std::optional<std::string> hostAndPort) {
    std::lock_guard lock(identityMutex_);
    hostAndPort_ = std::move(hostAndPort);
}

std::shared_ptr<KZUser> KZDevice::currentUser() const {
    std::lock_guard lock(identityMutex_);
    return currentUser_;
}

void KZDevice::setCurrentUser(std::shared_ptr<KZUser> user) {
    std::lock_guard lock(identityMutex_);
    currentUser_ = std::move(user);
}

void KZDevice::setState(int state) {
    // The exchange stores the new state and yields the old one in a single step. Setting Connected
    // twice posts once, and of two threads setting the same new state only one sees a change.
    if (state_.exchange(state) == state) return;
    // The state is already stored here; this decides only whether observers hear of it.
    if (!shouldPostStateChangeNotification()) return;
    // Locking the weak pointer gives null where shared_from_this would throw, for instance when
    // the state is set while the device is still being constructed.
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceStateDidChangeNotification,
                                                               Value(weak_from_this().lock()));
}

Value KZDevice::valueForProperty(const std::string&) const { return Value(); }
void KZDevice::setValue(const Value&, const std::string&) {}

namespace {
std::string deviceTypeText(unsigned type) {
    switch (type) {
    case KZDeviceType_PC: return "KZDeviceType_PC";
    case KZDeviceType_Cloud: return "KZDeviceType_Cloud";
    case KZDeviceType_Mobile: return "KZDeviceType_Mobile";
    case KZDeviceType_Ruzizo: return "KZDeviceType_Ruzizo";
    case KZDeviceType_Facebook: return "KZDeviceType_Facebook";
    case KZDeviceType_Web: return "KZDeviceType_Web";
    case KZDeviceType_PCMaster: return "KZDeviceType_PCMaster";
    default: return "Other device type " + std::to_string(type);
    }
}

std::string deviceStateText(int state) {
    switch (state) {
    case KZDeviceState_Disconnected: return "KZDeviceState_Disconnected";
    case KZDeviceState_Unreachable: return "KZDeviceState_Unreachable";
    case KZDeviceState_Reachable: return "KZDeviceState_Reachable";
    case KZDeviceState_Connected: return "KZDeviceState_Connected";
    default: return "Unknown device state";
    }
}
}  // namespace

std::string KZDevice::description() const {
    // Every field goes through its own getter, so the text can mix values from both sides of a
    // concurrent change.
    return "KZDevice (state=" + deviceStateAsString() + ", id=" + identifier() + ", type=" + std::to_string(type_) +
           ", name=" + name() + ", hostAndPort=" + hostAndPort().value_or("(null)") + ")";
}

std::string KZDevice::shortDescriptor() const { return name() + " " + deviceStateAsString(); }
std::string KZDevice::deviceTypeAsString() const { return deviceTypeText(type_); }
std::string KZDevice::deviceStateAsString() const { return deviceStateText(state_); }

std::string KZDevice::refreshOptionAsString(int option) {
    switch (option) {
    case KZDeviceRefresh_Hint: return "KZDeviceRefresh_Hint";
    case KZDeviceRefresh_Force: return "KZDeviceRefresh_Force";
    default: return "Unknown refresh option";
    }
}

void KZDevice::answerOnCallersQueue(std::function<void()> block) {
    // The queue is looked up at the time of the call, so this has to run in the caller's own
    // context, before any hop to another queue. A caller outside any queue is answered on the main
    // queue.
    DispatchQueuePtr queue = DispatchQueue::current();
    if (!queue) queue = DispatchQueue::main();
    // The block is queued even when the caller is already on that queue, so handlers do not run
    // inside the call that takes them.
    queue->async(std::move(block));
}

namespace {
// Answers an unsupported operation's handler, when there is one, later on the caller's queue.
template <class Handler, class... Leading>
void refuse(void (*answer)(std::function<void()>), Handler handler, Leading... leading) {
    if (!handler) return;
    answer([handler = std::move(handler), leading...] {
        // The leading values are passed before the error: renameMediaItem gives false, so its
        // handler receives false and the not-supported error.
        handler(leading..., NSError::errorWithDomain(KZBaseDeviceErrorDomain, KZBaseDeviceOperationNotSupportedCode));
    });
}
}  // namespace

void KZDevice::connectWithOptions(const ValueDictionary&, ConnectHandler) {}

// Refreshing the whole device is a group refresh without a group.
void KZDevice::beginRefreshWithOptions(int option) { beginRefreshGroup(nullptr, option); }
void KZDevice::beginRefreshMediaItem(const std::shared_ptr<KZMediaItem>&, int) { refreshing_ = true; }
// Only raises the flag, which stays up until endRefresh. It is no counter, so a single endRefresh
// clears any number of begins.
void KZDevice::beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>&, int) { refreshing_ = true; }
void KZDevice::endRefresh() { refreshing_ = false; }

std::shared_ptr<KZDeviceMediaTransfer> KZDevice::queueTransferForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                           const ValueDictionary& additionalProperties,
                                                                           int purpose) {
    auto self = std::static_pointer_cast<KZDevice>(shared_from_this());
    auto transfer = KZDeviceMediaTransfer::transferWithSourceItem(item, self, additionalProperties, purpose);
    // A null transfer is not queued, and the caller gets the null back.
    if (transfer) KZDeviceMediaTransferManager::sharedManager()->queue(transfer);
    return transfer;
}

bool KZDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>&) const { return false; }

bool KZDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item, bool, int) const {
    // The two extra arguments have no influence here; the answer is that of the short form.
    return canTransferMediaItem(item);
}

void KZDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>&, int, const NSObjectPtr&, unsigned,
                                  ResolvePlaybackHandler handler) {
    if (!handler) return;
    answerOnCallersQueue([handler = std::move(handler)] { handler(KZResolvedPlayback{}); });
}

void KZDevice::resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                                  ResolveDownloadHandler handler) {
    KZDevicePtr resolving = item ? item->resolvingDevice() : nullptr;
    // Passes the work to the device that resolves the item, unless that is this object or another
    // object with the same identifier. Comparing identifiers as well as pointers keeps two objects
    // for one device from handing the request back and forth.
    if (resolving && resolving.get() != this && resolving->identifier() != identifier()) {
        resolving->resolveDownloadURL(item, destinationDeviceType, std::move(handler));
        return;
    }
    if (!handler) return;
    // Stays null for a null item, in which case the handler receives no info and no error either.
    std::shared_ptr<KZResolvedDownloadURLInfo> info;
    if (item) {
        // The item's own asset URL is handed out unchanged, with the file type and codecs the item
        // reports and a header size marked as unknown.
        info = KZResolvedDownloadURLInfo::infoWithResolvedURL(
            item->assetURL(), false, static_cast<std::int32_t>(item->containerFileType()),
            static_cast<std::int32_t>(item->videoCodecs()), static_cast<std::int32_t>(item->audioCodecs()),
            KZFileHeaderSizeUnknown);
    }
    answerOnCallersQueue([handler = std::move(handler), info] { handler(info, nullptr); });
}

std::optional<std::string> KZDevice::resolvableArtworkPathWithArtworkDesignators(const ValueDictionary&) {
    return std::nullopt;
}

NSURL KZDevice::downloadURLForArtworkURL(const NSURL&, const std::string&, const CGSize&) { return NSURL(); }

void KZDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                  UploadHandler handler) {
    uploadForMediaItem(item, stream, {}, std::move(handler));
}

void KZDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>&, const NSInputStreamPtr&, const ValueDictionary&,
                                  UploadHandler handler) {
    // Answers inside the call, unlike the resolve methods, so the handler has already run when
    // this returns.
    if (handler) handler(nullptr, nullptr);
}

void KZDevice::downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                                    DownloadHandler handler) {
    downloadForMediaItem(item, stream, {}, std::move(handler));
}

void KZDevice::downloadForMediaItem(const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                    DownloadHandler handler) {
    if (handler) handler(nullptr, nullptr, nullptr);
}

void KZDevice::registerForLibraryChangedNotification() {
    // The exchange lets repeated or simultaneous calls register a single observer.
    if (observingLibrary_.exchange(true)) return;
    // The observer holds the device weakly, so registering does not keep it alive, and a
    // notification that arrives once its last owner is gone is dropped.
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    NSNotificationCenter::defaultCenter().addObserver(this, KZMediaLibraryDidChangeNotification, Value(),
                                                      [weakSelf](const NSNotification& notification) {
                                                          auto self = std::static_pointer_cast<KZDevice>(weakSelf.lock());
                                                          if (self) self->mediaLibraryChanged(notification);
                                                      });
}

void KZDevice::unregisterForLibraryChangedNotification() {
    // Removes the observer only if one was registered, and only for this notification name,
    // leaving others of the same device in place.
    if (!observingLibrary_.exchange(false)) return;
    NSNotificationCenter::defaultCenter().removeObserver(this, KZMediaLibraryDidChangeNotification);
}

void KZDevice::mediaLibraryChanged(const NSNotification& notification) {
    // The identifier is read for each notification, so a change through setIdentifier applies from
    // the next one on.
    if (KZMediaLibrary::mediaLibraryChangedNotification(notification, identifier())) handleLibraryChangedNotification(notification);
}

namespace {
bool hasPersistentId(const Value& persistentId) {
    // None, null and empty text all count as having no ID.
    return !persistentId.isNone() && !persistentId.isNull() && !persistentId.stringValue().empty();
}
}  // namespace

// Picks the updated items that belong to the given device and have at least one of the wanted
// properties changed, in the order the notification lists them. Missing information at any level
// gives an empty result.
std::vector<std::shared_ptr<KZMediaItem>> KZDevice::updatedMediaItemsFromNotification(
    const NSNotification* notification, const std::optional<std::string>& deviceIdentifier,
    std::uint64_t changedProperties, bool removeItemsWithDuplicatedPersistentIDs) {
    std::vector<std::shared_ptr<KZMediaItem>> updated;
    if (!notification || !deviceIdentifier || deviceIdentifier->empty()) return updated;
    auto info = notification->userInfo.find(KZMediaItemsUpdatedInfoKey);
    if (info == notification->userInfo.end()) return updated;
    const Value& changes = info->second;
    const auto mask = static_cast<std::uint64_t>(changes[KZMediaItemPropertiesChangedKey].integerValue());
    // The batch's mask is a cheap first test, but it covers all the items together. With wanted
    // bits 0110 and a batch mask of 0101 the batch passes through 0100, yet an item whose own
    // changes are 0001 is still dropped in the loop.
    if ((mask & changedProperties) == 0) return updated;
    const ValueArray* items = changes[KZMediaItemsKey].asArray();
    if (!items) return updated;
    std::unordered_set<std::string> seen;
    for (const Value& element : *items) {
        auto item = element.asObjectOf<KZMediaItem>();
        if (!item) continue;
        const auto itemDevice = item->deviceId();
        // An item without a device ID belongs to no device and is skipped.
        if (!itemDevice || itemDevice->empty() || *itemDevice != *deviceIdentifier) continue;
        if ((item->changedProperties() & changedProperties) == 0) continue;
        if (removeItemsWithDuplicatedPersistentIDs) {
            const Value persistentId = item->persistentId();
            // An ID is recorded only after the device and property tests, so an item dropped
            // earlier cannot push out a later match with the same ID. Of several matches the first
            // stays, and items without an ID are all kept.
            if (hasPersistentId(persistentId) && !seen.insert(persistentId.stringValue()).second) continue;
        }
        updated.push_back(std::move(item));
    }
    return updated;
}

void KZDevice::createCollection(const std::string&, const Entities&, const std::shared_ptr<KZMediaItemGroup>&,
                                const ValueDictionary&) {}

void KZDevice::addEntities(const Entities&, const std::vector<std::shared_ptr<KZMediaItemGroup>>&,
                           const std::vector<std::string>&, const ValueDictionary&) {}

void KZDevice::deleteCollection(const std::shared_ptr<KZMediaItemGroup>&, int, ErrorHandler handler) {
    refuse(&KZDevice::answerOnCallersQueue, std::move(handler));
}

void KZDevice::renameCollection(const std::shared_ptr<KZMediaItemGroup>&, const std::string&, ErrorHandler handler) {
    refuse(&KZDevice::answerOnCallersQueue, std::move(handler));
}

void KZDevice::deleteEntities(const Entities&, const std::shared_ptr<KZMediaItemGroup>&, int, int, ErrorHandler handler) {
    refuse(&KZDevice::answerOnCallersQueue, std::move(handler));
}

void KZDevice::setBookmarked(bool, const std::shared_ptr<KZMediaItem>&, ErrorHandler handler) {
    refuse(&KZDevice::answerOnCallersQueue, std::move(handler));
}

// An item can be deleted if it is local and its file lies in the app's sandbox, or if it is in the
// cloud. A local file elsewhere does not qualify by itself, but does once the cloud bit is also
// set.
bool KZDevice::canDeleteMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    const unsigned mask = item->deviceTypeMask();
    const std::int64_t location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    if ((mask & KZDeviceType_Local) && (location & KZMediaLocalFileLocationAppSandboxAny)) return true;
    return (mask & KZDeviceType_Cloud) != 0;
}

void KZDevice::deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    // Transfers are cancelled first, so none goes on reading from an item that is being deleted.
    // This happens even if the deletion then fails.
    KZDeviceMediaTransferManager::sharedManager()->cancelAllTransfersWithSourceMediaItem(item);
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library || !item) {
        // This failure is reported inside the call; the later outcomes come from the library's own
        // callbacks.
        if (handler) handler(NSError::errorWithDomain("", 0, {{NSLocalizedDescriptionKey, "Failed to delete item."}}));
        return;
    }
    // The callback holds the library, so it lives on until the save has been started.
    library->deleteItem(item, [library, handler = std::move(handler)](const NSErrorPtr& error) {
        if (error) {
            if (handler) handler(NSError::errorWithDomain("", 0, {{NSLocalizedDescriptionKey, "Failed to delete item."}}));
            return;
        }
        // Success is reported only after the save. A failed deletion returns above without saving,
        // and a failed save has its own message.
        library->saveWithCompletion([handler](const NSErrorPtr& saveError) {
            if (!handler) return;
            handler(saveError ? NSError::errorWithDomain("", 0, {{NSLocalizedDescriptionKey, "Failed to save lib."}}) : nullptr);
        });
    });
}

void KZDevice::renameMediaItem(const std::shared_ptr<KZMediaItem>&, const std::string&, SuccessHandler handler) {
    // The false stands before the error in the handler's arguments and tells it that nothing was
    // renamed.
    refuse(&KZDevice::answerOnCallersQueue, std::move(handler), false);
}

void KZDevice::markMediaItemAsWatched(const std::shared_ptr<KZMediaItem>&, ErrorHandler handler) {
    refuse(&KZDevice::answerOnCallersQueue, std::move(handler));
}

void KZDevice::resolveImageURL(const std::shared_ptr<KZMediaItem>& item, URLHandler handler) {
    if (!handler) return;
    // The URL is read now, in the caller's context, and only the result travels to the queue. A
    // null item gives an empty URL without an error.
    NSURL url = item ? item->artworkURL() : NSURL();
    answerOnCallersQueue([handler = std::move(handler), url] { handler(url, nullptr); });
}

void KZDevice::resolveArtistImageURL(const std::shared_ptr<KZMediaItem>& item, URLHandler handler) {
    if (!handler) return;
    NSURL url;
    if (item) {
        const Value value = item->valueForProperty(KZMediaItemPropertyArtistArtworkURL);
        // The property may hold a URL or its text. Any other kind of value leaves the URL empty,
        // and the handler is still called without an error.
        if (const NSURL* stored = value.asURL()) url = *stored;
        else if (const std::string* text = value.asString()) url = NSURL::URLWithString(*text);
    }
    answerOnCallersQueue([handler = std::move(handler), url] { handler(url, nullptr); });
}

NSURL KZDevice::resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>&) const { return NSURL(); }
