/*
 * Maps a participant's properties onto the attributes of a stored object, so reads and writes go
 * straight to that object. One table ties property keys to attribute names, and the static methods
 * use it to read, overwrite or merge values. The instance methods call them with the bound object.
 * Binding goes through initWithMediaShareParticipant(), which also registers the participant in a
 * notification pool that the destructor leaves again. Event lists are fetched from the object's
 * relationships, sorted, and kept in the base class.
 */
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"

#include <unordered_map>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEventsCD.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"

namespace {

using AttributeMap = KZMediaStoreValueRules::AttributeMap;
using KZMediaStoreValueRules::lookUp;

// The table decides what can be stored: a property missing here reads as an empty value and is
// dropped on writing. The inverse map is derived from it, so attribute names have to stay unique.
const AttributeMap& participantAttributeMap() {
    static const AttributeMap map = {
        {KZMediaShareParticipantPropertyEmail, "email"},
        {KZMediaShareParticipantPropertyIDType, "shareIdType"},
        {KZMediaShareParticipantPropertyIDTypeName, "shareIdTypeName"},
        {KZMediaShareParticipantPropertyID, "shareId"},
        {KZMediaShareParticipantPropertyOwnerID, "ownerId"},
        {KZMediaShareParticipantPropertyImageURL, "imageUrl"},
        {KZMediaShareParticipantPropertyLastSharedToDate, "lastSharedToDate"},
        {KZMediaShareParticipantPropertyLastSharedFromDate, "lastSharedFromDate"},
        {KZMediaShareParticipantPropertyFirstName, "firstName"},
        {KZMediaShareParticipantPropertyLastName, "lastName"},
        {KZMediaShareParticipantPropertyStatus, "status"},
    };
    return map;
}

const AttributeMap& participantInverseMap() {
    static const AttributeMap map = KZMediaStoreValueRules::invertedMap(participantAttributeMap());
    return map;
}


// Narrows generic entities to one event class. No result at all becomes an empty list, and
// entities of another class are left out.
template <class Event>
std::vector<std::shared_ptr<Event>> eventsOfType(const std::optional<std::vector<KZMediaEntityPtr>>& entities) {
    std::vector<std::shared_ptr<Event>> events;
    if (!entities) return events;
    for (const auto& entity : *entities) {
        if (auto event = std::dynamic_pointer_cast<Event>(entity)) events.push_back(event);
    }
    return events;
}

}  // namespace

// Token is private to the class, so outside code cannot call this constructor although make_shared
// needs it to be public. That keeps creation on the path that also registers the participant.
KZMediaShareParticipantCD::KZMediaShareParticipantCD(Token, NSManagedObjectPtr managedObject)
    : managedObject_(std::move(managedObject)) {}

// The pool is given the raw pointer, since no shared pointer to this object can be had once its
// destructor runs. The object is asked for its id alone, because this may run on a queue other
// than the object's own.
KZMediaShareParticipantCD::~KZMediaShareParticipantCD() {
    if (managedObject_ && pool_) pool_->removeEntity(this, managedObject_->objectID());
}

// Registration cannot happen in the constructor, as the pool takes a shared pointer that exists
// only after make_shared returns.
KZMediaShareParticipantCDPtr KZMediaShareParticipantCD::initWithMediaShareParticipant(
    const NSManagedObjectPtr& managedObject, const ValueDictionary& properties) {
    auto participant = std::make_shared<KZMediaShareParticipantCD>(Token{}, managedObject);
    // Given properties are written into the stored object at once, replacing what it held. Without
    // any, the stored values stay as they are.
    for (const auto& [key, value] : properties) participant->setValue(value, key);
    participant->pool_ = KZMediaLibraryNotificationPool::addEntityToNotificationPool(participant, managedObject);
    return participant;
}

Value KZMediaShareParticipantCD::valueForProperty(const std::string& key) const {
    return valueForPropertyInManagedObject(key, managedObject_);
}

void KZMediaShareParticipantCD::setValue(const Value& value, const std::string& key) {
    setValueForPropertyInManagedObject(value, key, managedObject_);
}

// Built afresh from the stored object on each call, with attributes that have no value left out.
// The event lists are not part of it.
ValueDictionary KZMediaShareParticipantCD::properties() const {
    ValueDictionary all;
    for (const auto& [key, attribute] : participantAttributeMap()) {
        Value value = valueForProperty(key);
        if (!value.isNone()) all[key] = value;
    }
    return all;
}

// From here on reads give an empty value, writes are ignored, and the destructor no longer calls
// the pool.
void KZMediaShareParticipantCD::disconnectManagedObject() { managedObject_.reset(); }

std::vector<std::shared_ptr<KZMediaShareToEvent>>& KZMediaShareParticipantCD::mutableShareToEvents() {
    // The qualified call reaches the base class's list; an unqualified one would call this
    // override again without end.
    auto& cached = KZMediaShareParticipant::mutableShareToEvents();
    // An empty list doubles as the sign for "not loaded yet", so a participant without events asks
    // the store at each call. A list with entries is returned as it is, including changes callers
    // made through the reference.
    if (cached.empty()) {
        cached = eventsOfType<KZMediaShareToEvent>(mediaShareEventsFromMediaShareParticipant(
            managedObject_, 4, KZMediaShareToEventPropertyShareDate, KZMediaSortOrderDescending));
    }
    return cached;
}

std::vector<std::shared_ptr<KZMediaShareFromEvent>>& KZMediaShareParticipantCD::mutableShareFromEvents() {
    auto& cached = KZMediaShareParticipant::mutableShareFromEvents();
    if (cached.empty()) {
        // Type 2 selects the opposite relationship from the 4 used for "to" events, and the sort
        // key has to belong to the matching event class.
        cached = eventsOfType<KZMediaShareFromEvent>(mediaShareEventsFromMediaShareParticipant(
            managedObject_, 2, KZMediaShareFromEventPropertyShareDate, KZMediaSortOrderDescending));
    }
    return cached;
}

std::optional<std::string> KZMediaShareParticipantCD::managedObjectAttributeForMediaShareParticipantProperty(
    const std::string& key) {
    return lookUp(participantAttributeMap(), key);
}

std::optional<std::string> KZMediaShareParticipantCD::mediaShareParticipantPropertyForManagedObjectAttribute(
    const std::string& attribute) {
    return lookUp(participantInverseMap(), attribute);
}

// The event lists are relationships reached through their own accessors, so the writing methods
// turn these keys away.
bool KZMediaShareParticipantCD::isNonBackedMediaItemProperty(const std::string& key) {
    return !key.empty() &&
           (key == KZMediaShareParticipantPropertyShareFromEvents || key == KZMediaShareParticipantPropertyShareToEvents);
}

Value KZMediaShareParticipantCD::valueForPropertyInManagedObject(const std::string& key,
                                                                 const NSManagedObjectPtr& object) {
    auto attribute = managedObjectAttributeForMediaShareParticipantProperty(key);
    if (!object || !attribute) return Value();
    Value value = KZMediaStoreValueRules::attributeValue(object, *attribute);
    // The address is held as a string. It is rebuilt as a URL because imageURL() accepts nothing
    // else.
    if (key == KZMediaShareParticipantPropertyImageURL && value.isString()) {
        return Value(NSURL::URLWithString(*value.asString()));
    }
    return value;
}

// Overwrites whatever is stored, without the rules that updateValueForPropertyInManagedObject()
// applies. A missing object or an unmapped key makes it do nothing.
void KZMediaShareParticipantCD::setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                                   const NSManagedObjectPtr& object) {
    if (!object || isNonBackedMediaItemProperty(key)) return;
    if (auto attribute = managedObjectAttributeForMediaShareParticipantProperty(key)) {
        KZMediaStoreValueRules::setAttributeValue(object, *attribute, KZMediaStoreValueRules::storedFormOfValue(value));
    }
}

void KZMediaShareParticipantCD::setPropertiesInManagedObject(const ValueDictionary& properties,
                                                             const NSManagedObjectPtr& object) {
    if (!object) return;
    for (const auto& [key, value] : properties) setValueForPropertyInManagedObject(value, key, object);
}

// Merges one value and tells whether anything was written. The value is brought into its stored
// form first, so that the comparison below sees like with like.
bool KZMediaShareParticipantCD::updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                                      const NSManagedObjectPtr& object) {
    if (!object || isNonBackedMediaItemProperty(key)) return false;
    auto attribute = managedObjectAttributeForMediaShareParticipantProperty(key);
    if (!attribute) return false;
    Value newValue = KZMediaStoreValueRules::storedFormOfValue(value);
    Value stored = KZMediaStoreValueRules::attributeValue(object, *attribute);
    // The guards protect an existing value only. An attribute still without one takes whatever
    // comes, including an older date or the Facebook type.
    if (!stored.isNone() && !stored.isNull()) {
        if (KZMediaStoreValueRules::storedValueCountsAsEqual(stored, newValue)) return false;
        // With day 10 stored, day 9 is refused and day 11 is written.
        if (stored.isDate() && newValue.isDate() && *newValue.asDate() < *stored.asDate()) return false;
        // A stored 5 is kept when 3 arrives, while a stored 3 gives way to 5.
        if (key == KZMediaShareParticipantPropertyIDType && newValue.isNumber() &&
            newValue.integerValue() == KZMediaShareIDTypeFacebook) {
            return false;
        }
    }
    KZMediaStoreValueRules::setAttributeValue(object, *attribute, newValue);
    return true;
}

bool KZMediaShareParticipantCD::updatePropertiesInManagedObject(const ValueDictionary& properties,
                                                                const NSManagedObjectPtr& object) {
    if (!object) return false;
    bool written = false;
    // The |= evaluates its right side even when written is already true, so one change does not
    // stop the remaining properties from being merged.
    for (const auto& [key, value] : properties) written |= updateValueForPropertyInManagedObject(value, key, object);
    return written;
}

std::optional<std::vector<KZMediaEntityPtr>> KZMediaShareParticipantCD::mediaShareEventsFromMediaShareParticipant(
    const NSManagedObjectPtr& object, int shareType, const std::string& sortKey, int sortOrder) {
    std::vector<KZMediaEntityPtr> events;
    // Reads a relationship as an array and keeps the members that are managed objects; a
    // relationship without an array gives an empty list.
    auto related = [&](const char* relationship) {
        std::vector<NSManagedObjectPtr> objects;
        Value members = KZMediaStoreValueRules::attributeValue(object, relationship);
        if (const auto* array = members.asArray()) {
            for (const auto& member : *array) {
                if (auto managed = member.asObjectOf<NSManagedObject>()) objects.push_back(managed);
            }
        }
        return objects;
    };
    // Bits are tested, not equality, and the first match wins: 6 has both bits and gives the "to"
    // events alone. A type with neither bit gives none.
    if (shareType & 4) {
        for (const auto& event : related("shareToEvents")) {
            events.push_back(KZMediaShareToEventCD::initWithMediaShareToEvent(event));
        }
    } else if (shareType & 2) {
        for (const auto& event : related("shareFromEvents")) {
            events.push_back(KZMediaShareFromEventCD::initWithMediaShareFromEvent(event));
        }
    }
    // None is returned instead of an empty list; eventsOfType() turns it back into one for the
    // accessors.
    if (events.empty()) return std::nullopt;
    return KZMediaLibrary::sortedEntityArrayFromEntities(events, sortKey, sortOrder);
}
