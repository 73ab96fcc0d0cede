// The share notifications, through which every outcome of a cloud share or share-link request is
// announced, and blocking the people who share items to the user.

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZMediaAPIClient.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

using namespace cloud_device_support;

// Packs the outcome of a share or link request into a dictionary and posts it from the main queue
// with the device as sender, and sends the requests that block or unblock people. The shorter
// overload funnels into the full one, so the keys are built in one place. Blocking from an item
// goes through the check for senders, then a removal step that may delete their items before the
// block request goes out. Blocking by participant skips that step and sends the request at once.
// Errors from the requests reach the caller through the handler and are not posted as
// notifications.
void KZCloudDevice::sendShareNotification(const std::string& name, const std::shared_ptr<KZMediaItem>& item,
                                          bool shouldNotifyUser, const std::optional<NSURL>& shareURL,
                                          const NSErrorPtr& error, int shareNetwork,
                                          const std::optional<std::string>& notificationIdentifier) {
    // Item, network and the notify flag are put in on each call. The error, URL and identifier
    // keys are added only when there is a value, so an observer has to expect them to be absent.
    ValueDictionary info{{KZCloudDeviceSharedItemKey, Value(item)},
                         {KZCloudDeviceSharedNetworkKey, Value(shareNetwork)},
                         {KZCloudDeviceShareShouldNotifyUserKey, Value(shouldNotifyUser)}};
    if (error) info[KZCloudDeviceSharedErrorKey] = Value(error);
    // Both the optional and the URL inside it are tested, so an optional holding an empty URL adds
    // no key.
    if (shareURL && *shareURL) info[KZCloudDeviceSharedURLKey] = Value(*shareURL);
    if (notificationIdentifier) info[KZCloudDeviceSharedNotificationIdentifierKey] = Value(*notificationIdentifier);
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    // The post is queued even when the caller is already on the main queue, so observers run after
    // the caller's current work. If the device is gone by then, nothing is posted.
    DispatchQueue::main()->async([weakSelf, name, info] {
        if (auto device = weakSelf.lock()) NSNotificationCenter::defaultCenter().postNotificationName(name, Value(device), info);
    });
}

// For outcomes that carry no link: the URL is left out and the network is reported as 0.
void KZCloudDevice::sendShareNotification(const std::string& name, const std::shared_ptr<KZMediaItem>& item,
                                          bool shouldNotifyUser, const NSErrorPtr& error,
                                          const std::optional<std::string>& notificationIdentifier) {
    sendShareNotification(name, item, shouldNotifyUser, std::nullopt, error, 0, notificationIdentifier);
}

// ---- Blocked senders ----

bool KZCloudDevice::canBlockSendersForMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    // Bit 4 must be set in the share state: 6 passes because 6 & 4 is 4, while 2 gives 0 and is
    // refused.
    if (!item || !(item->shareState() & 4)) return false;
    auto senders = item->sharedFrom();
    return senders && !senders->empty();
}

void KZCloudDevice::blockMediaItemSenders(const std::shared_ptr<KZMediaItem>& item, bool removeItemsAlreadySharedBySenders,
                                          ErrorHandler handler) {
    // An item with nobody to block is not treated as an error: the handler runs at once, on the
    // caller's thread, with a null error.
    if (!canBlockSendersForMediaItem(item)) {
        if (handler) handler(nullptr);
        return;
    }
    // For a merged item the senders are read from this device's own copy. The item itself is used
    // only when there is no such copy.
    auto copy = cloudItemFromPotentiallyVirtualItem(item);
    const auto senders = (copy ? copy : item)->sharedFrom().value_or(std::vector<KZMediaShareParticipantPtr>{});
    std::vector<std::string> shareIDs;
    if (!senders.empty() && senders.front()->shareID()) shareIDs.push_back(*senders.front()->shareID());
    removeItemsAndBlock(shareIDs, removeItemsAlreadySharedBySenders, std::move(handler));
}

// Deletion comes before blocking: query the senders' items, delete them, then send the block
// request. Without removal, or without a library, the block request is sent straight away.
void KZCloudDevice::removeItemsAndBlock(const std::vector<std::string>& senders, bool removeItems, ErrorHandler handler) {
    auto client = mediaAPIClient();
    // Holds its own copies of the client, IDs and handler, so it can run now or after the query
    // and the deletion have finished.
    auto block = [client, senders, handler] {
        if (!client) {
            if (handler) handler(operationError("No cloud client."));
            return;
        }
        client->sendRequestToBlockSenders(senders, false, [handler](const NSErrorPtr& error) {
            DispatchQueue::main()->async([handler, error] {
                if (handler) handler(error);
            });
        });
    };
    auto library = mediaLibrary();
    if (!removeItems || !library) return block();
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    library->executeQuery(
        KZMediaQuery::queryForAllItemsSharedWithMeFromSenders(senders, ""),
        [weakSelf, block, handler](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
            DispatchQueue::main()->async([weakSelf, block, handler, results, error] {
                auto device = weakSelf.lock();
                if (!device) return;
                if (error) {
                    if (handler) handler(error);
                    return;
                }
                device->deleteEntities(results.value_or(std::vector<KZMediaEntityPtr>{}), nullptr, 2, -1,
                                       [block, handler](const NSErrorPtr& deleteError) {
                                           // A failed deletion ends the operation here with its
                                           // error, and the block request is not sent.
                                           if (deleteError) {
                                               if (handler) handler(deleteError);
                                               return;
                                           }
                                           block();
                                       });
            });
        });
}

void KZCloudDevice::blockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                          ErrorHandler handler) {
    std::vector<std::string> shareIDs;
    for (const auto& participant : participants) {
        // Null participants and those without a share ID are passed over.
        if (auto identifier = participant ? participant->shareID() : std::nullopt) shareIDs.push_back(*identifier);
    }
    auto client = mediaAPIClient();
    // The missing client is reported through the main queue, so the handler does not run before
    // this method returns. With a client, the handler runs directly in the client's callback.
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    client->sendRequestToBlockSenders(shareIDs, false, [handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}

void KZCloudDevice::unblockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                            ErrorHandler handler) {
    std::vector<std::string> shareIDs;
    for (const auto& participant : participants) {
        if (auto identifier = participant ? participant->shareID() : std::nullopt) shareIDs.push_back(*identifier);
    }
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    // The same request as for blocking; the true flag makes it lift the block.
    client->sendRequestToBlockSenders(shareIDs, true, [handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}

void KZCloudDevice::updateShareSendersWithCompletion(ErrorHandler handler) {
    auto client = mediaAPIClient();
    if (!client) return DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("No cloud client."));
    });
    client->updateShareSendersWithCompletion([handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}
