#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/foundation/value.h"

class NSManagedObjectContext;

// The merges that make stored objects agree with a device's report, run on the library's import queue
// against its context. Each walks a report and a fetched list in ascending key order (UTF-8 bytes) once,
// inserting, updating, deleting or relinking, and counts what it did.
//
// Common arguments: with performDeletes a stored object that must go is deleted from the context at
// once, else appended to the to-delete list (when given) for the caller to delete. Counters may be null;
// a stored object that must go counts as deleted either way.
class KZMediaLibraryCDReconciliation {
public:
    // Items by persistent id against "persistentId"; the fetched items must be in ascending order, the
    // report too when preSortedByPID (else it is sorted here). New items are inserted and matched ones
    // updated through the reconciliation property rules with the tags. Returns the inserted and matched
    // stored items in ascending id order.
    static std::vector<NSManagedObjectPtr> reconcileItemArray(
        const std::vector<KZMediaItemPtr>& items, bool preSortedByPID, const std::vector<NSManagedObjectPtr>& fetchedItems,
        const std::shared_ptr<NSManagedObjectContext>& context, bool performDeletes,
        std::vector<NSManagedObjectPtr>* itemsToDelete, std::uint32_t* numInserted, std::uint32_t* numDeleted,
        std::uint32_t* numUpdated, std::uint32_t* numUnchanged, const Value& operationTags);

    // Groups by the group property fetchedSort against its attribute; the fetched groups must be in
    // ascending order of it. The report is sorted unless reconcileSort names the same key. With
    // incrementalDiff matched groups are updated through the group property rule. Returns the inserted
    // and matched stored groups.
    static std::vector<NSManagedObjectPtr> reconcileGroupArray(
        const std::vector<KZMediaItemGroupPtr>& groups, const std::string& reconcileSort,
        const std::vector<NSManagedObjectPtr>& fetchedGroups, const std::string& fetchedSort,
        const std::shared_ptr<NSManagedObjectContext>& context, bool performDeletes, bool incrementalDiff,
        std::vector<NSManagedObjectPtr>* groupsToDelete, std::uint32_t* numInserted, std::uint32_t* numDeleted,
        std::uint32_t* numUpdated, std::uint32_t* numUnchanged);

    // Participants by share id, both lists already in ascending order. Never deletes: stored-only
    // participants are appended to the list. Returns the inserted and matched stored participants.
    static std::vector<NSManagedObjectPtr> reconcileParticipantArray(
        const std::vector<KZMediaShareParticipantPtr>& participants,
        const std::vector<NSManagedObjectPtr>& fetchedParticipants, const std::shared_ptr<NSManagedObjectContext>& context,
        std::vector<NSManagedObjectPtr>* participantsToDelete, std::uint32_t* numInserted, std::uint32_t* numUpdated,
        std::uint32_t* numUnchanged);

    // The paired merges: element i of the fetched list and of the report describe the same item or
    // group. Lists of unequal length change nothing and leave the counters unwritten. They read the
    // stored links of all items at once, so a merge runs a fixed number of fetches, and write only
    // where the links changed.

    // The share events of one direction (share state 2: the "to" events, else the "from" events),
    // matched per item by the participant's share id. An item whose participants are the same keeps its
    // events untouched (dates and notes are not refreshed). numUpdated is always 0.
    static void reconcileShareEventsFetchedItems(
        const std::vector<NSManagedObjectPtr>& fetchedItems, const std::vector<KZMediaItemPtr>& reconcileItems,
        const std::vector<NSManagedObjectPtr>& fetchedParticipants, const std::shared_ptr<NSManagedObjectContext>& context,
        bool performDeletes, std::int64_t shareState, std::vector<NSManagedObjectPtr>* eventsToDelete,
        std::uint32_t* numInserted, std::uint32_t* numDeleted, std::uint32_t* numUpdated, std::uint32_t* numUnchanged);

    // The group memberships (entries) of each item, matched by the group persistent ids the report item
    // lists; an id whose group was not fetched gets an entry without group. numUpdated is always 0.
    static void reconcileCollectionIDFetchedItems(
        const std::vector<NSManagedObjectPtr>& fetchedItems, const std::vector<KZMediaItemPtr>& reconcileItems,
        const std::vector<NSManagedObjectPtr>& fetchedGroups, const std::shared_ptr<NSManagedObjectContext>& context,
        bool performDeletes, std::vector<NSManagedObjectPtr>* entriesToDelete, std::uint32_t* numInserted,
        std::uint32_t* numDeleted, std::uint32_t* numUpdated, std::uint32_t* numUnchanged);

    // The parent of each stored group: the candidate whose persistent id is the report group's first
    // parent id (cleared when there is none or no such candidate).
    static void reconcileCollectionHierarchyFetchedGroups(const std::vector<NSManagedObjectPtr>& fetchedGroups,
                                                          const std::vector<KZMediaItemGroupPtr>& reconcileGroups,
                                                          const std::vector<NSManagedObjectPtr>& parentGroups,
                                                          const std::shared_ptr<NSManagedObjectContext>& context,
                                                          std::uint32_t* numUpdated, std::uint32_t* numUnchanged);
};
