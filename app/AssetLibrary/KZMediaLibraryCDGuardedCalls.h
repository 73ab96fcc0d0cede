#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/ns_fetch_request.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/ns_managed_object_id.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/value.h"

// Every store access of the library goes through these calls. None lets a failure escape: a store
// error, an exception of any kind and a null argument all give the fixed result documented per call.
// Call them on the queue of the context whose objects they touch.

// Loads the object's data; true when it is accessible and its row exists; false for null.
bool KZMediaLibraryCDUtils_IsValidManagedObject(const NSManagedObjectPtr& object);
// The object's entity; null for null.
NSEntityDescriptionPtr KZMediaLibraryCDUtils_ManagedObjectEntityDescription(const NSManagedObjectPtr& object);
// The value for the key; none for a null object or a failed read.
Value KZMediaLibraryCDUtils_PropertyGet(const NSManagedObjectPtr& object, const std::string& key);
// Sets the value for the key (none or the explicit null clears); nothing for a null object or a
// refused write.
void KZMediaLibraryCDUtils_PropertySet(const NSManagedObjectPtr& object, const std::string& key, const Value& value);
// A copy of the objects, each once, in their first order.
std::vector<NSManagedObjectPtr> KZMediaLibraryCDUtils_ManagedObjectSetWithSet(const std::vector<NSManagedObjectPtr>& set);
// The request's objects; none when the fetch fails (with the store's error) or an argument is null
// (error untouched).
std::optional<std::vector<NSManagedObjectPtr>> KZMediaLibraryCDUtils_ExecuteFetchRequest(
    const NSManagedObjectContextPtr& context, const NSFetchRequestPtr& request, NSErrorPtr* error);
// The same as ids with the rows the coordinator caches for them, registering no objects in the context.
std::optional<NSCachedRows> KZMediaLibraryCDUtils_ExecuteFetchRequestForCachedRows(const NSManagedObjectContextPtr& context,
                                                                                 const NSFetchRequestPtr& request,
                                                                                 NSErrorPtr* error);
// How many objects the request would fetch; none on failure, as for the fetch.
std::optional<std::size_t> KZMediaLibraryCDUtils_CountForFetchRequest(const NSManagedObjectContextPtr& context,
                                                                      const NSFetchRequestPtr& request, NSErrorPtr* error);
void KZMediaLibraryCDUtils_DeleteObject(const NSManagedObjectContextPtr& context, const NSManagedObjectPtr& object);
// Deletes the objects together, each delete rule applied once for all of them.
void KZMediaLibraryCDUtils_DeleteObjects(const NSManagedObjectContextPtr& context,
                                         const std::vector<NSManagedObjectPtr>& objects);
// For each owner, the objects of its to-many relationship `key`, loaded, read together for all owners;
// empty lists on failure.
std::vector<std::vector<NSManagedObjectPtr>> KZMediaLibraryCDUtils_ToManyMembersOfObjects(
    const NSManagedObjectContextPtr& context, const std::vector<NSManagedObjectPtr>& owners, const std::string& key);
// The distinct stored values of `attribute` of what the owners reach through the to-many and then the
// to-one relationship, read together; none when the context cannot answer so (unsaved changes) or fails.
std::optional<std::vector<Value>> KZMediaLibraryCDUtils_StoredValuesThroughRelationships(
    const NSManagedObjectContextPtr& context, const std::vector<NSManagedObjectPtr>& owners, const std::string& toMany,
    const std::string& toOne, const std::string& attribute);
// Loads the objects that are still faults together; those that cannot be loaded stay faults.
void KZMediaLibraryCDUtils_LoadObjects(const NSManagedObjectContextPtr& context, const std::vector<NSManagedObjectPtr>& objects);
// The context's object for the id (a fault when not loaded yet); null for an id of another store.
NSManagedObjectPtr KZMediaLibraryCDUtils_ObjectWithID(const NSManagedObjectContextPtr& context,
                                                      const NSManagedObjectIDPtr& objectID);
// The context's object for the id, loaded; null (with the store's error) when no such row exists.
NSManagedObjectPtr KZMediaLibraryCDUtils_ExistingObjectWithID(const NSManagedObjectContextPtr& context,
                                                              const NSManagedObjectIDPtr& objectID, NSErrorPtr* error);
// Empty for a null context.
std::vector<NSManagedObjectPtr> KZMediaLibraryCDUtils_UpdatedObjects(const NSManagedObjectContextPtr& context);
// Saves the context; true on success. The store merges by property (the saved attributes win, others
// keep what other contexts stored), so what fails here is an error of the store itself: it is logged
// and handed to the error out-parameter, and the answer is false.
bool KZMediaLibraryCDUtils_Save(const NSManagedObjectContextPtr& context, NSErrorPtr* error);
void KZMediaLibraryCDUtils_Reset(const NSManagedObjectContextPtr& context);
void KZMediaLibraryCDUtils_MergeChangesFromContextDidSaveNotification(const NSManagedObjectContextPtr& context,
                                                                      const NSNotification& notification);
