#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/coredata/ns_fetch_request.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/coredata/ns_predicate.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Between the media library and the store: search forms of text, media queries as fetch requests and
// property predicates as store predicates. Class operations only.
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
    // move forward, and reported values that must not overwrite stored ones. Returns a new dictionary.
    static ValueDictionary modifiedReconciliationPropertiesFromProperties(const ValueDictionary& properties,
                                                                          bool forUpdate,
                                                                          const NSManagedObjectPtr& managedObject,
                                                                          const Value& operationTags);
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
};
