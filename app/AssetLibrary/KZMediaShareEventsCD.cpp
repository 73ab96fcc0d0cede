/*
 * Reads and writes the stored form of share events for both directions, with the key array passed
 * in to tell them apart. Note and date are translated to attribute names and go through the
 * KZMediaStoreValueRules conversions; item and participant are relationships, which have functions
 * of their own. The two init functions at the end build an event, write its first values and then
 * register it in a notification pool.
 */
#include "app/AssetLibrary/KZMediaShareEventsCD.h"

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"

// Keys: note, date, item, participant.
namespace KZMediaShareEventStore {

// Item and participant keys have no attribute and give nullopt, which makes the value functions
// below skip them.
std::optional<std::string> attributeForProperty(const char* const* keys, const std::string& key) {
    if (key.empty()) return std::nullopt;
    if (key == keys[0]) return std::string("shareNote");
    if (key == keys[1]) return std::string("shareDate");
    return std::nullopt;
}

std::optional<std::string> propertyForAttribute(const char* const* keys, const std::string& attribute) {
    if (attribute == "shareNote") return std::string(keys[0]);
    if (attribute == "shareDate") return std::string(keys[1]);
    return std::nullopt;
}

bool isNonBacked(const char* const* keys, const std::string& key) {
    return !key.empty() && (key == keys[2] || key == keys[3]);
}

Value valueForProperty(const char* const* keys, const std::string& key, const NSManagedObjectPtr& object) {
    auto attribute = attributeForProperty(keys, key);
    if (!object || !attribute) return Value();
    return KZMediaStoreValueRules::attributeValue(object, *attribute);
}

// Writes without looking at the old value, so unlike updateValue it can also move a date back.
void setValue(const char* const* keys, const Value& value, const std::string& key, const NSManagedObjectPtr& object) {
    if (!object || isNonBacked(keys, key)) return;
    if (auto attribute = attributeForProperty(keys, key)) {
        KZMediaStoreValueRules::setAttributeValue(object, *attribute, KZMediaStoreValueRules::storedFormOfValue(value));
    }
}

// Returns true just when something was written. Both sides are compared in stored form, and an
// equal value is not written again. A date older than the stored one is refused: with 10:00
// stored, 09:00 gives false and 11:00 is written. When no date is stored yet, that rule does not
// apply.
bool updateValue(const char* const* keys, const Value& value, const std::string& key, const NSManagedObjectPtr& object) {
    if (!object || isNonBacked(keys, key)) return false;
    auto attribute = attributeForProperty(keys, key);
    if (!attribute) return false;
    Value newValue = KZMediaStoreValueRules::storedFormOfValue(value);
    Value stored = KZMediaStoreValueRules::attributeValue(object, *attribute);
    if (KZMediaStoreValueRules::storedValueCountsAsEqual(stored, newValue)) return false;
    if (stored.isDate() && newValue.isDate() && *newValue.asDate() < *stored.asDate()) return false;
    KZMediaStoreValueRules::setAttributeValue(object, *attribute, newValue);
    return true;
}

// Wraps the related managed object as an item; an empty relationship gives null.
KZMediaItemPtr shareItem(const NSManagedObjectPtr& object) {
    auto item = KZMediaStoreValueRules::attributeValue(object, "shareItem").asObjectOf<NSManagedObject>();
    return item ? KZMediaItemCD::initWithManagedObject(item) : nullptr;
}

KZMediaShareParticipantPtr shareParticipant(const NSManagedObjectPtr& object) {
    auto participant = KZMediaStoreValueRules::attributeValue(object, "shareParticipant").asObjectOf<NSManagedObject>();
    return participant ? KZMediaShareParticipantCD::initWithMediaShareParticipant(participant) : nullptr;
}

// A relationship can point just to another managed object. An item that has none, such as a
// detached one, leaves the old link in place, so the caller gets no sign that nothing changed.
void setShareItem(const NSManagedObjectPtr& object, const KZMediaItemPtr& item) {
    if (!object) return;
    if (!item) {
        KZMediaStoreValueRules::setAttributeValue(object, "shareItem", Value());
    } else if (auto stored = std::dynamic_pointer_cast<KZMediaItemCD>(item); stored && stored->managedObject()) {
        KZMediaStoreValueRules::setAttributeValue(object, "shareItem", Value(stored->managedObject()));
    }
}

void setShareParticipant(const NSManagedObjectPtr& object, const KZMediaShareParticipantPtr& participant) {
    if (!object) return;
    if (!participant) {
        KZMediaStoreValueRules::setAttributeValue(object, "shareParticipant", Value());
    } else if (auto stored = std::dynamic_pointer_cast<KZMediaShareParticipantCD>(participant);
               stored && stored->mediaShareParticipant()) {
        KZMediaStoreValueRules::setAttributeValue(object, "shareParticipant", Value(stored->mediaShareParticipant()));
    }
}

// Takes a raw pointer because it is called from the event's destructor, when no shared pointer to
// the event can be made any more. Without an object there is no ID to look up, so a disconnected
// event removes nothing here.
void unbind(const KZMediaEntity* event, const std::shared_ptr<KZMediaLibraryNotificationPool>& pool,
            const NSManagedObjectPtr& object) {
    if (object && pool) pool->removeEntity(event, object->objectID());
}

}  // namespace KZMediaShareEventStore

// The order matters: registration needs a shared pointer, so it cannot happen in the constructor,
// and the initial values are written first, so the event enters the pool already filled. The pool
// returned is kept for the destructor.
KZMediaShareToEventCDPtr KZMediaShareToEventCD::initWithMediaShareToEvent(const NSManagedObjectPtr& managedObject,
                                                                          const ValueDictionary& properties) {
    auto event = std::make_shared<KZMediaShareToEventCD>(Token{}, managedObject);
    event->writeInitialProperties(properties);
    event->setPool(KZMediaLibraryNotificationPool::addEntityToNotificationPool(event, managedObject));
    return event;
}

// Follows the same steps as the other direction: create, write, then register.
KZMediaShareFromEventCDPtr KZMediaShareFromEventCD::initWithMediaShareFromEvent(const NSManagedObjectPtr& managedObject,
                                                                                const ValueDictionary& properties) {
    auto event = std::make_shared<KZMediaShareFromEventCD>(Token{}, managedObject);
    event->writeInitialProperties(properties);
    event->setPool(KZMediaLibraryNotificationPool::addEntityToNotificationPool(event, managedObject));
    return event;
}
