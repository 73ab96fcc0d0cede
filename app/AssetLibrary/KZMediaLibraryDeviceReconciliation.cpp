// Reconciliation of what devices report: a full report of one device, a change report, and a list of
// share participants, each as one task of the import queue with one save.

#include <cstdint>
#include <set>
#include <string>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDReconciliation.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"

namespace {

using Objects = std::vector<NSManagedObjectPtr>;
using Groups = std::vector<KZMediaItemGroupPtr>;

template <class Entity>
std::vector<KZMediaEntityPtr> asMediaEntities(const std::vector<std::shared_ptr<Entity>>& list) {
    return std::vector<KZMediaEntityPtr>(list.begin(), list.end());
}

std::string firstValue(const char* key, const std::vector<KZMediaEntityPtr>& entities) {
    return KZMediaLibraryCDUtils::firstNonNilValueForProperty(key, entities).stringValue();
}

template <class Entity>
KZStringList valuesOf(const char* key, const std::vector<std::shared_ptr<Entity>>& entities) {
    KZStringList values;
    for (const Value& value : KZMediaLibraryCDUtils::propertiesWithName(key, asMediaEntities(entities))) {
        values.push_back(value.stringValue());
    }
    return values;
}

unsigned deviceType(const std::string& deviceId) {
    if (deviceId.empty()) return 0;
    const KZDevicePtr device = KZDeviceManager::deviceManager()->deviceForIdentifier(deviceId);
    return device ? device->type() : 0;
}

std::optional<Objects> fetch(const NSManagedObjectContextPtr& context, const KZMediaQuery& query) {
    return KZMediaLibraryCDUtils_ExecuteFetchRequest(context, KZMediaLibraryCDUtils::fetchRequestFromQuery(query), nullptr);
}

KZMediaQueryPtr itemsByPersistentId(KZMediaQueryPtr query) {
    query->setItemSortingKey(KZMediaItemPropertyPersistentID);
    query->setItemSortingOrder(KZMediaSortOrderAscending);
    return query;
}

KZMediaQueryPtr groupsByPersistentId(KZMediaQueryPtr query) {
    query->setCollectionSortingKey(KZMediaItemGroupPropertyPersistentID);
    query->setCollectionSortingOrder(KZMediaSortOrderAscending);
    return query;
}

KZMediaQueryPtr participantsById() {
    KZMediaQueryPtr query = KZMediaQuery::queryForAllShareParticipantsSortedBy(KZMediaShareParticipantPropertyID);
    query->setShareParticipantSortingOrder(KZMediaSortOrderAscending);
    return query;
}

// The counters of one step; a task saves when any step inserted, deleted or updated something.
struct Counts {
    std::uint32_t inserted = 0, deleted = 0, updated = 0, unchanged = 0;
};

struct Changes {
    bool any = false;
    void add(const Counts& counts) { any = any || counts.inserted || counts.deleted || counts.updated; }
};

// Share events of both directions for the stored items and their reports.
void reconcileShareEvents(const Objects& storedItems, const std::vector<KZMediaItemPtr>& reportItems,
                          const Objects& participants, const NSManagedObjectContextPtr& context, Changes& changes) {
    for (const std::int64_t shareState : {2, 4}) {
        Counts events;
        KZMediaLibraryCDReconciliation::reconcileShareEventsFetchedItems(storedItems, reportItems, participants, context,
                                                                         true, shareState, nullptr, &events.inserted,
                                                                         &events.deleted, &events.updated,
                                                                         &events.unchanged);
        changes.add(events);
    }
}

}  // namespace

void KZMediaLibrary::reconcileDeviceWithIdentifier(const std::string& deviceId, const std::vector<KZMediaItemPtr>& items,
                                                   const Groups& groups, ReconciliationCompletion completion) {
    const DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    importQueue_->async([library, deviceId, items, groups, caller, completion = std::move(completion)] {
        const NSManagedObjectContextPtr& context = library->importQueueContext_;
        [&] {
            if (!KZMediaLibraryCDUtils::isReconciliationDataConsistentForDevice(deviceId, items, groups)) return;
            const auto fetchedItems =
                fetch(context, *itemsByPersistentId(KZMediaQuery::queryForAllItemsFromDevice(deviceId, "")));
            if (!fetchedItems) return;
            const auto fetchedGroups = fetch(context, *groupsByPersistentId(KZMediaQuery::queryForAllGroupsFromDevice(deviceId)));
            if (!fetchedGroups) return;
            Changes changes;

            const auto sortedItems =
                sortedEntityArrayFromEntities(items, KZMediaItemPropertyPersistentID, KZMediaSortOrderAscending);
            Objects itemsToDelete;
            Counts itemCounts;
            const Objects storedItems = KZMediaLibraryCDReconciliation::reconcileItemArray(
                sortedItems, true, *fetchedItems, context, false, &itemsToDelete, &itemCounts.inserted,
                &itemCounts.deleted, &itemCounts.updated, &itemCounts.unchanged, Value());
            changes.add(itemCounts);

            const auto sortedGroups =
                sortedEntityArrayFromEntities(groups, KZMediaItemGroupPropertyPersistentID, KZMediaSortOrderAscending);
            Objects groupsToDelete;
            Counts groupCounts;
            const Objects storedGroups = KZMediaLibraryCDReconciliation::reconcileGroupArray(
                sortedGroups, KZMediaItemGroupPropertyPersistentID, *fetchedGroups, KZMediaItemGroupPropertyPersistentID,
                context, false, false, &groupsToDelete, &groupCounts.inserted, &groupCounts.deleted, &groupCounts.updated,
                &groupCounts.unchanged);
            changes.add(groupCounts);

            Objects entriesToDelete;
            Counts entryCounts;
            KZMediaLibraryCDReconciliation::reconcileCollectionIDFetchedItems(
                storedItems, sortedItems, storedGroups, context, false, &entriesToDelete, &entryCounts.inserted,
                &entryCounts.deleted, &entryCounts.updated, &entryCounts.unchanged);
            changes.add(entryCounts);

            Counts hierarchyCounts;
            KZMediaLibraryCDReconciliation::reconcileCollectionHierarchyFetchedGroups(
                storedGroups, sortedGroups, storedGroups, context, &hierarchyCounts.updated, &hierarchyCounts.unchanged);
            changes.add(hierarchyCounts);

            if (deviceType(deviceId) == KZDeviceType_Cloud) {
                if (const auto fetchedParticipants = fetch(context, *participantsById())) {
                    const auto participants =
                        KZMediaLibraryCDUtils::shareParticipantsFromItems(sortedItems, KZMediaShareParticipantPropertyID);
                    // Participants no longer named are kept: other items and screens may still refer to them.
                    Counts participantCounts;
                    const Objects storedParticipants = KZMediaLibraryCDReconciliation::reconcileParticipantArray(
                        participants, *fetchedParticipants, context, nullptr, &participantCounts.inserted,
                        &participantCounts.updated, &participantCounts.unchanged);
                    changes.add(participantCounts);
                    reconcileShareEvents(storedItems, sortedItems, storedParticipants, context, changes);
                }
            }

            KZMediaLibraryCDUtils_DeleteObjects(context, itemsToDelete);
            KZMediaLibraryCDUtils_DeleteObjects(context, groupsToDelete);
            KZMediaLibraryCDUtils_DeleteObjects(context, entriesToDelete);
            if (changes.any) KZMediaLibraryCDUtils_Save(context, nullptr);
        }();
        if (completion) caller->async(completion);
        KZMediaLibraryCDUtils_Reset(context);
    });
}

void KZMediaLibrary::reconcileChangeWithDeletedItems(const std::vector<KZMediaItemPtr>& deletedItems,
                                                     const std::vector<KZMediaItemPtr>& activeItems,
                                                     const Groups& deletedGroups, const Groups& activeGroups,
                                                     ErrorCompletion completion) {
    const DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    importQueue_->async([library, deletedItems, activeItems, deletedGroups, activeGroups, caller,
                         completion = std::move(completion)] {
        if (!KZMediaLibraryCDUtils::isReconciliationChangeDataConsistentForDeletedItems(deletedItems, activeItems,
                                                                                        deletedGroups, activeGroups)) {
            // A change that mixes devices or lacks ids is dropped whole: no store work and no answer.
            return;
        }
        const NSManagedObjectContextPtr& context = library->importQueueContext_;
        const std::string activeItemsDevice = firstValue(KZMediaItemPropertyDeviceID, asMediaEntities(activeItems));
        const std::string activeGroupsDevice = firstValue(KZMediaItemGroupPropertyDeviceID, asMediaEntities(activeGroups));
        const std::string deletedItemsDevice = firstValue(KZMediaItemPropertyDeviceID, asMediaEntities(deletedItems));
        const std::string deletedGroupsDevice = firstValue(KZMediaItemGroupPropertyDeviceID, asMediaEntities(deletedGroups));
        Changes changes;

        // Active items, with their participants and share events.
        const auto sortedItems =
            sortedEntityArrayFromEntities(activeItems, KZMediaItemPropertyPersistentID, KZMediaSortOrderAscending);
        Objects storedItems;
        if (!sortedItems.empty()) {
            const auto fetchedItems = fetch(context, *itemsByPersistentId(KZMediaQuery::queryForItemsWithPersistentIds(
                                                         valuesOf(KZMediaItemPropertyPersistentID, sortedItems),
                                                         activeItemsDevice)));
            const auto participants =
                KZMediaLibraryCDUtils::shareParticipantsFromItems(sortedItems, KZMediaShareParticipantPropertyID);
            // No participant named: nothing to merge (an empty list would fetch them all).
            std::optional<Objects> fetchedParticipants;
            if (fetchedItems && participants.empty()) {
                fetchedParticipants.emplace();
            } else if (fetchedItems) {
                KZMediaQueryPtr named = KZMediaQuery::queryForShareParticipantsWithIDs(
                    valuesOf(KZMediaShareParticipantPropertyID, participants), KZMediaShareParticipantPropertyID);
                named->setShareParticipantSortingOrder(KZMediaSortOrderAscending);
                fetchedParticipants = fetch(context, *named);
            }
            if (fetchedItems && fetchedParticipants) {
                Counts itemCounts;
                storedItems = KZMediaLibraryCDReconciliation::reconcileItemArray(
                    sortedItems, true, *fetchedItems, context, false, nullptr, &itemCounts.inserted, nullptr,
                    &itemCounts.updated, &itemCounts.unchanged, Value());
                changes.add(itemCounts);
                Counts participantCounts;
                KZMediaLibraryCDReconciliation::reconcileParticipantArray(participants, *fetchedParticipants, context,
                                                                          nullptr, &participantCounts.inserted,
                                                                          &participantCounts.updated,
                                                                          &participantCounts.unchanged);
                changes.add(participantCounts);
                if (const auto allParticipants = fetch(context, *participantsById())) {
                    reconcileShareEvents(storedItems, sortedItems, *allParticipants, context, changes);
                }
            }
        }

        // Active groups, updated incrementally.
        const auto sortedGroups =
            sortedEntityArrayFromEntities(activeGroups, KZMediaItemGroupPropertyPersistentID, KZMediaSortOrderAscending);
        Objects storedGroups;
        if (!sortedGroups.empty()) {
            if (const auto fetchedGroups = fetch(context, *groupsByPersistentId(KZMediaQuery::queryForGroupsWithPersistentIds(
                                                          valuesOf(KZMediaItemGroupPropertyPersistentID, sortedGroups),
                                                          {activeGroupsDevice}, "")))) {
                Counts groupCounts;
                storedGroups = KZMediaLibraryCDReconciliation::reconcileGroupArray(
                    sortedGroups, KZMediaItemGroupPropertyPersistentID, *fetchedGroups,
                    KZMediaItemGroupPropertyPersistentID, context, false, true, nullptr, &groupCounts.inserted, nullptr,
                    &groupCounts.updated, &groupCounts.unchanged);
                changes.add(groupCounts);
            }
        }

        std::string groupsDevice;
        for (const std::string* device : {&activeGroupsDevice, &deletedGroupsDevice, &activeItemsDevice, &deletedItemsDevice}) {
            if (!device->empty()) {
                groupsDevice = *device;
                break;
            }
        }
        auto allGroupsOfDevice = [&] {
            return fetch(context, *groupsByPersistentId(KZMediaQuery::queryForAllGroupsFromDevice(groupsDevice)))
                .value_or(Objects{});
        };
        const Objects allGroups = allGroupsOfDevice();

        Objects entriesToDelete;
        Counts entryCounts;
        KZMediaLibraryCDReconciliation::reconcileCollectionIDFetchedItems(storedItems, sortedItems, allGroups, context,
                                                                          false, &entriesToDelete, &entryCounts.inserted,
                                                                          &entryCounts.deleted, &entryCounts.updated,
                                                                          &entryCounts.unchanged);
        changes.add(entryCounts);
        Counts hierarchyCounts;
        KZMediaLibraryCDReconciliation::reconcileCollectionHierarchyFetchedGroups(
            storedGroups, sortedGroups, allGroups, context, &hierarchyCounts.updated, &hierarchyCounts.unchanged);
        changes.add(hierarchyCounts);

        // Deleted items; a desktop-server user's or storage drive's collections follow their items.
        KZStringList emptiedGroups;
        if (!deletedItems.empty()) {
            NSErrorPtr error;
            const std::size_t deleted = KZMediaLibraryCDUtils::deleteManagedObjectsObtainedByQuery(
                *KZMediaQuery::queryForItemsWithPersistentIds(valuesOf(KZMediaItemPropertyPersistentID, deletedItems),
                                                              deletedItemsDevice),
                context, &error);
            changes.add(Counts{0, static_cast<std::uint32_t>(deleted), 0, 0});
            const unsigned type = deviceType(deletedItemsDevice);
            if ((deleted || !error) && (type == KZDeviceType_PC || type == KZDeviceType_Ruzizo)) {
                for (const NSManagedObjectPtr& group : allGroupsOfDevice()) {
                    const Value entries = KZMediaLibraryCDUtils_PropertyGet(group, "entries");
                    if (entries.count() == 0) {
                        const std::string persistentId = KZMediaLibraryCDUtils_PropertyGet(group, "persistentId").stringValue();
                        if (!persistentId.empty()) emptiedGroups.push_back(persistentId);
                        continue;
                    }
                    std::optional<NSDate> latest;
                    for (const Value& entry : *entries.asArray()) {
                        auto item = KZMediaLibraryCDUtils_PropertyGet(entry.asObjectOf<NSManagedObject>(), "item");
                        const Value date = KZMediaLibraryCDUtils_PropertyGet(item.asObjectOf<NSManagedObject>(),
                                                                             "libraryInsertionDate");
                        if (date.isDate() && (!latest || *latest < *date.asDate())) latest = *date.asDate();
                    }
                    if (latest) KZMediaLibraryCDUtils_PropertySet(group, "libraryInsertionDate", Value(*latest));
                }
            }
        }

        // Deleted groups and the collections their deleted items emptied.
        KZStringList groupIds = valuesOf(KZMediaItemGroupPropertyPersistentID, deletedGroups);
        groupIds.insert(groupIds.end(), emptiedGroups.begin(), emptiedGroups.end());
        if (!groupIds.empty()) {
            const std::string device = deletedGroups.empty() ? groupsDevice : deletedGroupsDevice;
            const std::size_t deleted = KZMediaLibraryCDUtils::deleteManagedObjectsObtainedByQuery(
                *KZMediaQuery::queryForGroupsWithPersistentIds(groupIds, {device}, ""), context, nullptr);
            changes.add(Counts{0, static_cast<std::uint32_t>(deleted), 0, 0});
        }

        KZMediaLibraryCDUtils_DeleteObjects(context, entriesToDelete);
        NSErrorPtr saveError;
        if (changes.any && !KZMediaLibraryCDUtils_Save(context, &saveError) && !saveError)
            saveError = NSError::errorWithDomain(KZMediaLibraryErrorDomain, -1);
        if (completion) caller->async([completion, saveError] { completion(saveError); });
        KZMediaLibraryCDUtils_Reset(context);
    });
}

void KZMediaLibrary::reconcileShareParticipants(const std::vector<KZMediaShareParticipantPtr>& participants,
                                                const std::optional<NSDate>& lastSharedToDate, ErrorCompletion completion) {
    if (participants.empty()) {
        if (completion) completion(nullptr);
        return;
    }
    // Copied here, on the caller's queue: a participant the share dialog took from the library belongs to
    // the main context, and the import queue reads only the plain copies.
    std::vector<KZMediaShareParticipantPtr> copies;
    for (const auto& participant : participants) {
        auto copy = participant ? std::dynamic_pointer_cast<KZMediaShareParticipant>(participant->copy()) : nullptr;
        if (!copy) continue;
        if (lastSharedToDate) copy->setLastSharedToDate(*lastSharedToDate);
        copies.push_back(copy);
    }
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    importQueue_->async([library, copies = std::move(copies), completion = std::move(completion)]() mutable {
        const NSManagedObjectContextPtr& context = library->importQueueContext_;
        auto answer = [&completion](const NSErrorPtr& error) {
            if (completion) DispatchQueue::main()->async([completion, error] { completion(error); });
        };
        NSErrorPtr error;
        const auto stored = KZMediaLibraryCDUtils_ExecuteFetchRequest(
            context, KZMediaLibraryCDUtils::fetchRequestFromQuery(*participantsById()), &error);
        if (!stored) {
            // Without the stored participants every given one would be taken as new.
            answer(error);
            return;
        }
        copies = sortedEntityArrayFromEntities(copies, KZMediaShareParticipantPropertyID, KZMediaSortOrderAscending);

        std::size_t g = 0, s = 0;
        while (g < copies.size()) {
            const std::string givenId = copies[g]->shareID().value_or("");
            const std::string storedId =
                s < stored->size() ? KZMediaLibraryCDUtils_PropertyGet((*stored)[s], "shareId").stringValue() : "";
            const int order = s < stored->size() ? givenId.compare(storedId) : -1;
            if (order > 0) {
                ++s;
            } else if (order < 0) {
                if (auto object = context->insertNewObjectForEntityForName("MediaShareParticipant")) {
                    KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(copies[g]->properties(), object, false);
                }
                ++g;
            } else {
                const ValueDictionary properties = copies[g]->properties();
                if (!properties.empty()) {
                    KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(properties, (*stored)[s], true);
                }
                ++g;
                ++s;
            }
        }
        error.reset();
        KZMediaLibraryCDUtils_Save(context, &error);
        KZMediaLibraryCDUtils_Reset(context);
        answer(error);
    });
}
