// Deleting and renaming in the cloud: the user's own items are deleted in the service (or taken out of
// one collection), items shared to the user are withdrawn from the user's shares, groups go through
// the collection deletion.

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "platform/dispatch/queue.h"

using namespace cloud_device_support;

namespace {
// With this option a deletion goes on into the local library once the service has agreed. With
// other values the library is left to the next listing.
constexpr int kDeleteFromAll = 2;
// Matters only for an item that is both the user's own and shared to the user: it picks withdrawal
// from the share over deletion.
constexpr int kDeleteSharedToMeOption = 4;

// The code is 0 even though this is a failure, so callers must test the pointer and not the code.
NSErrorPtr libraryError(const char* description) {
    return NSError::errorWithDomain("", 0, {{NSLocalizedDescriptionKey, Value(description)}});
}
}  // namespace

// Starts all deletions at once and answers once, after the last of them. A failure does not stop
// the others, and the error that arrives last wins: with three entities of which one fails, two
// are deleted and the handler gets that one error.
void KZCloudDevice::deleteEntities(const Entities& entities, const std::shared_ptr<KZMediaItemGroup>& collection,
                                   int itemOption, int collectionOption, ErrorHandler handler) {
    // With nothing to delete no callback would ever bring the count to zero, so the handler would
    // never run without this branch.
    if (entities.empty()) {
        if (handler) DispatchQueue::main()->async([handler] { handler(nullptr); });
        return;
    }
    struct Tally {
        std::size_t remaining;
        NSErrorPtr error;
    };
    // The count is complete before the first deletion starts, so an early answer cannot bring it
    // to zero too soon.
    auto tally = std::make_shared<Tally>(Tally{entities.size(), nullptr});
    for (const auto& entity : entities) {
        deleteEntity(entity, collection, itemOption, collectionOption, [tally, handler](const NSErrorPtr& error) {
            if (error) tally->error = error;
            if (--tally->remaining == 0 && handler) handler(tally->error);
        });
    }
}

void KZCloudDevice::deleteEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::shared_ptr<KZMediaItemGroup>& collection,
                                 int itemOption, int collectionOption, ErrorHandler handler) {
    if (auto item = asItem(entity)) {
        // A merged item stands for copies on several devices; only its cloud copy can be deleted
        // in the service. No copy means the item is not in the cloud.
        auto copy = cloudItemFromPotentiallyVirtualItem(item);
        if (!copy) {
            DispatchQueue::main()->async([handler] {
                if (handler) handler(operationError("Only cloud items can be deleted from the cloud"));
            });
            return;
        }
        return deleteItem(copy, collection, itemOption, std::move(handler));
    }
    if (auto group = asGroup(entity)) return deleteGroup(group, collection, collectionOption, std::move(handler));
    DispatchQueue::main()->async([handler] {
        if (handler) handler(operationError("Only items and collections can be deleted"));
    });
}

void KZCloudDevice::deleteItem(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItemGroup>& collection,
                               int itemOption, ErrorHandler handler) {
    // Bit 1 marks the user's own item, bit 4 one shared to the user. So 4 and 6 are always
    // withdrawn, 5 is withdrawn only with kDeleteSharedToMeOption and otherwise deleted, and 1 is
    // always deleted.
    const std::int64_t share = item->shareState();
    if ((share & 4) && (!(share & 1) || itemOption == kDeleteSharedToMeOption)) {
        return deleteItemSharedToMe(item, std::move(handler));
    }
    deleteOwnedItem(item, collection, itemOption, std::move(handler));
}

// The service goes first; transfers and library are touched only after it has agreed, so a refusal
// changes nothing locally.
void KZCloudDevice::deleteOwnedItem(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItemGroup>& collection,
                                    int itemOption, ErrorHandler handler) {
    // No collection, or one with an empty id, addresses the item under "root".
    const std::string collectionID = collection ? nonEmptyString(collection->persistentId()).value_or("root") : "root";
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto answer = [weakSelf, item, itemOption, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, item, itemOption, handler, error] {
            auto device = weakSelf.lock();
            // If the device has gone meanwhile, the handler still gets the service's result, and
            // the library step is left out.
            if (error || !device) {
                if (handler) handler(error);
                return;
            }
            if (itemOption != kDeleteFromAll) {
                // The item may still be in the library's other collections: the listing says what is left.
                device->reconcileHub(false);
                if (handler) handler(nullptr);
                return;
            }
            KZDeviceMediaTransferManager::sharedManager()->cancelAllTransfersWithSourceMediaItem(item);
            auto library = device->mediaLibrary();
            if (!library) {
                if (handler) handler(libraryError("Failed to delete item."));
                return;
            }
            // Success is reported only after both the removal and the save, so a null error means
            // the change was saved. The callback holds the library until then.
            library->deleteItem(item, [library, handler](const NSErrorPtr& deleteError) {
                if (deleteError) {
                    if (handler) handler(libraryError("Failed to delete item."));
                    return;
                }
                library->saveWithCompletion([handler](const NSErrorPtr& saveError) {
                    if (handler) handler(saveError ? libraryError("Failed to save lib.") : nullptr);
                });
            });
        });
    };
    auto client = mediaAPIClient();
    // Sent through the same answer function, so this error also arrives later on the main queue.
    if (!client) return answer(operationError("No cloud client."));
    client->deleteItem(item, collectionID, itemOption, answer);
}

// The library is not touched here. A single sender's share is left directly; with several senders
// the user is taken off the item's recipients in one request, by email address.
void KZCloudDevice::deleteItemSharedToMe(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    const std::int64_t share = item->shareState();
    auto answer = [item, share, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([item, share, handler, error] {
            // An item that also has bit 1 remains the user's own after the withdrawal, so its
            // transfers go on.
            if (!error && !(share & 1)) KZDeviceMediaTransferManager::sharedManager()->cancelAllTransfersWithSourceMediaItem(item);
            if (handler) handler(error);
        });
    };
    const auto senders = item->sharedFrom().value_or(std::vector<KZMediaShareParticipantPtr>{});
    auto client = mediaAPIClient();
    // A missing sender list counts as an empty one, and without senders there is no share to
    // leave.
    if (senders.empty() || !client) return answer(operationError("Failed to obtain senders for a media item shared to me"));
    const std::string itemID = item->persistentId().stringValue();
    if (senders.size() == 1) {
        return client->sendRequestToRemoveMeFromSenders(senders.front()->shareID().value_or(""), itemID, answer);
    }
    auto user = currentUser();
    const ValueDictionary me = shareRecipientWithType(KZCloudShareRecipientTypeKZCloud, user ? user->email() : "", "0");
    client->sendRemoveRecipientRequestForAssetID(itemID, {Value(me)}, std::nullopt, answer);
}

void KZCloudDevice::deleteGroup(const std::shared_ptr<KZMediaItemGroup>& group, const std::shared_ptr<KZMediaItemGroup>&,
                                int collectionOption, ErrorHandler handler) {
    deleteCollection(group, collectionOption, std::move(handler));
}

// Passing no collection means "root". An item merely shared to the user is still withdrawn, since
// the share state is examined further down.
void KZCloudDevice::deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    deleteEntities({item}, nullptr, kDeleteFromAll, 0, std::move(handler));
}

bool KZCloudDevice::canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item || !(item->deviceTypeMask() & KZDeviceType_Cloud)) return false;
    const std::int64_t share = item->shareState();
    // Refuses only what is shared to the user without being the user's own: states 1, 2 and 5 may
    // be renamed, 4 and 6 may not.
    return !((share & 4) && !(share & 1));
}

void KZCloudDevice::renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title,
                                    SuccessHandler handler) {
    if (!canRenameMediaItem(item)) {
        DispatchQueue::main()->async([handler] {
            if (handler) handler(false, operationError("This item cannot be renamed"));
        });
        return;
    }
    auto target = cloudItemFromPotentiallyVirtualItem(item);
    // Prefers the cloud copy of a merged item and falls back to the item given. Success is simply
    // the absence of an error.
    renameEntity(target ? target : item, title, [handler](const NSErrorPtr& error) {
        if (handler) handler(error == nullptr, error);
    });
}
