/*
 * Brings stored Core Data objects into line with a report, in one of two ways. The sorted merges
 * key the report, walk it beside the fetched list and hand each entry or object to a callback that
 * inserts, drops or updates. The paired merges go by index: two of them fetch the links of all
 * owners together and let LinkMerge work out the difference of ids per owner, and the third
 * compares and sets a parent directly. Counts are gathered while the work runs and written to the
 * caller's counters at the end. No merge here calls save on the context, so that step stays with
 * the caller.
 */
#include "app/AssetLibrary/KZMediaLibraryCDReconciliation.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "platform/coredata/ns_fetch_request.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/ns_predicate.h"

namespace {

using Context = std::shared_ptr<NSManagedObjectContext>;
using Objects = std::vector<NSManagedObjectPtr>;
using ObjectsByID = std::unordered_map<NSManagedObjectIDPtr, Objects, NSManagedObjectIDHash, NSManagedObjectIDEqual>;

// Keys are compared as their text in UTF-8 byte order (std::string compares bytes as unsigned).
std::string keyText(const Value& value) { return value.stringValue(); }

// The link merges also pass the participant or group of a link that has none. They take an empty
// text to mean that the link leads to no id.
std::string storedText(const NSManagedObjectPtr& object, const std::string& attribute) {
    return keyText(KZMediaLibraryCDUtils_PropertyGet(object, attribute));
}

void store(std::uint32_t* counter, std::uint32_t value) {
    if (counter) *counter = value;
}

// Deletes a stored object that must go, or lists it for the caller.
void dropObject(const Context& context, const NSManagedObjectPtr& object, bool performDeletes, Objects* toDelete) {
    // With deletes off and no list, the object stays as it is and the caller learns of it only
    // through the count.
    if (performDeletes) {
        KZMediaLibraryCDUtils_DeleteObject(context, object);
    } else if (toDelete) {
        toDelete->push_back(object);
    }
}

// The report in ascending key order, keys read once.
template <class Entity>
std::vector<std::pair<std::string, std::shared_ptr<Entity>>> keyedReport(const std::vector<std::shared_ptr<Entity>>& report,
                                                                         const std::string& key, bool sort) {
    std::vector<std::pair<std::string, std::shared_ptr<Entity>>> keyed;
    keyed.reserve(report.size());
    for (const auto& entity : report) {
        // Null entries are left out here, so the callbacks of walk can use the entity without a
        // check of their own.
        if (entity) keyed.emplace_back(keyText(entity->valueForProperty(key)), entity);
    }
    // A stable sort keeps entries with equal keys in report order, so the earlier of two is the
    // one that meets the stored object in walk. Without the sort the caller's order is taken as
    // given.
    if (sort && keyed.size() >= 2) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return keyed;
}

// The one walk of every merge over a keyed report and a stored list in the same order: a report
// entry alone is new, a stored object alone is gone, equal keys match.
template <class Entity>
void walk(const std::vector<std::pair<std::string, std::shared_ptr<Entity>>>& report, const Objects& stored,
          const std::string& storedAttribute, const std::function<void(const std::shared_ptr<Entity>&)>& isNew,
          const std::function<void(const NSManagedObjectPtr&)>& isGone,
          const std::function<void(const std::shared_ptr<Entity>&, const NSManagedObjectPtr&)>& matches) {
    // r and s only move forward, which is why both lists must ascend by the same key. Report 1, 3,
    // 4 against stored 2, 3 runs so: 1 is below 2 and new, 3 is above 2 so 2 is gone, 3 meets 3,
    // and 4 is left over and new.
    std::size_t r = 0, s = 0;
    // Holds the key text of stored[s], so that several new report entries in a row are compared
    // with it after a single read. It must be reset whenever s moves, or the next object would be
    // judged by the key of the one before.
    std::optional<std::string> storedKey;
    while (r < report.size() || s < stored.size()) {
        if (s < stored.size() && !storedKey) storedKey = storedText(stored[s], storedAttribute);
        if (r < report.size() && s < stored.size()) {
            const int order = report[r].first.compare(*storedKey);
            // The stored key is the smaller one. As the report ascends, no later entry can still
            // equal it, so the object is gone.
            if (order > 0) {
                isGone(stored[s++]);
                storedKey.reset();
            } else if (order < 0) {
                isNew(report[r++].second);
            } else {
                // Each side gives up one element per match. A second report entry with the same
                // key meets the next stored object, and is new if that one's key is greater.
                matches(report[r++].second, stored[s++]);
                storedKey.reset();
            }
        } else if (r < report.size()) {
            isNew(report[r++].second);
        } else {
            isGone(stored[s++]);
            storedKey.reset();
        }
    }
}

// The objects of the entity that link to each owner through the to-one key, in one fetch that names
// the owners (served by the index of the to-one key). When that fetch fails, each owner's links are
// read through its own to-many relationship.
ObjectsByID linkedObjectsByOwner(const Context& context, const std::string& entityName, const std::string& toOneKey,
                                 const std::string& toManyKey, const Objects& owners) {
    // Holds a list for each owner, an empty one when nothing links to it, keyed by object id
    // rather than by pointer.
    ObjectsByID byOwner;
    ValueArray named;
    Objects readOneByOne;
    for (const NSManagedObjectPtr& owner : owners) {
        // try_emplace makes the owner's empty list and also tells whether its id was new, so an
        // owner given twice is named once in the predicate.
        if (owner && byOwner.try_emplace(owner->objectID()).second) named.emplace_back(owner);
    }
    Objects linked;
    // With no owner to name there is nothing to ask for, and the fetch is skipped.
    if (!named.empty()) {
        auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
        // The array of owners is moved into the predicate's arguments, so named must not be read
        // after this line.
        request->setPredicate(NSPredicate::predicateWithFormat(toOneKey + " IN %@", {Value(std::move(named))}));
        // An empty optional means that the fetch failed, which differs from a successful fetch
        // without hits. Only a failure leads to the reading owner by owner.
        if (auto fetched = KZMediaLibraryCDUtils_ExecuteFetchRequest(context, request, nullptr)) {
            linked = std::move(*fetched);
        } else {
            for (const NSManagedObjectPtr& owner : owners) {
                if (owner) readOneByOne.push_back(owner);
            }
        }
    }
    for (const NSManagedObjectPtr& object : linked) {
        // The fetch returns the links of all owners in one list. Reading the to-one key of each
        // link sorts them back to their owners.
        auto owner = KZMediaLibraryCDUtils_PropertyGet(object, toOneKey).asObjectOf<NSManagedObject>();
        if (!owner) continue;
        auto found = byOwner.find(owner->objectID());
        if (found != byOwner.end()) found->second.push_back(object);
    }
    for (const NSManagedObjectPtr& owner : readOneByOne) {
        Objects& links = byOwner[owner->objectID()];
        // This path walks the owners as they were given, so one that appears twice is read twice.
        // Clearing its list first keeps its links from being listed double.
        links.clear();
        const Value members = KZMediaLibraryCDUtils_PropertyGet(owner, toManyKey);
        // A value that is not an array counts as no links. The conditional yields an array of its
        // own, which lives until the loop ends.
        for (const Value& member : members.isArray() ? *members.asArray() : ValueArray{}) {
            if (auto object = member.asObjectOf<NSManagedObject>()) links.push_back(object);
        }
    }
    return byOwner;
}

// The set decides whether an id was seen and the vector keeps the order of first appearance, so
// new links are later added in the order of the report.
std::vector<std::string> distinct(const std::vector<std::string>& ids) {
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& id : ids) {
        if (seen.insert(id).second) unique.push_back(id);
    }
    return unique;
}

// One paired link merge: per owner, the ids its stored links lead to against the ids the report
// names. Unchanged owners are left alone; otherwise the first link of each kept id stays, a new link
// is made for each added id, the first link of each removed id is dropped, and every other link of the
// owner is detached from it.
struct LinkMerge {
    // The first three fields are what dropObject needs for a removed link. They are set once and
    // serve all owners of a merge.
    Context context;
    bool performDeletes = false;
    Objects* toDelete = nullptr;
    // Totals over all owners. They count distinct ids, not links, so two links of one owner to the
    // same id count once.
    std::uint32_t inserted = 0, deleted = 0, unchanged = 0;
    // Must give an empty text for a link that leads to no participant or group.
    std::function<std::string(const NSManagedObjectPtr& link)> linkedId;
    // Called only for ids that none of the owner's stored links has, once per id.
    std::function<void(const NSManagedObjectPtr& owner, const std::string& id)> addLink;
    // Clears the link's reference to its owner and leaves the link object itself in the context.
    std::function<void(const NSManagedObjectPtr& link)> detach;

    // Take stored links to a, a, b and one without id, against reported b, c, c. Kept is b, added
    // is c and removed is a, one each. The first a is detached and dropped, the second a and the
    // link without id are only detached, b stays, and a link to c is made.
    void mergeOwner(const NSManagedObjectPtr& owner, const Objects& links, const std::vector<std::string>& reportIds) {
        std::vector<std::pair<std::string, NSManagedObjectPtr>> storedLinks;
        std::vector<std::string> storedIds;
        for (const NSManagedObjectPtr& link : links) {
            std::string id = linkedId(link);
            // The id is copied here before the next line moves it into the pair. In the other
            // order a moved-from string would be recorded.
            if (!id.empty()) storedIds.push_back(id);
            storedLinks.emplace_back(std::move(id), link);
        }
        const std::set<std::string> storedSet(storedIds.begin(), storedIds.end());
        const std::vector<std::string> wanted = distinct(reportIds);
        const std::set<std::string> wantedSet(wanted.begin(), wanted.end());
        std::uint32_t kept = 0, added = 0, removed = 0;
        // Walking the set rather than the links keeps repeated links from raising the counts.
        for (const std::string& id : storedSet) (wantedSet.count(id) ? kept : removed) += 1;
        for (const std::string& id : wanted) added += storedSet.count(id) ? 0 : 1;
        unchanged += kept;
        inserted += added;
        deleted += removed;
        // Leaving before any write keeps an unchanged owner from marking the context as changed.
        // Repeated links and links without id do not count as a difference: stored a, a against
        // reported a stays as it is.
        if (!added && !removed) return;

        std::set<std::string> placed;
        for (const auto& [id, link] : storedLinks) {
            // The insert both asks and records whether this id came up before. A link without id
            // is not first, so it cannot be kept and is not dropped either.
            const bool first = !id.empty() && placed.insert(id).second;
            if (first && wantedSet.count(id)) continue;
            // Detaching comes before the drop and does not depend on performDeletes, so a link
            // that is only listed for the caller has already left its owner.
            detach(link);
            if (first) dropObject(context, link, performDeletes, toDelete);
        }
        // storedSet still describes the links as they were at the start, so an id kept above is
        // not added a second time.
        for (const std::string& id : wanted) {
            if (!storedSet.count(id)) addLink(owner, id);
        }
    }
};

// Events without a participant, or whose participant has no id or an empty one, are passed over
// and so cannot ask for a new link. Repeated ids stay in and are removed by distinct.
template <class Event>
std::vector<std::string> reportParticipantIds(const std::optional<std::vector<std::shared_ptr<Event>>>& events) {
    std::vector<std::string> ids;
    for (const auto& event : events.value_or(std::vector<std::shared_ptr<Event>>{})) {
        const KZMediaShareParticipantPtr participant = event ? event->shareParticipant() : nullptr;
        const std::optional<std::string> id = participant ? participant->shareID() : std::nullopt;
        if (id && !id->empty()) ids.push_back(*id);
    }
    return ids;
}

// The properties of the first reported event whose participant has the id.
template <class Event>
ValueDictionary reportEventProperties(const std::optional<std::vector<std::shared_ptr<Event>>>& events,
                                      const std::string& participantId, const char* itemKey, const char* participantKey) {
    for (const auto& event : events.value_or(std::vector<std::shared_ptr<Event>>{})) {
        const KZMediaShareParticipantPtr participant = event ? event->shareParticipant() : nullptr;
        // An id that is not set compares unequal to the text, so such a participant cannot match.
        // Taking the first match agrees with distinct, which also keeps the first of equal ids.
        if (participant && participant->shareID() == participantId) {
            ValueDictionary properties = event->properties();
            // The two relationships are taken out because the caller sets them itself, to the
            // stored item and the stored participant instead of the reported ones.
            properties.erase(itemKey);
            properties.erase(participantKey);
            return properties;
        }
    }
    return {};
}

std::unordered_map<std::string, NSManagedObjectPtr> indexByStoredId(const Objects& objects, const std::string& attribute) {
    std::unordered_map<std::string, NSManagedObjectPtr> index;
    for (const NSManagedObjectPtr& object : objects) {
        const std::string id = storedText(object, attribute);
        // Objects with an empty id cannot be looked up. When two objects share an id, the later
        // one in the list takes the place of the earlier.
        if (!id.empty()) index[id] = object;
    }
    return index;
}

// Gives null without a context. The callers test the result and then pass over the entry, so it
// does not appear in a returned list.
NSManagedObjectPtr insertObject(const Context& context, const char* entityName) {
    return context ? context->insertNewObjectForEntityForName(entityName) : nullptr;
}

}  // namespace

std::vector<NSManagedObjectPtr> KZMediaLibraryCDReconciliation::reconcileItemArray(
    const std::vector<KZMediaItemPtr>& items, bool preSortedByPID, const std::vector<NSManagedObjectPtr>& fetchedItems,
    const Context& context, bool performDeletes, std::vector<NSManagedObjectPtr>* itemsToDelete,
    std::uint32_t* numInserted, std::uint32_t* numDeleted, std::uint32_t* numUpdated, std::uint32_t* numUnchanged,
    const Value& operationTags) {
    std::uint32_t inserted = 0, deleted = 0, updated = 0, unchanged = 0;
    Objects result;
    // The entity type is written out because it cannot be deduced from lambdas passed for
    // std::function parameters. The callbacks run in walk order, which is what puts the result in
    // ascending order.
    walk<KZMediaItem>(
        keyedReport(items, KZMediaItemPropertyPersistentID, !preSortedByPID), fetchedItems, "persistentId",
        [&](const KZMediaItemPtr& item) {
            NSManagedObjectPtr object = insertObject(context, "MediaItem");
            if (!object) return;
            // The flag is false for a fresh object and true for a matched one below. Only the
            // answer for a matched object decides between updated and unchanged.
            KZMediaLibraryCDUtils::setPropertiesOfItemOnMediaItem(*item, object, false, operationTags);
            result.push_back(object);
            ++inserted;
        },
        [&](const NSManagedObjectPtr& object) {
            dropObject(context, object, performDeletes, itemsToDelete);
            ++deleted;
        },
        [&](const KZMediaItemPtr& item, const NSManagedObjectPtr& object) {
            const bool changed = KZMediaLibraryCDUtils::setPropertiesOfItemOnMediaItem(*item, object, true, operationTags);
            (changed ? updated : unchanged) += 1;
            result.push_back(object);
        });
    store(numInserted, inserted);
    store(numDeleted, deleted);
    store(numUpdated, updated);
    store(numUnchanged, unchanged);
    return result;
}

std::vector<NSManagedObjectPtr> KZMediaLibraryCDReconciliation::reconcileGroupArray(
    const std::vector<KZMediaItemGroupPtr>& groups, const std::string& reconcileSort,
    const std::vector<NSManagedObjectPtr>& fetchedGroups, const std::string& fetchedSort, const Context& context,
    bool performDeletes, bool incrementalDiff, std::vector<NSManagedObjectPtr>* groupsToDelete,
    std::uint32_t* numInserted, std::uint32_t* numDeleted, std::uint32_t* numUpdated, std::uint32_t* numUnchanged) {
    std::uint32_t inserted = 0, deleted = 0, updated = 0, unchanged = 0;
    Objects result;
    // The fetched list is read by its stored attribute and the report by its property. Where the
    // property has no attribute of its own name to map to, the property name serves for both.
    const std::string attribute =
        KZMediaItemGroupCD::managedObjectAttributeForMediaItemGroupProperty(fetchedSort).value_or(fetchedSort);
    // The report is keyed by fetchedSort whatever reconcileSort says. The caller's order is
    // trusted only when both name the same key, so an empty reconcileSort always sorts.
    const bool sort = reconcileSort.empty() || reconcileSort != fetchedSort;
    walk<KZMediaItemGroup>(
        keyedReport(groups, fetchedSort, sort), fetchedGroups, attribute,
        [&](const KZMediaItemGroupPtr& group) {
            NSManagedObjectPtr object = insertObject(context, "MediaGroup");
            if (!object) return;
            // A new group takes all reported properties, with or without incrementalDiff, as there
            // is no stored state to compare with.
            KZMediaItemGroupCD::setPropertiesInManagedObject(group->properties(), object);
            result.push_back(object);
            ++inserted;
        },
        [&](const NSManagedObjectPtr& object) {
            dropObject(context, object, performDeletes, groupsToDelete);
            ++deleted;
        },
        [&](const KZMediaItemGroupPtr& group, const NSManagedObjectPtr& object) {
            // The incremental rule sees the stored group as well and may hold back reported
            // values. The count then follows from what is really written, so a group whose only
            // difference was held back is unchanged.
            const ValueDictionary properties = incrementalDiff
                                                   ? KZMediaLibraryCDUtils::modifiedReconciliationPropertiesForGroup(group, object)
                                                   : group->properties();
            (KZMediaItemGroupCD::updatePropertiesInManagedObject(properties, object) ? updated : unchanged) += 1;
            result.push_back(object);
        });
    store(numInserted, inserted);
    store(numDeleted, deleted);
    store(numUpdated, updated);
    store(numUnchanged, unchanged);
    return result;
}

std::vector<NSManagedObjectPtr> KZMediaLibraryCDReconciliation::reconcileParticipantArray(
    const std::vector<KZMediaShareParticipantPtr>& participants, const std::vector<NSManagedObjectPtr>& fetchedParticipants,
    const Context& context, std::vector<NSManagedObjectPtr>* participantsToDelete, std::uint32_t* numInserted,
    std::uint32_t* numUpdated, std::uint32_t* numUnchanged) {
    std::uint32_t inserted = 0, updated = 0, unchanged = 0;
    Objects result;
    // The report is not sorted here. One out of order would make walk take stored participants for
    // gone and insert them again.
    walk<KZMediaShareParticipant>(
        keyedReport(participants, KZMediaShareParticipantPropertyID, false), fetchedParticipants, "shareId",
        [&](const KZMediaShareParticipantPtr& participant) {
            NSManagedObjectPtr object = insertObject(context, "MediaShareParticipant");
            if (!object) return;
            KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(participant->properties(), object, false);
            result.push_back(object);
            ++inserted;
        },
        [&](const NSManagedObjectPtr& object) {
            // There is no counter for these participants, so without a list they go unmentioned.
            if (participantsToDelete) participantsToDelete->push_back(object);
        },
        [&](const KZMediaShareParticipantPtr& participant, const NSManagedObjectPtr& object) {
            const bool changed =
                KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(participant->properties(), object, true);
            (changed ? updated : unchanged) += 1;
            result.push_back(object);
        });
    store(numInserted, inserted);
    store(numUpdated, updated);
    store(numUnchanged, unchanged);
    return result;
}

void KZMediaLibraryCDReconciliation::reconcileShareEventsFetchedItems(
    const std::vector<NSManagedObjectPtr>& fetchedItems, const std::vector<KZMediaItemPtr>& reconcileItems,
    const std::vector<NSManagedObjectPtr>& fetchedParticipants, const Context& context, bool performDeletes,
    std::int64_t shareState, std::vector<NSManagedObjectPtr>* eventsToDelete, std::uint32_t* numInserted,
    std::uint32_t* numDeleted, std::uint32_t* numUpdated, std::uint32_t* numUnchanged) {
    // Elements are paired by index alone and their ids are not compared, so lists of different
    // length cannot be matched up. Equal length does not prove the pairing: the caller must give
    // both lists in the same order.
    if (fetchedItems.size() != reconcileItems.size()) return;
    // Only 2 selects the "to" direction. Any other state, such as 4, works on the "from" events.
    const bool to = shareState == 2;
    const char* entityName = to ? "MediaShareToEvent" : "MediaShareFromEvent";
    const auto participants = indexByStoredId(fetchedParticipants, "shareId");
    // All links are read before the first change, so detaching or adding events below does not
    // alter the lists being walked.
    const ObjectsByID eventsByItem =
        linkedObjectsByOwner(context, entityName, "shareItem", to ? "shareToEvents" : "shareFromEvents", fetchedItems);

    LinkMerge merge;
    merge.context = context;
    merge.performDeletes = performDeletes;
    merge.toDelete = eventsToDelete;
    // An event is identified by the participant it leads to, and its date and note play no part.
    // This is why a changed note alone leaves the event as it is.
    merge.linkedId = [](const NSManagedObjectPtr& event) {
        return storedText(KZMediaLibraryCDUtils_PropertyGet(event, "shareParticipant").asObjectOf<NSManagedObject>(),
                          "shareId");
    };
    merge.detach = [](const NSManagedObjectPtr& event) { KZMediaLibraryCDUtils_PropertySet(event, "shareItem", Value()); };

    for (std::size_t i = 0; i < fetchedItems.size(); ++i) {
        const NSManagedObjectPtr& stored = fetchedItems[i];
        const KZMediaItemPtr& report = reconcileItems[i];
        if (!stored || !report) continue;
        // Only the direction at work is read from the report, and the other stays empty. Both
        // values must live until mergeOwner returns, because addLink refers to them.
        const auto toEvents = to ? report->shareToEvents() : std::nullopt;
        const auto fromEvents = to ? std::nullopt : report->shareFromEvents();
        // Set anew for each item, as it captures this item's events by reference. It may only be
        // called within the same pass of the loop.
        merge.addLink = [&](const NSManagedObjectPtr& item, const std::string& id) {
            NSManagedObjectPtr event = insertObject(context, entityName);
            if (!event) return;
            if (to) {
                KZMediaLibraryCDUtils::setPropertiesOnMediaShareToEvent(
                    reportEventProperties(toEvents, id, KZMediaShareToEventPropertyShareItem,
                                          KZMediaShareToEventPropertyShareParticipant),
                    event, false);
            } else {
                KZMediaLibraryCDUtils::setPropertiesOnMediaShareFromEvent(
                    reportEventProperties(fromEvents, id, KZMediaShareFromEventPropertyShareItem,
                                          KZMediaShareFromEventPropertyShareParticipant),
                    event, false);
            }
            // The relationships are set after the properties, from which both keys were removed,
            // so nothing from the report overwrites them.
            KZMediaLibraryCDUtils_PropertySet(event, "shareItem", Value(item));
            // A participant that was not among the fetched ones leaves the event without one. Its
            // id then reads as empty on the next merge.
            auto participant = participants.find(id);
            KZMediaLibraryCDUtils_PropertySet(event, "shareParticipant",
                                              participant == participants.end() ? Value() : Value(participant->second));
        };
        auto links = eventsByItem.find(stored->objectID());
        merge.mergeOwner(stored, links == eventsByItem.end() ? Objects{} : links->second,
                         to ? reportParticipantIds(toEvents) : reportParticipantIds(fromEvents));
    }
    store(numInserted, merge.inserted);
    store(numDeleted, merge.deleted);
    store(numUpdated, 0);
    store(numUnchanged, merge.unchanged);
}

void KZMediaLibraryCDReconciliation::reconcileCollectionIDFetchedItems(
    const std::vector<NSManagedObjectPtr>& fetchedItems, const std::vector<KZMediaItemPtr>& reconcileItems,
    const std::vector<NSManagedObjectPtr>& fetchedGroups, const Context& context, bool performDeletes,
    std::vector<NSManagedObjectPtr>* entriesToDelete, std::uint32_t* numInserted, std::uint32_t* numDeleted,
    std::uint32_t* numUpdated, std::uint32_t* numUnchanged) {
    if (fetchedItems.size() != reconcileItems.size()) return;
    const auto groups = indexByStoredId(fetchedGroups, "persistentId");
    // Entries are found through their "item" key. The item's own "groupEntries" is read only when
    // that fetch fails.
    const ObjectsByID entriesByItem = linkedObjectsByOwner(context, "MediaGroupEntry", "item", "groupEntries", fetchedItems);

    LinkMerge merge;
    merge.context = context;
    merge.performDeletes = performDeletes;
    merge.toDelete = entriesToDelete;
    merge.linkedId = [](const NSManagedObjectPtr& entry) {
        return storedText(KZMediaLibraryCDUtils_PropertyGet(entry, "group").asObjectOf<NSManagedObject>(), "persistentId");
    };
    merge.detach = [](const NSManagedObjectPtr& entry) { KZMediaLibraryCDUtils_PropertySet(entry, "item", Value()); };
    // Nothing here depends on the report of a single item, so one callback, set before the loop,
    // serves all items.
    merge.addLink = [&](const NSManagedObjectPtr& item, const std::string& id) {
        NSManagedObjectPtr entry = insertObject(context, "MediaGroupEntry");
        if (!entry) return;
        KZMediaLibraryCDUtils_PropertySet(entry, "item", Value(item));
        // An entry is made even for an unknown group and counts as inserted. On the next merge it
        // has no id, so if the group is reported again, another entry is made and the one without
        // group is detached.
        auto group = groups.find(id);
        KZMediaLibraryCDUtils_PropertySet(entry, "group", group == groups.end() ? Value() : Value(group->second));
    };

    for (std::size_t i = 0; i < fetchedItems.size(); ++i) {
        const NSManagedObjectPtr& stored = fetchedItems[i];
        const KZMediaItemPtr& report = reconcileItems[i];
        if (!stored || !report) continue;
        std::vector<std::string> reportIds;
        const Value groupIds = report->valueForProperty(KZMediaItemPropertyGroupIDs);
        for (const Value& id : groupIds.isArray() ? *groupIds.asArray() : ValueArray{}) {
            // Empty ids must not reach mergeOwner, where an empty text stands for a link that
            // leads nowhere.
            if (!keyText(id).empty()) reportIds.push_back(keyText(id));
        }
        auto links = entriesByItem.find(stored->objectID());
        merge.mergeOwner(stored, links == entriesByItem.end() ? Objects{} : links->second, reportIds);
    }
    store(numInserted, merge.inserted);
    store(numDeleted, merge.deleted);
    store(numUpdated, 0);
    store(numUnchanged, merge.unchanged);
}

void KZMediaLibraryCDReconciliation::reconcileCollectionHierarchyFetchedGroups(
    const std::vector<NSManagedObjectPtr>& fetchedGroups, const std::vector<KZMediaItemGroupPtr>& reconcileGroups,
    const std::vector<NSManagedObjectPtr>& parentGroups, const Context&, std::uint32_t* numUpdated,
    std::uint32_t* numUnchanged) {
    if (fetchedGroups.size() != reconcileGroups.size()) return;
    // Parents are sought only among these candidates, by id. A parent outside the list is treated
    // like one that does not exist.
    const auto candidates = indexByStoredId(parentGroups, "persistentId");
    std::uint32_t updated = 0, unchanged = 0;
    for (std::size_t i = 0; i < fetchedGroups.size(); ++i) {
        const NSManagedObjectPtr& stored = fetchedGroups[i];
        const KZMediaItemGroupPtr& report = reconcileGroups[i];
        if (!stored || !report) continue;
        const Value parentIds = report->valueForProperty(KZMediaItemGroupPropertyParentGroupIDs);
        // Only the first parent id matters. A value that is not an array, or an empty array, gives
        // an empty text and asks for no parent.
        const std::string wanted = parentIds.isArray() && parentIds.count() > 0 ? keyText(parentIds[0]) : std::string();
        const auto parent = KZMediaLibraryCDUtils_PropertyGet(stored, "parentGroup").asObjectOf<NSManagedObject>();
        const std::string current = parent ? storedText(parent, "persistentId") : std::string();
        if (wanted.empty()) {
            // The test is on the parent object and not on its id, so a stored parent with an empty
            // id is still cleared.
            if (!parent) {
                ++unchanged;
                continue;
            }
            KZMediaLibraryCDUtils_PropertySet(stored, "parentGroup", Value());
            ++updated;
            continue;
        }
        // Equal ids leave the parent alone without a look at the candidates, so a correct parent
        // stays even if it is not among them.
        if (parent && wanted == current) {
            ++unchanged;
            continue;
        }
        auto candidate = candidates.find(wanted);
        // Reached whenever the wanted id differs from the current one, and counted as updated also
        // when no candidate is found and the parent is cleared.
        KZMediaLibraryCDUtils_PropertySet(stored, "parentGroup",
                                          candidate == candidates.end() ? Value() : Value(candidate->second));
        ++updated;
    }
    store(numUpdated, updated);
    store(numUnchanged, unchanged);
}
