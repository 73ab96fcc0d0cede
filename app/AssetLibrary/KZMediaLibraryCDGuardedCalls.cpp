/*
 * Forwards reads, writes, fetches and saves to managed objects and contexts, answering null
 * arguments before the call and exceptions after it with a plain result. The three fetch calls
 * differ only in the lambda they give to guardedFetchCall, which decides between a result and
 * none; the other functions carry their own try block. No state is kept between calls. An
 * exception is neither logged nor written to an error out-parameter, so callers have to go by the
 * returned value.
 */
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"

#include <unordered_set>

#include "platform/foundation/ns_log.h"

// The store reports failures through its results and error out-parameters; the catch clauses keep
// anything else thrown below (allocation failures, a misbehaving observer) from escaping a store call.

bool KZMediaLibraryCDUtils_IsValidManagedObject(const NSManagedObjectPtr& object) {
    if (!object) return false;
    try {
        // An object that throws on access counts as invalid, the same as one whose access reports
        // false.
        return object->willAccessValueForKey("");
    } catch (...) {
        return false;
    }
}

NSEntityDescriptionPtr KZMediaLibraryCDUtils_ManagedObjectEntityDescription(const NSManagedObjectPtr& object) {
    if (!object) return nullptr;
    try {
        return object->entity();
    } catch (...) {
        return nullptr;
    }
}

// An empty Value has several causes: a null object, a read that threw, or a key without a value.
// The caller cannot tell them apart from the result.
Value KZMediaLibraryCDUtils_PropertyGet(const NSManagedObjectPtr& object, const std::string& key) {
    if (!object) return Value();
    try {
        return object->valueForKey(key);
    } catch (...) {
        return Value();
    }
}

// Gives no sign when the write is refused; a caller that depends on it has to read the value back.
void KZMediaLibraryCDUtils_PropertySet(const NSManagedObjectPtr& object, const std::string& key, const Value& value) {
    if (!object) return;
    try {
        object->setValue(value, key);
    } catch (...) {
    }
}

std::vector<NSManagedObjectPtr> KZMediaLibraryCDUtils_ManagedObjectSetWithSet(const std::vector<NSManagedObjectPtr>& set) {
    try {
        std::vector<NSManagedObjectPtr> copy;
        // Raw pointers are enough here, as the argument keeps the objects alive during the loop.
        // Identity is by address, not by object id.
        std::unordered_set<const NSManagedObject*> seen;
        for (const auto& object : set) {
            // Nulls are dropped, and insert reports true only for the first sight of a pointer:
            // {a, null, b, a} becomes {a, b}.
            if (object && seen.insert(object.get()).second) copy.push_back(object);
        }
        return copy;
    } catch (...) {
        // A failure halfway gives an empty list, not the part copied so far.
        return {};
    }
}

namespace {

// The call's result for the request in the context; none when an argument is null, the call fails
// (with the store's error) or throws.
template <class Call>
auto guardedFetchCall(const NSManagedObjectContextPtr& context, const NSFetchRequestPtr& request, NSErrorPtr* error,
                      Call call) -> std::optional<decltype(call(*context, *request, error))> {
    // Returns before error is touched, so an error the caller left in the variable stays there.
    if (!context || !request) return std::nullopt;
    try {
        // A local error makes the check below work when the caller passes no out-parameter, and
        // keeps an old error in the caller's variable from being taken for a new one.
        NSErrorPtr failure;
        auto result = call(*context, *request, &failure);
        // The error decides, not the result: a fetch that matches nothing and sets no error
        // returns an optional holding an empty result, while any result that comes with an error
        // is discarded.
        if (failure) {
            if (error) *error = failure;
            return std::nullopt;
        }
        return result;
    } catch (...) {
        // None without an error means a null argument or an exception; a failure reported by the
        // store comes with one if the caller asked for it.
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<NSManagedObjectPtr>> KZMediaLibraryCDUtils_ExecuteFetchRequest(
    const NSManagedObjectContextPtr& context, const NSFetchRequestPtr& request, NSErrorPtr* error) {
    return guardedFetchCall(context, request, error,
                            [](NSManagedObjectContext& c, const NSFetchRequest& r, NSErrorPtr* failure) {
                                return c.executeFetchRequest(r, failure);
                            });
}

std::optional<NSCachedRows> KZMediaLibraryCDUtils_ExecuteFetchRequestForCachedRows(const NSManagedObjectContextPtr& context,
                                                                                 const NSFetchRequestPtr& request,
                                                                                 NSErrorPtr* error) {
    // A failed fetch gives no rows and sets the error.
    return guardedFetchCall(context, request, error,
                            [](NSManagedObjectContext& c, const NSFetchRequest& r, NSErrorPtr* failure) {
                                // The context's call returns an optional itself. value_or unwraps
                                // it so that the result is not an optional inside an optional; the
                                // empty rows put in for a failure are discarded by
                                // guardedFetchCall once it sees the error.
                                return c.executeFetchRequestForCachedRows(r, failure).value_or(NSCachedRows());
                            });
}

std::optional<std::size_t> KZMediaLibraryCDUtils_CountForFetchRequest(const NSManagedObjectContextPtr& context,
                                                                      const NSFetchRequestPtr& request, NSErrorPtr* error) {
    return guardedFetchCall(context, request, error,
                            [](NSManagedObjectContext& c, const NSFetchRequest& r, NSErrorPtr* failure) {
                                // Whatever number comes back along with an error is discarded, so
                                // a count of 0 means that nothing matched.
                                return c.countForFetchRequest(r, failure);
                            });
}

void KZMediaLibraryCDUtils_DeleteObject(const NSManagedObjectContextPtr& context, const NSManagedObjectPtr& object) {
    if (!context || !object) return;
    try {
        context->deleteObject(object);
    } catch (...) {
    }
}

void KZMediaLibraryCDUtils_DeleteObjects(const NSManagedObjectContextPtr& context,
                                         const std::vector<NSManagedObjectPtr>& objects) {
    // An empty list is a normal input and does not reach the context.
    if (!context || objects.empty()) return;
    try {
        context->deleteObjects(objects);
    } catch (...) {
    }
}

std::vector<std::vector<NSManagedObjectPtr>> KZMediaLibraryCDUtils_ToManyMembersOfObjects(
    const NSManagedObjectContextPtr& context, const std::vector<NSManagedObjectPtr>& owners, const std::string& key) {
    // The result has one list per owner even without a context: three owners give three empty
    // lists. Callers can therefore pair result and owner by position, and the exception path below
    // keeps the same length.
    if (!context) return std::vector<std::vector<NSManagedObjectPtr>>(owners.size());
    try {
        return context->toManyMembersOfObjects(owners, key);
    } catch (...) {
        return std::vector<std::vector<NSManagedObjectPtr>>(owners.size());
    }
}

// None and an empty list differ: none says that the question was not answered, an empty list that
// no values were found.
std::optional<std::vector<Value>> KZMediaLibraryCDUtils_StoredValuesThroughRelationships(
    const NSManagedObjectContextPtr& context, const std::vector<NSManagedObjectPtr>& owners, const std::string& toMany,
    const std::string& toOne, const std::string& attribute) {
    if (!context) return std::nullopt;
    try {
        return context->storedValuesThroughRelationships(owners, toMany, toOne, attribute);
    } catch (...) {
        return std::nullopt;
    }
}

void KZMediaLibraryCDUtils_LoadObjects(const NSManagedObjectContextPtr& context, const std::vector<NSManagedObjectPtr>& objects) {
    if (!context) return;
    try {
        context->loadObjects(objects);
    } catch (...) {
    }
}

// Has no error out-parameter, so null is the whole answer on failure.
NSManagedObjectPtr KZMediaLibraryCDUtils_ObjectWithID(const NSManagedObjectContextPtr& context,
                                                      const NSManagedObjectIDPtr& objectID) {
    if (!context || !objectID) return nullptr;
    try {
        return context->objectWithID(objectID);
    } catch (...) {
        return nullptr;
    }
}

NSManagedObjectPtr KZMediaLibraryCDUtils_ExistingObjectWithID(const NSManagedObjectContextPtr& context,
                                                              const NSManagedObjectIDPtr& objectID, NSErrorPtr* error) {
    if (!context || !objectID) return nullptr;
    try {
        // The caller's error pointer goes straight to the context, without the local error that
        // the fetch calls use. A null argument or an exception leaves it as it was.
        return context->existingObjectWithID(objectID, error);
    } catch (...) {
        return nullptr;
    }
}

// An empty list can also stand for a null context or an exception, so it does not prove that
// nothing was updated.
std::vector<NSManagedObjectPtr> KZMediaLibraryCDUtils_UpdatedObjects(const NSManagedObjectContextPtr& context) {
    if (!context) return {};
    try {
        return context->updatedObjects();
    } catch (...) {
        return {};
    }
}

bool KZMediaLibraryCDUtils_Save(const NSManagedObjectContextPtr& context, NSErrorPtr* error) {
    if (!context) return false;
    try {
        // Local so that the reason can be logged even when the caller passes no out-parameter.
        NSErrorPtr failure;
        if (context->save(&failure)) return true;
        NSLog("The media library could not save its changes: %s",
              failure ? failure->localizedDescription().c_str() : "no reason given");
        // Copied even when failure is null, which replaces an older error in the caller's
        // variable. Test the returned false, not the error, to learn that the save failed.
        if (error) *error = failure;
        return false;
    } catch (...) {
        // Unlike a failure reported by the store, an exception is not logged and leaves error
        // untouched.
        return false;
    }
}

void KZMediaLibraryCDUtils_Reset(const NSManagedObjectContextPtr& context) {
    if (!context) return;
    try {
        context->reset();
    } catch (...) {
    }
}

// Returns nothing in every case, so a caller cannot learn from it that a merge was skipped for a
// null context or cut short by an exception.
void KZMediaLibraryCDUtils_MergeChangesFromContextDidSaveNotification(const NSManagedObjectContextPtr& context,
                                                                      const NSNotification& notification) {
    if (!context) return;
    try {
        context->mergeChangesFromContextDidSaveNotification(notification);
    } catch (...) {
    }
}
