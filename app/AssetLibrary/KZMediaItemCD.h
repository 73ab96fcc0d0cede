#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaAdjustedProperties.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/dispatch/queue.h"

class KZMediaItemCD;
class KZMediaLibraryNotificationPool;
using KZMediaItemCDPtr = std::shared_ptr<KZMediaItemCD>;

// A media item whose properties live in a stored MediaItem object: it keeps no values of its own, every
// read and write goes to the object. While bound it is in its context's notification pool. Use it only
// on the queue of the context that owns the object.
class KZMediaItemCD : public KZMediaItem {
    struct Token {};

public:
    KZMediaItemCD(Token, NSManagedObjectPtr managedObject);
    ~KZMediaItemCD() override;

    static KZMediaItemCDPtr initWithManagedObject(const NSManagedObjectPtr& managedObject);
    // Binds, writes the properties without comparing, then registers in the pool.
    static KZMediaItemCDPtr initWithManagedObject(const NSManagedObjectPtr& managedObject,
                                                  const ValueDictionary& properties);
    // initWithManagedObject for each object, in order, registered in the pools in one pass.
    static std::vector<KZMediaItemPtr> initWithManagedObjects(const std::vector<NSManagedObjectPtr>& managedObjects);
    // Items made ahead, on any queue, for the objects prepared with cached rows
    // (NSManagedObjectContext::prepareObjects): one per id, null where no object was prepared. They join
    // no pool until initWithManagedObjects takes them on the objects' queue.
    static std::vector<KZMediaItemCDPtr> prepareItems(const NSCachedRows& cached);
    // initWithManagedObjects, taking at each index the item made ahead there when there is one, bound
    // to the object given (the context's own object of the id, or the prepared one).
    static std::vector<KZMediaItemPtr> initWithManagedObjects(const std::vector<NSManagedObjectPtr>& managedObjects,
                                                              const std::vector<KZMediaItemCDPtr>& prepared);

    Value valueForProperty(const std::string& key) const override;
    // Writes only when the stored value differs (a missing stored value always differs).
    void setValue(const Value& value, const std::string& key) override;
    void disconnectManagedObject() override;
    bool isValid() const override;
    const NSManagedObjectPtr& managedObject() const { return managedObject_; }
    // The queue of the context whose object backs the item (a virtual item: its first stored copy's);
    // none for a plain item, which any queue may read. Asked on that queue, before work leaves it.
    static DispatchQueuePtr contextQueueOfItem(const KZMediaItem& item);

    static std::optional<std::string> managedObjectAttributeForMediaItemProperty(const std::string& key);
    static std::optional<std::string> mediaItemPropertyForManagedObjectAttribute(const std::string& attribute);
    static bool isAttributeBackedMediaItemProperty(const std::string& key);
    static bool isNonBackedMediaItemProperty(const std::string& key);
    // A backed property whose stored text reads as a URL.
    static bool isURLValuedProperty(const std::string& key);
    static bool isMediaItemGroupMembershipProperty(const std::string& key);
    static std::optional<std::string> mediaGroupPropertyForMediaItemGroupMembershipProperty(const std::string& key);
    static bool isMediaItemShareParticipantProperty(const std::string& key);
    static std::optional<std::string> mediaShareParticipantPropertyForMediaItemShareParticpantProperty(
        const std::string& key);

    static Value valueForPropertyInManagedObject(const std::string& key, const NSManagedObjectPtr& object);
    static void setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                   const NSManagedObjectPtr& object);
    static void setPropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object);
    static void setPropertiesInManagedObject(const KZMediaAdjustedProperties& properties, const NSManagedObjectPtr& object);
    // Writes only a changed value (see KZMediaStoreValueRules); true when written.
    static bool updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                      const NSManagedObjectPtr& object);
    static bool updatePropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object);
    static bool updatePropertiesInManagedObject(const KZMediaAdjustedProperties& properties,
                                                const NSManagedObjectPtr& object);
    static KZArtworkPtr artworkForURLPropertyInManagedObject(const std::string& urlKey, const NSManagedObjectPtr& object);
    // The names of the item's groups, each once.
    static std::vector<std::string> resolveGroupNamesForManagedObject(const NSManagedObjectPtr& object);
    // The persistent ids of the item's groups, one per entry.
    static std::vector<std::string> resolveGroupIDsForManagedObject(const NSManagedObjectPtr& object);
    // Store-backed events of the relationship the key names; none when there are none.
    static Value resolveShareEventsForManagedObject(const NSManagedObjectPtr& object, const std::string& shareProp);

protected:
    std::string className() const override { return "KZMediaItemCD"; }

private:
    NSManagedObjectPtr managedObject_;
    // The notification pool the item was registered in, which its destructor leaves.
    std::shared_ptr<KZMediaLibraryNotificationPool> pool_;
};
