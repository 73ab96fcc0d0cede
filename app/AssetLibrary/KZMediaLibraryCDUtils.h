#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/AssetLibrary/KZMediaAdjustedProperties.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "platform/coredata/ns_fetch_request.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/coredata/ns_managed_object_id.h"
#include "platform/coredata/ns_predicate.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class NSManagedObjectContext;

// Between the media library and the store: search forms of text, media queries as fetch requests,
// property predicates as store predicates, stored objects as store-backed entities, change masks, the
// rules and checks of reconciliation, and the local files of deleted items. Class operations only.
class KZMediaLibraryCDUtils {
public:
    // The text folded case- and diacritic-insensitively with the current locale; nothing for empty text.
    static std::optional<std::string> normalizedStringForPrefixSearch(const std::string& text);
    // The exclusive upper bound, in UTF-8 byte order, of the texts that begin with the text: its last
    // code point incremented; empty for empty text.
    static std::string upperPrefixSearchStringForNormalizedString(const std::string& text);
    // The folded twin of an attribute ("title" to "normalizedTitle"); empty when there is none.
    static std::string normalizedAtttributeNameForAttributeName(const std::string& name, const std::string& entityName);

    // The store predicate for a property predicate over the entity; null when the key, comparison or
    // value kind is not supported there.
    static NSPredicatePtr predicateForKZPredicate(const KZMediaPropertyPredicate& predicate, const std::string& entityName);
    // The sort descriptor for a property key, or nothing when the key cannot be sorted on there.
    static std::optional<NSSortDescriptor> sortDescriptorForEntity(const std::string& entityName, const std::string& sortKey,
                                                                   int sortOrder);
    // The fetch request of a media query: entity, translated predicates, sort and item limit.
    static NSFetchRequestPtr fetchRequestFromQuery(const KZMediaQuery& query);

    // Deletes the local files among the URLs ("file" scheme only).
    static void handleDeletionOfURLs(const std::vector<NSURL>& urls);
    // Removes the regular file a file URL names when its resolved path lies in one of the app's
    // folders (Documents, the shadow folder, the two Images folders); never a folder, never through a
    // symbolic link leading out. Errors are ignored.
    static void deleteFileWithURL(const NSURL& url);

    // Reported item properties adjusted by where the item comes from (its device's type, and for the
    // phone's own items their location) before they are set on a new stored item or update a stored
    // one: the insertion and modification dates that order the recent lists, sharing dates that only
    // move forward, and reported values that must not overwrite stored ones.
    static ValueDictionary modifiedReconciliationPropertiesFromProperties(const ValueDictionary& properties,
                                                                          bool forUpdate,
                                                                          const NSManagedObjectPtr& managedObject,
                                                                          const Value& operationTags);
    // The same rules, applied on top of the report in place.
    static void applyReconciliationRules(KZMediaAdjustedProperties& properties, bool forUpdate,
                                         const NSManagedObjectPtr& managedObject, const Value& operationTags);
    // The dictionary without the date key when the item's stored date and the reported one are both
    // present and the stored one is later.
    static ValueDictionary ensureDateMovingForwardForProperty(const std::string& dateKey,
                                                              const ValueDictionary& properties,
                                                              ValueDictionary dictionary,
                                                              const NSManagedObjectPtr& mediaItem);
    // The group's properties; for groups of desktop-server users and storage drives without a reported
    // insertion date earlier than the stored one.
    static ValueDictionary modifiedReconciliationPropertiesForGroup(const KZMediaItemGroupPtr& group,
                                                                    const NSManagedObjectPtr& groupManagedObject);

    // ---- Object ids and conversions to store-backed objects ----
    // A null array of the original is an empty one here. Objects that are kept unless valid are
    // checked with KZMediaLibraryCDUtils_IsValidManagedObject, which loads their data.

    // The ids of the stored objects listed under the key (inserted, updated or deleted) in a did-save
    // user info, in order; empty for an empty key or a missing entry.
    static std::vector<NSManagedObjectIDPtr> managedObjectIdsForKey(const std::string& key, const ValueDictionary& userInfo);
    static std::vector<NSManagedObjectIDPtr> objectIDsFromManagedObjects(const std::vector<NSManagedObjectPtr>& objects);
    static std::vector<NSManagedObjectIDPtr> objectIDsFromManagedObjectSet(const std::vector<NSManagedObjectPtr>& objects);
    // The context's object for each id, kept when the flag is set or it is valid; ids without an
    // object in the context (another store's) are skipped.
    static std::vector<NSManagedObjectPtr> managedObjectsFromObjectIDs(const std::vector<NSManagedObjectIDPtr>& ids,
                                                                       const std::shared_ptr<NSManagedObjectContext>& context,
                                                                       bool includeInvalidObjects);
    // The same for ids whose rows the fetch queue took from the coordinator's cache: the objects are
    // loaded with those rows while they are still current, so the main queue does not look them up.
    static std::vector<NSManagedObjectPtr> managedObjectsFromCachedRows(const NSCachedRows& cached,
                                                                        const std::shared_ptr<NSManagedObjectContext>& context,
                                                                        bool includeInvalidObjects);
    // One store-backed entity per kept object of the entity ("MediaItem", "MediaGroup",
    // "MediaShareParticipant"); objects of other entities are skipped; order kept.
    static std::vector<KZMediaItemPtr> queryResultsFromManagedItems(const std::vector<NSManagedObjectPtr>& objects,
                                                                    const std::shared_ptr<NSManagedObjectContext>& context,
                                                                    bool includeInvalidObjects);
    static std::vector<KZMediaItemGroupPtr> queryResultsFromManagedGroups(
        const std::vector<NSManagedObjectPtr>& objects, const std::string& itemSortKey, int itemSortOrder,
        const std::string& childGroupSortKey, int childGroupSortOrder, const std::shared_ptr<NSManagedObjectContext>& context,
        bool includeInvalidObjects);
    static std::vector<KZMediaShareParticipantPtr> queryResultsFromManagedShareParticipants(
        const std::vector<NSManagedObjectPtr>& objects, const std::shared_ptr<NSManagedObjectContext>& context,
        bool includeInvalidObjects);
    static std::vector<KZMediaItemPtr> queryResultsFromManagedItemIds(const std::vector<NSManagedObjectIDPtr>& ids,
                                                                      const std::shared_ptr<NSManagedObjectContext>& context,
                                                                      bool includeInvalidObjects);
    static std::vector<KZMediaItemGroupPtr> queryResultsFromManagedGroupIds(
        const std::vector<NSManagedObjectIDPtr>& ids, const std::string& itemSortKey, int itemSortOrder,
        const std::string& childGroupSortKey, int childGroupSortOrder, const std::shared_ptr<NSManagedObjectContext>& context,
        bool includeInvalidObjects);
    static std::vector<KZMediaShareParticipantPtr> queryResultsFromManagedShareParticipantIds(
        const std::vector<NSManagedObjectIDPtr>& ids, const std::shared_ptr<NSManagedObjectContext>& context,
        bool includeInvalidObjects);
    // By the query: items for an item query, groups (with the query's item and collection sorting) for
    // a group query, participants for a participant query; empty for any other query.
    static std::vector<KZMediaEntityPtr> queryResultsFromManagedObjects(const std::vector<NSManagedObjectPtr>& objects,
                                                                        const KZMediaQuery& query,
                                                                        const std::shared_ptr<NSManagedObjectContext>& context,
                                                                        bool includeInvalidObjects);
    static std::vector<KZMediaEntityPtr> queryResultsFromManagedObjectIds(const std::vector<NSManagedObjectIDPtr>& ids,
                                                                          const KZMediaQuery& query,
                                                                          const std::shared_ptr<NSManagedObjectContext>& context,
                                                                          bool includeInvalidObjects);
    static std::vector<KZMediaEntityPtr> queryResultsFromCachedRows(const NSCachedRows& cached, const KZMediaQuery& query,
                                                                    const std::shared_ptr<NSManagedObjectContext>& context,
                                                                    bool includeInvalidObjects);
    // The same, an item query's results taking the items made ahead for the rows' ids
    // (KZMediaItemCD::prepareItems), so that the context's queue only registers and binds them.
    static std::vector<KZMediaEntityPtr> queryResultsFromCachedRows(const NSCachedRows& cached, const KZMediaQuery& query,
                                                                    const std::shared_ptr<NSManagedObjectContext>& context,
                                                                    bool includeInvalidObjects,
                                                                    const std::vector<KZMediaItemCDPtr>& preparedItems);

    // Writes the folded twin of a text attribute: the folded text, nothing for empty text, and a cleared
    // twin for a cleared text. Attributes without a twin and values of other kinds change nothing.
    static void setNormalizedStringAttributeFromValue(const Value& value, const std::string& attributeName,
                                                      const NSManagedObjectPtr& managedObject,
                                                      const std::string& entityName);

    // ---- Change masks ----
    // For an updated stored item (group), bit n set for each changed attribute whose property has the
    // enumeration number n (items 0-57, groups 0-3); 0 for other entities and objects not updated.
    static std::uint64_t propertiesChangedMaskForMediaItem(const NSManagedObjectPtr& object);
    static std::uint64_t propertiesChangedMaskForMediaItemGroup(const NSManagedObjectPtr& object);

    // ---- Entity lists ----
    using ManagedObjectsByPersistentId = std::unordered_map<std::string, NSManagedObjectPtr>;

    // The entities that match every predicate, in order.
    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> mediaEntitiesFromArray(const std::vector<std::shared_ptr<Entity>>& entities,
                                                                       const KZMediaPropertyPredicates& predicates) {
        std::vector<std::shared_ptr<Entity>> matching;
        for (const auto& entity : entities) {
            if (entity && entity->matchesAllFilterPredicates(predicates)) matching.push_back(entity);
        }
        return matching;
    }
    // The stored items, by persistent id, that are entries of the stored groups but items of none of
    // the model groups.
    static ManagedObjectsByPersistentId mediaItemsInFetchedGroups(const std::vector<NSManagedObjectPtr>& managedGroups,
                                                                  const std::vector<KZMediaItemGroupPtr>& groups);
    // Every stored item of the device by persistent id; empty for an empty device id or a failed fetch.
    static ManagedObjectsByPersistentId mediaItemsForDeviceId(const std::string& deviceId,
                                                              const std::shared_ptr<NSManagedObjectContext>& context);
    // The present values of the property, in order.
    static ValueArray propertiesWithName(const std::string& key, const std::vector<KZMediaEntityPtr>& entities);
    // The first present value of the property; none when no entity has one.
    static Value firstNonNilValueForProperty(const std::string& key, const std::vector<KZMediaEntityPtr>& entities);
    // The items' share participants (recipients, then senders), each share id once: later copies are
    // merged into the first (changing it), participants without a share id dropped; sorted by the key,
    // ascending, when there are two or more.
    static std::vector<KZMediaShareParticipantPtr> shareParticipantsFromItems(const std::vector<KZMediaItemPtr>& items,
                                                                             const std::string& sortKey);
    // Loads the stored data of the item objects among them.
    static void prefetchDataForManagedObjects(const std::vector<NSManagedObjectPtr>& objects);
    // Deletes the query's objects from the context; how many were fetched (0, and the store's error,
    // when the fetch failed).
    static std::size_t deleteManagedObjectsObtainedByQuery(const KZMediaQuery& query,
                                                           const std::shared_ptr<NSManagedObjectContext>& context,
                                                           NSErrorPtr* error);

    // ---- Setting properties on stored objects ----
    // Item properties pass the reconciliation rules first. An update writes only changed values and
    // answers whether it wrote any; a set writes all and answers true.
    static bool setPropertiesOnMediaItem(const ValueDictionary& properties, const NSManagedObjectPtr& mediaItem,
                                         bool update, const Value& operationTags);
    static bool setPropertiesOnMediaItem(KZMediaAdjustedProperties& properties, const NSManagedObjectPtr& mediaItem,
                                         bool update, const Value& operationTags);
    // The same with the item's properties without artworks, read in place where the item allows.
    static bool setPropertiesOfItemOnMediaItem(const KZMediaItem& item, const NSManagedObjectPtr& mediaItem, bool update,
                                               const Value& operationTags);
    static bool setPropertiesOnMediaShareParticipant(const ValueDictionary& properties,
                                                     const NSManagedObjectPtr& participant, bool update);
    static bool setPropertiesOnMediaShareToEvent(const ValueDictionary& properties, const NSManagedObjectPtr& event,
                                                 bool update);
    static bool setPropertiesOnMediaShareFromEvent(const ValueDictionary& properties, const NSManagedObjectPtr& event,
                                                   bool update);

    // ---- Consistency of data handed to reconciliation ----
    // False for an empty key; otherwise every entity's value equals the value (none: every value is none).
    static bool allEntitiesHavePropertyEqualTo(const std::vector<KZMediaEntityPtr>& entities, const std::string& key,
                                               const Value& value);
    // Every entity has a value for every key, and no text among them is empty.
    static bool allEntitiesHavePropertiesSet(const std::vector<KZMediaEntityPtr>& entities,
                                             const std::vector<std::string>& keys);
    // Each referencing entity's value is none, or is (or is an array of) values of the referenced key
    // among the referenced entities.
    static bool allReferencingEntities(const std::vector<KZMediaEntityPtr>& referencingEntities,
                                       const std::string& referencingKey, const std::string& referencedKey,
                                       const std::vector<KZMediaEntityPtr>& referencedEntities);
    // A full report of one device: everything on the device, every group reference resolvable, every
    // persistent id present.
    static bool isReconciliationDataConsistentForDevice(const std::string& deviceId, const std::vector<KZMediaItemPtr>& items,
                                                        const std::vector<KZMediaItemGroupPtr>& groups);
    // A change report: ids present, all items of one device, all groups of one device.
    static bool isReconciliationChangeDataConsistentForDeletedItems(const std::vector<KZMediaItemPtr>& deletedItems,
                                                                    const std::vector<KZMediaItemPtr>& activeItems,
                                                                    const std::vector<KZMediaItemGroupPtr>& deletedGroups,
                                                                    const std::vector<KZMediaItemGroupPtr>& activeGroups);

    // ---- Local files of deleted items ----
    // Appends the item's artwork, artist artwork and asset URLs; an "sbs" asset URL adds its document
    // file and its MP4 and MP3 shadow files instead, an "sbs" artwork URL nothing.
    static void addDeletionURLsFromItem(const KZMediaItem& item, std::vector<NSURL>& urls);
};
