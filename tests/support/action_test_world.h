/*
 * An ActionTestWorld keeps one list of calls, and the devices it builds append to that same list
 * through their own WorldScript, so requests to different devices can be checked in the order they
 * were made. A rule such as canTransferMediaItem first works out a modelled answer and then lets
 * the script replace it. An operation with a handler is recorded and answered through a queue,
 * while sign-in, status checks, provisioning, shares and link requests wait for an answer method.
 * Several rules find the other devices through the shared KZDeviceManager, so their answers depend
 * on what is registered and connected. The constructor installs shared state and the destructor
 * takes it out again, so worlds must not overlap.
 */
#pragma once

// The devices around the media actions, played by a test: a phone (the app's own local device with
// recorded deletes and renames), a cloud, Facebook, Twitter, web-video, desktop-server user library,
// desktop server and storage drive, registered and connected for the life of the world. Their rules
// answer as the device contract describes unless a test scripts an answer; every operation they are
// asked is recorded in `calls` and answers later on the caller's queue with the error the test set for
// it (none: success). Transfers go to StandInTransfers; the cloud sign-in screen is a stand-in the
// test finishes with a result. Link with app_ui_viewcontrollers and mirovo_test_support.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZLocalDevice.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZTwitterDevice.h"
#include "app/Device/KZUser.h"
#include "app/TranscodingManager/KZTranscodingManager.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_transfers.h"
#include "tests/support/ui_test_environment.h"

namespace action_test {

// What a world device was asked, and the failures the test scripted: keyed by "<operation>" or by
// "<operation> <title>" for one item or collection.
class WorldScript {
public:
    // Keeps a reference, not a copy, so the list has to outlive every device that holds this
    // script. In ActionTestWorld that list is the `calls` member.
    explicit WorldScript(std::vector<std::string>& calls) : calls_(calls) {}

    // Can be const although it appends, because the const applies to the reference held here and
    // not to the list behind it.
    void record(const std::string& call) const { calls_.push_back(call); }
    // The key with the subject wins over the bare operation. With failures for "deleteMediaItem"
    // and "deleteMediaItem Clip", deleting Clip gets the second error and deleting other titles
    // the first. A null error stored under "deleteMediaItem Clip" lets Clip succeed while the rest
    // fail. When an operation passes an empty subject, the bare operation name is the key to use.
    NSErrorPtr failureFor(const std::string& operation, const std::string& subject) const {
        if (auto found = failures.find(operation + " " + subject); found != failures.end()) return found->second;
        if (auto found = failures.find(operation); found != failures.end()) return found->second;
        return nullptr;
    }
    // Answers later on the caller's queue (the main queue when there is none).
    void answer(const std::string& operation, const std::string& subject,
                std::function<void(const NSErrorPtr&)> handler) const {
        // Without a handler nothing is queued. The request has already been recorded by the
        // caller, so a test still sees it.
        if (!handler) return;
        // The error is looked up when the operation is asked, not when the handler runs. Changing
        // `failures` afterwards does not alter an answer that is already queued.
        NSErrorPtr error = failureFor(operation, subject);
        // Queuing the handler, even for an immediate result, means it does not run inside the
        // operation that was called. Code under test therefore meets the same order as with a real
        // device: the call returns first and the result follows. For answers on the main queue a
        // test has to run the main run loop.
        auto queue = DispatchQueue::current();
        (queue ? queue : DispatchQueue::main())->async([handler = std::move(handler), error] { handler(error); });
    }

    // Set entries before the operation is called. Each device has its own script, so a failure set
    // on the cloud does not touch the phone's operation of the same name.
    std::map<std::string, NSErrorPtr> failures;
    // Scripted answers of the rules, by rule name ("canShareMediaItem", ...); absent: the modelled one.
    std::map<std::string, std::function<bool(const KZMediaItemPtr&)>> answers;

    // The caller has already computed `modelled` when this runs, so a scripted answer replaces the
    // result but does not stop the modelled rule from being evaluated. Rules that call other rules
    // see scripted answers too: scripting the cloud's canTransferMediaItem to true also makes its
    // canShareMediaItem true for an item that is not on the cloud.
    bool scripted(const std::string& rule, const KZMediaItemPtr& item, bool modelled) const {
        auto found = answers.find(rule);
        return found != answers.end() ? found->second(item) : modelled;
    }

private:
    std::vector<std::string>& calls_;
};

// Gives the name used both in recorded lines and in failure keys. A null entity fails both casts
// and yields "?", as does an item or group without a title.
inline std::string worldTitle(const KZMediaEntityPtr& entity) {
    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) return item->title().value_or("?");
    if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) return group->name().value_or("?");
    return "?";
}

// The titles of the entities, joined with ",".
inline std::string worldTitles(const std::vector<KZMediaEntityPtr>& entities) {
    // Entities titled A and B give "A,B", and an empty list gives an empty string. deleteEntities
    // uses this text as its failure key as well, so the order of the entities matters there.
    std::string titles;
    for (const auto& entity : entities) titles += (titles.empty() ? "" : ",") + worldTitle(entity);
    return titles;
}

// The result is a set of flags, which callers test with & instead of comparing for equality.
inline std::int64_t worldLocation(const KZMediaItemPtr& item) {
    return item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
}

inline bool worldIsConnected(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

// The media API's action words of the delete options.
inline const char* worldItemOptionWord(int option) {
    // Values other than 2 and 3 read as remove_from_collection here, 4 included, since 4 has its
    // own word just for collections.
    return option == 2 ? "delete_from_all" : option == 3 ? "delete_only_orphans" : "remove_from_collection";
}
inline const char* worldCollectionOptionWord(int option) {
    return option == 4   ? "delete_only_collections"
           : option == 3 ? "delete_only_orphans"
           : option == 2 ? "delete_from_all"
                         : "remove_from_collection";
}

// The Facebook item and web item tests the phone, peers and cloud ask.
inline bool worldFacebookDownloadable(const KZMediaItemPtr& item) {
    // The cast gives null when there is no Facebook device or it is of another class, and the
    // answer is then false.
    auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(KZDeviceManager::deviceManager()->facebookDevice());
    return facebook && facebook->isFacebookMediaItemDownloadable(item);
}
inline bool worldWebItemDownloadable(const KZMediaItemPtr& item) {
    auto web = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
    return web && web->itemCanBeDownloaded(item);
}
// Whether a desktop server, another phone or the cloud may fetch the item (the peers' rule).
inline bool worldFetchableByPeer(const KZMediaItemPtr& item, unsigned viaMask) {
    // One open route is enough. A Facebook item passes when the Facebook device calls it
    // downloadable, an item on a device type in `viaMask` passes at once, and a local item passes
    // unless its file location has the iTunes flag. What is left is decided by the web rule. For
    // example, an item that is just on the phone with the iTunes flag set has no route and gives
    // false, but with the PC bit added it passes for a caller whose `viaMask` holds PC.
    const unsigned mask = item->deviceTypeMask();
    if ((mask & KZDeviceType_Facebook) && worldFacebookDownloadable(item)) return true;
    if ((mask & viaMask) || ((mask & KZDeviceType_Local) && !(worldLocation(item) & KZMediaLocalFileLocationITunes))) return true;
    return (mask & KZDeviceType_Web) && worldWebItemDownloadable(item);
}

// The phone: the app's own local device, whose deletes and renames are recorded.
class WorldPhone : public KZLocalDevice {
public:
    // The phone needs no identifier here, because KZLocalDevice's own constructor sets the device
    // up.
    explicit WorldPhone(std::vector<std::string>& calls) : script(calls) {}
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        // The modelled answer is the app's real local-device rule, so without a script the phone
        // decides just as the base class does.
        return script.scripted("canTransferMediaItem", item, KZLocalDevice::canTransferMediaItem(item));
    }
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override {
        // The base class is not called, so the item itself is left alone. Tests check the recorded
        // line and the effect of the answer, not a changed library.
        script.record("phone.deleteMediaItem " + worldTitle(item));
        script.answer("deleteMediaItem", worldTitle(item), std::move(handler));
    }
    void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler) override {
        script.record("phone.renameMediaItem " + worldTitle(item) + " to " + title);
        // This check has to come before the wrapping below. The wrapping lambda is never empty, so
        // the null check in WorldScript::answer would let it through and the queued call would
        // then invoke an empty function.
        if (!handler) return;
        script.answer("renameMediaItem", worldTitle(item), [handler = std::move(handler)](const NSErrorPtr& error) {
            handler(!error, error);
        });
    }
    WorldScript script;
};

// A desktop-server user library (type 2), a desktop server (2048) or a storage drive (16).
class WorldHomeDevice : public KZDevice {
public:
    // The base class and the script are initialised before `label_`, so the identifier is moved
    // from only after KZDevice has received it.
    WorldHomeDevice(std::vector<std::string>& calls, std::string identifier, unsigned type, std::string name)
        : KZDevice(identifier, type, "WorldHomeDevice", name), script(calls), label_(std::move(identifier)) {}
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        bool modelled = true;
        // A storage drive accepts an item unless a test scripts otherwise. The other two types
        // refuse their own items and then ask the peers' rule. An item whose deviceId is
        // "world.desktop" is refused by the desktop, while the server accepts it if its mask has
        // the PC bit.
        if (type() != KZDeviceType_Ruzizo) {
            modelled = item->deviceId() != identifier() &&
                       worldFetchableByPeer(item, KZDeviceType_PC | KZDeviceType_Cloud | KZDeviceType_Mobile);
        }
        return script.scripted("canTransferMediaItem", item, modelled);
    }
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        // Both halves are needed: the device is a user library and the item has a copy on one. The
        // server and the drive therefore refuse to rename unless scripted.
        return script.scripted("canRenameMediaItem", item,
                               type() == KZDeviceType_PC && (item->deviceTypeMask() & KZDeviceType_PC));
    }
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override {
        script.record(label_ + ".deleteMediaItem " + worldTitle(item));
        script.answer("deleteMediaItem", worldTitle(item), std::move(handler));
    }
    void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler) override {
        script.record(label_ + ".renameMediaItem " + worldTitle(item) + " to " + title);
        // As on the phone, an absent handler must be caught before it is wrapped.
        if (!handler) return;
        script.answer("renameMediaItem", worldTitle(item), [handler = std::move(handler)](const NSErrorPtr& error) {
            handler(!error, error);
        });
    }
    WorldScript script;

private:
    // Starts this device's recorded lines, for example "world.desktop.deleteMediaItem Clip". It
    // keeps the lines of the three home devices apart, as they share this class.
    std::string label_;
};

// The cloud library, answering the cloud client's rules.
class WorldCloud : public KZCloudDevice {
public:
    explicit WorldCloud(std::vector<std::string>& calls) : KZCloudDevice("world.cloud"), script(calls) {}

    static bool fetchable(const KZMediaItemPtr& item) {
        // Cloud is left out of the mask, so a copy on the cloud does not count as a source for the
        // cloud itself. An item with just the Cloud bit is not fetchable.
        return worldFetchableByPeer(item, KZDeviceType_PC | KZDeviceType_Mobile | KZDeviceType_Ruzizo);
    }
    // A virtual item's cloud copy, the item itself when it is on the cloud, else null.
    static KZMediaItemPtr cloudCopy(const KZMediaItemPtr& item) {
        // The virtual case comes first, so a virtual item yields its underlying copy and not
        // itself. That copy may be null, so callers test the result before reading it.
        if (auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item)) return virtualItem->cloudMediaItem();
        return (item->deviceTypeMask() & KZDeviceType_Cloud) ? item : nullptr;
    }
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        // A plain upload is the case without overwriting. The quality of -1 is not read on that
        // path.
        return canTransferMediaItem(item, false, -1);
    }
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item, bool overwriting, int quality) const override {
        const unsigned mask = item->deviceTypeMask();
        const std::int64_t share = item->shareState();
        // A first upload needs an item that is off the cloud. A re-upload needs one that is on it,
        // with another route to fetch the file, and the quality check is reached just when both of
        // these hold.
        bool answer = overwriting ? (mask & KZDeviceType_Cloud) && fetchable(item) && KZVideoQualityUtils::canReUploadMediaItem(item, quality)
                                  : fetchable(item) && !(mask & KZDeviceType_Cloud);
        // With copying to the own cloud off, the share bits decide for items already on the cloud.
        // Share state 4 allows a first upload, replacing the false worked out above, and refuses a
        // re-upload. Share state 1 refuses the upload and leaves the re-upload answer as it was.
        // With 5, which has both bits, both questions give false.
        if (!copyToMyCloudEnabled() && (mask & KZDeviceType_Cloud)) {
            answer = overwriting ? answer && (share & 1) && !(share & 4) : (share & 4) && !(share & 1);
        }
        // The two questions have separate script names, so a test can refuse re-uploads and still
        // leave first uploads to the model.
        return script.scripted(overwriting ? "canReUploadMediaItem" : "canTransferMediaItem", item, answer);
    }
    bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        // An item on the cloud can be shared at once; another one can when it could be uploaded
        // first. That second half goes through canTransferMediaItem and so follows its script as
        // well.
        return script.scripted("canShareMediaItem", item,
                               (item->deviceTypeMask() & KZDeviceType_Cloud) || canTransferMediaItem(item));
    }
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        const std::int64_t share = item->shareState();
        // Bit 4 alone blocks renaming, and bit 1 lifts the block. For an item on the cloud, share
        // states 0, 1 and 5 can be renamed and 4 cannot.
        const bool modelled = (item->deviceTypeMask() & KZDeviceType_Cloud) && (!(share & 4) || (share & 1));
        return script.scripted("canRenameMediaItem", item, modelled);
    }
    bool canMarkMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item) const override {
        const bool modelled = (item->deviceTypeMask() & KZDeviceType_Cloud) && (item->shareState() & 4) && item->isNew();
        return script.scripted("canMarkMediaItemAsWatched", item, modelled);
    }
    bool canAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>& item) const override {
        // Starts from the upload rule and then corrects it by the cloud copy, if there is one. A
        // copy with share bit 1 or 4 can be added. A copy with neither bit and none of the 0x1B
        // mask bits cannot. A copy with neither bit that also has one of those mask bits keeps the
        // upload rule's answer.
        bool modelled = canTransferMediaItem(item);
        if (auto copy = cloudCopy(item)) {
            const unsigned mask = copy->deviceTypeMask();
            const std::int64_t share = copy->shareState();
            const bool cloudOnly = (mask & KZDeviceType_Cloud) && !(mask & 0x1B);
            if (cloudOnly && !(share & 5)) {
                modelled = false;
            } else if (share & 5) {
                modelled = true;
            }
        }
        return script.scripted("canAddMediaItemToCollection", item, modelled);
    }
    bool canBlockSendersForMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        // The sender list may be absent, so it is tested before it is read. Items made by
        // ActionTestWorld::item start with share state 1, so a test must set bit 4 as well as add
        // a sender to get true.
        auto senders = item->sharedFrom();
        return script.scripted("canBlockSendersForMediaItem", item,
                               (item->shareState() & 4) && senders && !senders->empty());
    }
    bool canCopyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity) const override {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        // Collections and null stop here, before the script is asked, because scripted answers
        // take an item. Scripting this rule has no effect on a collection.
        if (!item) return false;
        auto copy = cloudCopy(item);
        // The null test on `copy` must stay first, since an item that is not on the cloud has no
        // copy to read a share state from.
        const bool modelled = copy && (copy->shareState() & 4) && !(copy->shareState() & 1) && copyToMyCloudEnabled();
        return script.scripted("canCopyEntityToMyCloudAccount", item, modelled);
    }

    std::uint64_t maxStorage() const override { return maximumStorage; }
    std::uint64_t usedStorage() const override { return usedStorageBytes; }

    void deleteEntities(const Entities& entities, const std::shared_ptr<KZMediaItemGroup>& collection, int itemOption,
                        int collectionOption, ErrorHandler handler) override {
        // The joined titles serve as recorded text and as the failure subject. Deleting A and B
        // from no collection with options 2 and 3 records "cloud.deleteEntities A,B from root
        // item=delete_from_all collection=delete_only_orphans", and a failure for just that
        // request is keyed "deleteEntities A,B".
        const std::string titles = worldTitles(entities);
        script.record("cloud.deleteEntities " + titles + " from " + (collection ? worldTitle(collection) : "root") +
                      " item=" + worldItemOptionWord(itemOption) + " collection=" + worldCollectionOptionWord(collectionOption));
        script.answer("deleteEntities", titles, std::move(handler));
    }
    void deleteCollection(const std::shared_ptr<KZMediaItemGroup>& collection, int options, ErrorHandler handler) override {
        script.record("cloud.deleteCollection " + worldTitle(collection) + " " + worldCollectionOptionWord(options));
        script.answer("deleteCollection", worldTitle(collection), std::move(handler));
    }
    void renameCollection(const std::shared_ptr<KZMediaItemGroup>& collection, const std::string& title,
                          ErrorHandler handler) override {
        script.record("cloud.renameCollection " + worldTitle(collection) + " to " + title);
        script.answer("renameCollection", worldTitle(collection), std::move(handler));
    }
    void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler) override {
        script.record("cloud.renameMediaItem " + worldTitle(item) + " to " + title);
        if (!handler) return;
        script.answer("renameMediaItem", worldTitle(item), [handler = std::move(handler)](const NSErrorPtr& error) {
            handler(!error, error);
        });
    }
    // Collections made and filled: "<titles> in <parent or root>", " tracked" with tracking information.
    void createCollection(const std::string& title, const Entities& entities, const std::shared_ptr<KZMediaItemGroup>& parent,
                          const ValueDictionary& trackingInfo) override {
        // There is no handler, so this request cannot be made to fail through the script. Making
        // "Trip" from A and B without a parent or tracking records "cloud.createCollection Trip
        // with A,B in root".
        script.record("cloud.createCollection " + title + " with " + worldTitles(entities) + " in " +
                      (parent ? worldTitle(parent) : "root") + (trackingInfo.empty() ? "" : " tracked"));
    }
    void addEntities(const Entities& entities, const std::vector<std::shared_ptr<KZMediaItemGroup>>&,
                     const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo) override {
        // The line lists the collection titles passed as text. The collection objects in the
        // unnamed parameter are not recorded.
        std::string names;
        for (const auto& name : collectionTitles) names += (names.empty() ? "" : ",") + name;
        script.record("cloud.addEntities " + worldTitles(entities) + " to " + names +
                      (trackingInfo.empty() ? "" : " tracked"));
    }
    void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override {
        script.record("cloud.unshareMediaItem " + worldTitle(item));
        script.answer("unshareMediaItem", worldTitle(item), std::move(handler));
    }
    void blockMediaItemSenders(const std::shared_ptr<KZMediaItem>& item, bool remove, ErrorHandler handler) override {
        // The last word shows the `remove` flag, so a test can tell the two forms of blocking
        // apart.
        script.record("cloud.blockMediaItemSenders " + worldTitle(item) + (remove ? " removing" : " keeping"));
        script.answer("blockMediaItemSenders", worldTitle(item), std::move(handler));
    }
    void markMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override {
        script.record("cloud.markMediaItemAsWatched " + worldTitle(item));
        script.answer("markMediaItemAsWatched", worldTitle(item), std::move(handler));
    }
    void copyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity, ErrorHandler handler) override {
        script.record("cloud.copyEntityToMyCloudAccount " + worldTitle(entity));
        script.answer("copyEntityToMyCloudAccount", worldTitle(entity), std::move(handler));
    }
    // Shares and share-link requests are recorded; their results are the notifications the test posts.
    struct ShareCall {
        // shareMediaItem fills these fields by position. The two group numbers have the same type,
        // so swapping them in one place would still compile and would mix up index and count. The
        // item is a strong reference, which is why the world clears the list when it ends.
        KZMediaItemPtr item;
        std::vector<std::string> emails;
        std::optional<std::string> note;
        std::optional<std::string> notificationIdentifier;
        unsigned groupIndex = 0;
        unsigned groupCount = 0;
    };
    struct LinkRequest {
        // resolveShareURL fills this by position too, so the order here must match the order
        // there.
        KZMediaItemPtr item;
        std::optional<std::string> recipientID;
        int network = 0;
        std::optional<std::string> notificationIdentifier;
        std::optional<std::string> requestIdentifier;
    };
    void shareMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::vector<std::string>& emails,
                        const std::vector<std::string>&, const std::optional<std::string>& note,
                        const std::optional<std::string>& notificationIdentifier, unsigned groupIndex, unsigned groupCount,
                        const ValueDictionary&) override {
        // The line holds just the title and the position in the group, such as
        // "cloud.shareMediaItem Clip 0/2". Addresses, note and notification identifier have to be
        // read from `shares`. No answer is queued: the sharing code waits until the test passes
        // the stored entry to answerShare.
        script.record("cloud.shareMediaItem " + worldTitle(item) + " " + std::to_string(groupIndex) + "/" +
                      std::to_string(groupCount));
        shares.push_back({item, emails, note, notificationIdentifier, groupIndex, groupCount});
    }
    void resolveShareURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>& recipientID,
                         int shareNetwork, const std::optional<std::string>& notificationIdentifier,
                         const std::optional<std::string>& requestIdentifier, const ValueDictionary&) override {
        script.record("cloud.resolveShareURL " + worldTitle(item) + " network=" + std::to_string(shareNetwork));
        linkRequests.push_back({item, recipientID, shareNetwork, notificationIdentifier, requestIdentifier});
    }
    // Posts the cloud's share-link answer for a request: the link, or the error when there is one.
    void answerLinkRequest(const LinkRequest& request, const std::string& link, const NSErrorPtr& error = nullptr) {
        ValueDictionary info{{KZCloudDeviceSharedItemKey, Value(request.item)},
                             {KZCloudDeviceSharedNetworkKey, Value(request.network)},
                             {KZCloudDeviceShareShouldNotifyUserKey, Value(true)}};
        // The key is left out when the request had no identifier, so a listener sees a missing
        // entry instead of an empty one.
        if (request.notificationIdentifier) info[KZCloudDeviceSharedNotificationIdentifierKey] = *request.notificationIdentifier;
        // An error takes precedence: `link` is then not used, the info carries the error in place
        // of the URL, and the failed notification is posted instead of the finished one.
        if (error) {
            info[KZCloudDeviceSharedErrorKey] = Value(error);
        } else {
            info[KZCloudDeviceSharedURLKey] = Value(NSURL::URLWithString(link));
        }
        NSNotificationCenter::defaultCenter().postNotificationName(
            error ? KZCloudDeviceItemShareURLRetrievalFailed : KZCloudDeviceItemShareURLRetrievalFinished,
            Value(std::static_pointer_cast<NSObject>(shared_from_this())), info);
    }
    // Posts the cloud's answer to a share.
    void answerShare(const ShareCall& share, const NSErrorPtr& error = nullptr, bool shouldNotifyUser = true) {
        // The notify flag can be turned off here, unlike in answerLinkRequest, which sets it to
        // true each time.
        ValueDictionary info{{KZCloudDeviceSharedItemKey, Value(share.item)},
                             {KZCloudDeviceShareShouldNotifyUserKey, Value(shouldNotifyUser)}};
        if (share.notificationIdentifier) info[KZCloudDeviceSharedNotificationIdentifierKey] = *share.notificationIdentifier;
        if (error) info[KZCloudDeviceSharedErrorKey] = Value(error);
        NSNotificationCenter::defaultCenter().postNotificationName(
            error ? KZCloudDeviceItemShareFailed : KZCloudDeviceItemShareFinished,
            Value(std::static_pointer_cast<NSObject>(shared_from_this())), info);
    }
    // Both forms of unshareMediaItem share one failure key, so a scripted failure hits either. The
    // recorded lines differ by the " type=" part, which shows which form was called.
    void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, int shareIDType, ErrorHandler handler) override {
        script.record("cloud.unshareMediaItem " + worldTitle(item) + " type=" + std::to_string(shareIDType));
        script.answer("unshareMediaItem", worldTitle(item), std::move(handler));
    }
    void blockShareParticpants(const std::vector<KZMediaShareParticipantPtr>& participants, ErrorHandler handler) override {
        // Just the number of participants is recorded. With an empty subject, a failure is
        // scripted under the bare operation name, spelled exactly as in the next line; the same
        // goes for unblocking.
        script.record("cloud.blockShareParticpants " + std::to_string(participants.size()));
        script.answer("blockShareParticpants", "", std::move(handler));
    }
    void unblockShareParticpants(const std::vector<KZMediaShareParticipantPtr>& participants, ErrorHandler handler) override {
        script.record("cloud.unblockShareParticpants " + std::to_string(participants.size()));
        script.answer("unblockShareParticpants", "", std::move(handler));
    }
    void updateShareSendersWithCompletion(ErrorHandler handler) override {
        // The line and the failure key use the shorter name "updateShareSenders", not the full
        // method name.
        script.record("cloud.updateShareSenders");
        script.answer("updateShareSenders", "", std::move(handler));
    }

    // Sign-in, status checks and provisioning wait for the test's cue: each call is recorded and its
    // handler kept until answerConnect, answerStatusCheck or answerProvision (with the user the
    // account then has, or none for a failure's, and the error).
    void connectWithOptions(const ValueDictionary& options, ConnectHandler handler) override {
        script.record("cloud.connect " + KZDeviceConnectActionFromOptions(options).value_or("none"));
        // The options of each attempt are kept in order, so a test can inspect an earlier sign-in
        // after a later one has begun.
        connectOptions.push_back(options);
        // One handler is kept at a time. A second connect before answerConnect replaces the first
        // handler, so answer each attempt before starting the next.
        pendingConnect = std::move(handler);
    }
    void checkCurrentUserStatus(CurrentUserHandler handler) override {
        script.record("cloud.checkCurrentUserStatus");
        pendingStatusCheck = std::move(handler);
    }
    void provisionCurrentUser(ConnectHandler handler) override {
        script.record("cloud.provisionCurrentUser");
        pendingProvision = std::move(handler);
    }
    void updateHostAndPortFromAppSettings() override {
        script.record("cloud.updateHostAndPortFromAppSettings");
        // Unlike the other recorded requests in this class, this one also runs the real
        // implementation.
        KZCloudDevice::updateHostAndPortFromAppSettings();
    }
    void disconnect() override {
        script.record("cloud.disconnect");
        // The user is removed before the state changes, so code that reacts to the disconnected
        // state finds no account left on the device.
        setCurrentUser(nullptr);
        setState(KZDeviceState_Disconnected);
    }
    // A user of the status (1 pending, 2 approved, 3 active) as the service would sign in.
    static std::shared_ptr<KZUser> accountWithStatus(int status) {
        // The identifier differs from the one signInToCloud uses, so a test can tell this account
        // from the one the world starts with.
        auto user = std::make_shared<KZUser>("cue-user-guid");
        user->setStatus(status);
        user->setUsername("pat@example.org");
        user->setFirstName("Pat");
        user->setLastName("Cue");
        user->setEmail("pat@example.org");
        return user;
    }
    // An active user leaves the device connected, as the service's sign-in does.
    void takeAccount(const std::shared_ptr<KZUser>& user) {
        // No user means no change: the account already on the device stays.
        if (!user) return;
        setCurrentUser(user);
        // Other statuses set the user but leave the state alone. After disconnect(), taking an
        // account with status 1 leaves the device disconnected, while status 3 connects it.
        if (user->status() == KZUserStatusActive) setState(KZDeviceState_Connected);
    }
    bool answerConnect(const std::shared_ptr<KZUser>& user, const NSErrorPtr& error = nullptr) {
        // The slot is emptied before the handler runs. A handler may start another connect, which
        // stores a new handler, and clearing the slot afterwards would throw that one away. A
        // false result tells the test that nothing was waiting.
        auto handler = std::exchange(pendingConnect, nullptr);
        if (!handler) return false;
        // With an error the given user is ignored, so a failed sign-in leaves the account and
        // state as they were. On success the account is in place before the handler looks at the
        // device.
        if (!error) takeAccount(user);
        handler(std::static_pointer_cast<KZDevice>(shared_from_this()), error);
        return true;
    }
    bool answerStatusCheck(const std::shared_ptr<KZUser>& user, const NSErrorPtr& error = nullptr) {
        auto handler = std::exchange(pendingStatusCheck, nullptr);
        if (!handler) return false;
        if (!error) takeAccount(user);
        // Passes on the device's account, not the argument. After an error, or with a null user,
        // the handler receives whoever was signed in before.
        handler(currentUser(), error);
        return true;
    }
    bool answerProvision(const std::shared_ptr<KZUser>& user, const NSErrorPtr& error = nullptr) {
        // Provisioning keeps a slot of its own, so it can wait alongside an unanswered connect or
        // status check.
        auto handler = std::exchange(pendingProvision, nullptr);
        if (!handler) return false;
        if (!error) takeAccount(user);
        handler(std::static_pointer_cast<KZDevice>(shared_from_this()), error);
        return true;
    }

    WorldScript script;
    // Filled by shareMediaItem in call order; pass an entry to answerShare to finish that share.
    std::vector<ShareCall> shares;
    std::vector<LinkRequest> linkRequests;
    // The storage figures are plain values for a test to set. Both start at zero, so a test about
    // free space has to set at least the maximum.
    std::uint64_t maximumStorage = 0;
    std::uint64_t usedStorageBytes = 0;
    std::vector<ValueDictionary> connectOptions;
    // The pending handlers are null while nothing is waiting, which is how the answer methods know
    // to return false.
    ConnectHandler pendingConnect;
    CurrentUserHandler pendingStatusCheck;
    ConnectHandler pendingProvision;
};

// Facebook as a target for uploads and posted links, and as the judge of whether a Facebook item
// can be downloaded. That second role feeds the desktop's, the server's and the cloud's rules
// through worldFacebookDownloadable.
class WorldFacebook : public KZFacebookDevice {
public:
    explicit WorldFacebook(std::vector<std::string>& calls) : KZFacebookDevice("world.facebook"), script(calls) {}
    bool isFacebookMediaItemDownloadable(const std::shared_ptr<KZMediaItem>& item) const override {
        // False by default, so an item that is just on Facebook cannot be fetched by the peers
        // until a test scripts this rule.
        return script.scripted("isFacebookMediaItemDownloadable", item, false);
    }
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        const unsigned mask = item->deviceTypeMask();
        // The file has to be obtainable from a desktop, the cloud, another phone, or this phone
        // outside iTunes. The media type must also have a bit within 0xFF00; the 0x100 that
        // ActionTestWorld::item sets passes, since 0x100 & 0xFF00 is 0x100.
        const bool source = (mask & (KZDeviceType_PC | KZDeviceType_Cloud | KZDeviceType_Mobile)) ||
                            ((mask & KZDeviceType_Local) && !(worldLocation(item) & KZMediaLocalFileLocationITunes));
        const bool modelled = item->deviceId() != identifier() && source && (item->mediaType() & 0xFF00);
        return script.scripted("canTransferMediaItem", item, modelled);
    }
    bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        // The cloud is asked last and just while it is connected, because items without a direct
        // route are shared as a cloud link. After the cloud disconnects, an item on the web can
        // still be shared and one that relied on the cloud link cannot.
        auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
        const bool modelled = canTransferMediaItem(item) || (item->deviceTypeMask() & (KZDeviceType_Facebook | KZDeviceType_Web)) ||
                              (worldIsConnected(cloud) && cloud->canShareMediaItem(item));
        return script.scripted("canShareMediaItem", item, modelled);
    }
    void publishURL(const NSURL& url, const std::string& message, const Value&, ErrorHandler handler) override {
        // The message is added to the line when there is one. A failure can be tied to a single
        // link by using its full URL text as the subject.
        script.record("facebook.publishURL " + url.absoluteString() + (message.empty() ? "" : " " + message));
        script.answer("publishURL", url.absoluteString(), std::move(handler));
    }
    WorldScript script;
};

// Twitter takes links, not files, so it has no upload rule. An item that is just on the phone can
// be shared here if the connected cloud can share it, whereas Facebook could also accept the file
// itself.
class WorldTwitter : public KZTwitterDevice {
public:
    explicit WorldTwitter(std::vector<std::string>& calls) : script(calls) {}
    bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const override {
        auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
        const bool modelled = (item->deviceTypeMask() & (KZDeviceType_Facebook | KZDeviceType_Web)) ||
                              (worldIsConnected(cloud) && cloud->canShareMediaItem(item));
        return script.scripted("canShareMediaItem", item, modelled);
    }
    void shareURL(const NSURL& url, const std::string& message, ErrorHandler handler) override {
        script.record("twitter.shareURL " + url.absoluteString() + (message.empty() ? "" : " " + message));
        script.answer("shareURL", url.absoluteString(), std::move(handler));
    }
    WorldScript script;
};

// The web-video service: it decides whether web items can be downloaded, which the peers' rules
// ask through worldWebItemDownloadable, and it takes bookmarks and shortens links.
class WorldWebVideo : public KZTessolanWebVideoDevice {
public:
    explicit WorldWebVideo(std::vector<std::string>& calls) : KZTessolanWebVideoDevice("world.webvideo"), script(calls) {}
    bool itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>& item) const override {
        return script.scripted("itemCanBeDownloaded", item, false);
    }
    // The device's own status unless the test sets one.
    int bookmarkAPIStatus() const override { return status >= 0 ? status : KZTessolanWebVideoDevice::bookmarkAPIStatus(); }
    void setBookmarked(bool bookmarked, const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override {
        // A null item is accepted and recorded as "none", which is then also the subject for a
        // scripted failure. Bookmarking Clip records "webVideo.setBookmarked Clip YES".
        script.record(std::string("webVideo.setBookmarked ") + (item ? worldTitle(item) : "none") + (bookmarked ? " YES" : " NO"));
        script.answer("setBookmarked", item ? worldTitle(item) : "none", std::move(handler));
    }
    // Links come back shortened as the test lists them, else unchanged.
    void shortenURL(const NSURL& url, URLHandler handler) override {
        script.record("webVideo.shortenURL " + url.absoluteString());
        // The lookup needs the exact full text of the URL. The result is fixed here, before the
        // block is queued, so later changes to `shortLinks` do not affect this request. This
        // handler gets a URL and a null error, so entries in `failures` have no effect on it.
        auto found = shortLinks.find(url.absoluteString());
        const NSURL answer = found != shortLinks.end() ? NSURL::URLWithString(found->second) : url;
        auto queue = DispatchQueue::current();
        (queue ? queue : DispatchQueue::main())->async([handler = std::move(handler), answer] {
            if (handler) handler(answer, nullptr);
        });
    }
    WorldScript script;
    int status = -1;
    std::map<std::string, std::string> shortLinks;
};

// Makes a library the shared one.
struct WorldLibraryInstaller : KZMediaLibrary {
    // The world calls this with its own library at the start and with null at the end.
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// The stand-in cloud sign-in screen: counts its presentations and reports the result the test gives.
class WorldSignInScreen : public UIViewController {
public:
    explicit WorldSignInScreen(KZCloudAccountViewController::Completion completion) : completion_(std::move(completion)) {}
    void finish(int result) {
        // The completion is taken into a local first, so it stays available while the screen is
        // being dismissed.
        auto completion = std::move(completion_);
        auto navigation = navigationController();
        // If the screen sits in a navigation controller, that controller is the one that was
        // presented, so its presenter has to do the dismissing.
        auto presenter = navigation ? navigation->presentingViewController() : presentingViewController();
        if (presenter) presenter->dismissViewControllerAnimated(false, nullptr);
        // Reported after the dismissal, so a completion that presents something else does not find
        // this screen still in the way. The dismissal is not animated, so there is no transition
        // to wait for.
        if (completion) completion(result);
    }

private:
    KZCloudAccountViewController::Completion completion_;
};

// The fixture a test creates. It uses fixed device identifiers and replaces the shared library and
// the sign-in screen maker, so only one may exist at a time.
class ActionTestWorld {
public:
    explicit ActionTestWorld(const std::string& name) : environment(name) {
        // The library becomes the shared one before the devices are made, so code that runs from
        // here on finds this world's library.
        library = KZMediaLibrary::init();
        WorldLibraryInstaller::install(library);
        phone = registered(std::make_shared<WorldPhone>(calls));
        cloud = registered(std::make_shared<WorldCloud>(calls));
        facebook = registered(std::make_shared<WorldFacebook>(calls));
        twitter = registered(std::make_shared<WorldTwitter>(calls));
        webVideo = registered(std::make_shared<WorldWebVideo>(calls));
        desktop = registered(std::make_shared<WorldHomeDevice>(calls, "world.desktop", KZDeviceType_PC, "Study PC"));
        server = registered(std::make_shared<WorldHomeDevice>(calls, "world.server", KZDeviceType_PCMaster, "Study Server"));
        drive = registered(std::make_shared<WorldHomeDevice>(calls, "world.drive", KZDeviceType_Ruzizo, "Drive"));
        // Needs `cloud` to exist. registered() has already marked the device connected, and this
        // call adds the user.
        signInToCloud(true);
        // The maker captures this world, so the destructor has to remove it. Contexts and screens
        // are appended together: the entry at one index of `signInContexts` belongs to the screen
        // at the same index of `signInScreens`.
        KZCloudAccountViewController::setScreenMaker([this](int context, KZCloudAccountViewController::Completion completion) {
            signInContexts.push_back(context);
            auto screen = std::make_shared<WorldSignInScreen>(std::move(completion));
            signInScreens.push_back(screen);
            return screen;
        });
        root = std::make_shared<UIViewController>();
        window = UITestEnvironment::showWithRoot(root);
    }
    ~ActionTestWorld() {
        // Open alerts and sheets are closed through their cancel button while the devices are
        // still registered, so whatever the cancelling sets off still finds them.
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        for (const auto& sheet : UIActionSheet::visibleActionSheets())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        clearBanners();
        KZCloudAccountViewController::setScreenMaker(nullptr);
        // The world does not set the size estimate or the reachability monitors itself. They are
        // reset here so that values set by one test do not carry over into the next.
        KZTranscodingManager::setSizeEstimate(nullptr);
        KZReachability::setSharedMonitors(nullptr, nullptr);
        // Answers still queued run now, while the world's members and registrations exist.
        // Unregistering first would let those handlers run without their devices.
        UITestEnvironment::drainMainRunLoop();
        // What the cloud recorded, also during that last drain, holds the world's items, which hold
        // their devices: let both go.
        cloud->shares.clear();
        cloud->linkRequests.clear();
        // Devices leave in the reverse of the order in which they were registered, and the shared
        // library goes after them.
        for (auto it = identifiers_.rbegin(); it != identifiers_.rend(); ++it)
            unregisterTestDevice(KZDeviceManager::deviceManager(), *it);
        WorldLibraryInstaller::install(nullptr);
    }
    // Copying is ruled out because the devices refer to this object's `calls` and the screen maker
    // holds its address.
    ActionTestWorld(const ActionTestWorld&) = delete;
    ActionTestWorld& operator=(const ActionTestWorld&) = delete;

    // Switches the idiom and shows the root in a new window of the idiom's screen size.
    void setIdiom(UIUserInterfaceIdiom idiom) {
        // The idiom is set before the new window is made, because the window takes its size from
        // it. The old window is hidden first, and the layout at the end gives the views their new
        // frames before the test reads them.
        environment.setIdiom(idiom);
        window->setHidden(true);
        window = UITestEnvironment::showWithRoot(root);
        window->layoutIfNeeded();
    }

    // The cloud account: signed in (status 3) or nobody.
    void signInToCloud(bool signedIn) {
        // Signing out clears the user but leaves the device's state alone, so the cloud still
        // counts as connected. Call cloud->disconnect() when the test needs both gone.
        std::shared_ptr<KZUser> user;
        if (signedIn) {
            user = std::make_shared<KZUser>("world-user-guid");
            user->setStatus(KZUserStatusActive);
            user->setUsername("world.user");
            user->setFirstName("Wanda");
            user->setLastName("World");
            user->setEmail("wanda@example.org");
        }
        cloud->setCurrentUser(user);
    }

    // A plain item on the device, titled; the extra values added.
    KZMediaItemPtr item(const KZDevicePtr& device, const std::string& title, ValueDictionary extra = {}) {
        // The persistent ID is built from title and device: "Clip" on the cloud becomes
        // "pid.Clip.world.cloud". Two items with the same title on one device would share it, so
        // use different titles or pass an ID in `extra`. The share state of 1 lets an item on the
        // cloud be renamed by the cloud's modelled rule.
        ValueDictionary properties{{KZMediaItemPropertyTitle, title},
                                   {KZMediaItemPropertyPersistentID, "pid." + title + "." + device->identifier()},
                                   {KZMediaItemPropertyDeviceID, device->identifier()},
                                   {KZMediaItemPropertyMediaType, 0x100},
                                   {KZMediaItemPropertyShareState, 1}};
        // Extra values are applied last and so replace a default with the same key.
        for (auto& [key, value] : extra) properties[key] = value;
        return KZMediaItem::mediaItemWithProperties(properties);
    }
    // The same item stored in the world's library, bound on its main-queue context (null when the
    // library gave none within the wait).
    KZMediaItemPtr storedItem(const KZDevicePtr& device, const std::string& title, ValueDictionary extra = {}) {
        KZMediaItemPtr stored;
        // The properties come from a temporary plain item, so a stored item has the same defaults
        // and the same ID scheme. The library answers through a handler, hence the wait that
        // follows.
        library->insertItemWithProperties(item(device, title, std::move(extra))->properties(),
                                          [&stored](const KZMediaItemPtr& made, const NSErrorPtr&) { stored = made; });
        pumpUntil([&stored] { return stored != nullptr; });
        return stored;
    }
    // One item over copies on several devices.
    static KZMediaItemPtr virtualItem(const std::vector<KZMediaItemPtr>& copies) {
        return KZMediaItemVirtual::virtualMediaItemFromItems(copies, {});
    }
    KZMediaItemGroupPtr collection(const KZDevicePtr& device, const std::string& name, std::vector<KZMediaItemPtr> items) {
        return KZMediaItemGroup::mediaItemGroupWithMediaItems(
            std::move(items), {{KZMediaItemGroupPropertyName, name},
                               {KZMediaItemGroupPropertyPersistentID, "collection." + name},
                               {KZMediaItemGroupPropertyDeviceID, device->identifier()}});
    }
    // Makes the participant a sender of the item (the world keeps the participant).
    void addSender(const KZMediaItemPtr& item, const std::string& shareId) {
        // `shareId` is used both as the participant's ID and as its email. Adding a sender does
        // not change the item's share state.
        auto participant = KZMediaShareParticipant::mediaShareParticipantWithProperties(
            {{KZMediaShareParticipantPropertyID, shareId},
             {KZMediaShareParticipantPropertyIDType, 1},
             {KZMediaShareParticipantPropertyEmail, shareId}});
        participants_.push_back(participant);
        auto event = KZMediaShareFromEvent::mediaShareFromEventWithProperties({});
        event->setValue(Value(participant), KZMediaShareFromEventPropertyShareParticipant);
        ValueArray events;
        // The events already on the item are read and written back with the new one at the end, so
        // repeated calls collect several senders. If the property is not an array yet, the list
        // starts empty.
        const Value existing = item->valueForProperty(KZMediaItemPropertyShareFromEvents);
        if (existing.isArray()) events = *existing.asArray();
        events.push_back(Value(event));
        item->setValue(Value(events), KZMediaItemPropertyShareFromEvents);
    }

    // Runs the main run loop until the condition holds or five seconds have passed.
    static bool pumpUntil(const std::function<bool()>& condition, double seconds = 5) {
        // Uses the steady clock, so a change of the system time cannot shorten or extend the wait.
        // Fractions of a second count down to the millisecond: 0.25 becomes 250 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        // The condition is tested before the loop runs, so one that already holds returns true
        // without handling events. It is also tested before the deadline, so a condition met
        // during the last turn still counts.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Each turn is given a limit of about 5 ms, so the condition is checked again even
            // when no event arrives.
            NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        }
        return true;
    }
    static void pump() { UITestEnvironment::drainMainRunLoop(); }

    // The texts of the banners shown and waiting.
    static std::vector<std::string> banners() {
        std::vector<std::string> messages;
        auto manager = KZNotificationManager::sharedNotificationManager();
        // The banner on screen comes first, followed by the waiting ones in queue order. The list
        // is empty when there are none.
        if (auto current = manager->currentNotification()) messages.push_back(current->message());
        for (const auto& waiting : manager->queuedNotifications()) messages.push_back(waiting->message());
        return messages;
    }
    // Waits until a banner (shown or waiting) has the text.
    static bool pumpUntilBanner(const std::string& message) {
        return pumpUntil([&message] {
            const auto shown = banners();
            // The whole text has to match. The list is fetched anew on each check, so a banner
            // that is queued during the wait is found.
            return std::find(shown.begin(), shown.end(), message) != shown.end();
        });
    }
    // Takes down the banner shown and those waiting.
    static void clearBanners() {
        auto manager = KZNotificationManager::sharedNotificationManager();
        // Hiding one banner can bring up the next, so each round hides and then runs the loop to
        // let that happen. The limit of 20 rounds keeps a banner that will not go away from
        // hanging the test.
        for (int i = 0; i < 20 && (manager->notificationWindow() || !manager->queuedNotifications().empty()); ++i) {
            manager->hideNotification();
            UITestEnvironment::drainMainRunLoop();
        }
    }
    static std::vector<UIAlertViewPtr> alerts() { return UIAlertView::visibleAlerts(); }
    // Taps the button titled with the key's text on the newest alert that has one.
    static bool pressAlertButton(const std::string& key) {
        // The key is translated first and the button compared with the result, so the test does
        // not depend on the language. pressSheetButtonTitled, in contrast, compares the text as
        // given.
        const std::string title = NSLocalizedString(key);
        // Works on its own copy of the list, so a tap that closes the alert does not disturb the
        // search.
        auto shown = UIAlertView::visibleAlerts();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            for (long i = 0; i < (*it)->numberOfButtons(); ++i) {
                if ((*it)->buttonTitleAtIndex(i) == title) {
                    (*it)->tapButtonAtIndex(i);
                    // Stops after one tap, so a second alert with the same button stays open. A
                    // false result means that no visible alert had such a button.
                    return true;
                }
            }
        }
        return false;
    }
    // Taps the button titled with the text on the newest sheet that has one.
    static bool pressSheetButtonTitled(const std::string& title) {
        auto shown = UIActionSheet::visibleActionSheets();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            for (long i = 0; i < (*it)->numberOfButtons(); ++i) {
                if ((*it)->buttonTitleAtIndex(i) == title) {
                    (*it)->tapButtonAtIndex(i);
                    return true;
                }
            }
        }
        return false;
    }
    // Posts a device notification with the device as object.
    static void post(const std::string& name, const KZDevicePtr& device, ValueDictionary userInfo = {}) {
        NSNotificationCenter::defaultCenter().postNotificationName(name, device, userInfo);
    }

    UITestEnvironment environment;
    std::shared_ptr<KZMediaLibrary> library;
    StandInTransfers transfers;
    // Declared before the devices, so it is destroyed after the world's pointers to them; their
    // scripts write to it by reference.
    std::vector<std::string> calls;
    std::shared_ptr<WorldPhone> phone;
    std::shared_ptr<WorldCloud> cloud;
    std::shared_ptr<WorldFacebook> facebook;
    std::shared_ptr<WorldTwitter> twitter;
    std::shared_ptr<WorldWebVideo> webVideo;
    std::shared_ptr<WorldHomeDevice> desktop;
    std::shared_ptr<WorldHomeDevice> server;
    std::shared_ptr<WorldHomeDevice> drive;
    std::vector<int> signInContexts;
    std::vector<std::shared_ptr<WorldSignInScreen>> signInScreens;
    UIViewControllerPtr root;
    UIWindowPtr window;

private:
    template <class Device>
    std::shared_ptr<Device> registered(std::shared_ptr<Device> device) {
        // The state is set before registration, so the manager receives a device that is already
        // connected. The identifier is noted for the destructor, and the pointer comes back with
        // its own type so the members above can expose the device's test fields.
        device->setState(KZDeviceState_Connected);
        registerTestDevice(KZDeviceManager::deviceManager(), device);
        identifiers_.push_back(device->identifier());
        return device;
    }

    std::vector<std::string> identifiers_;
    std::vector<KZMediaShareParticipantPtr> participants_;
};

}  // namespace action_test
