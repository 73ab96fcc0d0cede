#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "platform/coredata/ns_managed_object.h"

class KZMediaShareParticipantCD;
class KZMediaLibraryNotificationPool;
using KZMediaShareParticipantCDPtr = std::shared_ptr<KZMediaShareParticipantCD>;

// A share participant whose properties live in a stored MediaShareParticipant object; its event lists
// are loaded from the store on first use. In its context's notification pool while bound.
class KZMediaShareParticipantCD : public KZMediaShareParticipant {
    struct Token {};

public:
    KZMediaShareParticipantCD(Token, NSManagedObjectPtr managedObject);
    ~KZMediaShareParticipantCD() override;

    static KZMediaShareParticipantCDPtr initWithMediaShareParticipant(const NSManagedObjectPtr& managedObject,
                                                                      const ValueDictionary& properties = {});

    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;
    ValueDictionary properties() const override;
    void disconnectManagedObject() override;
    const NSManagedObjectPtr& mediaShareParticipant() const { return managedObject_; }

    // Newest first; empty when the participant has no events of that direction.
    std::vector<std::shared_ptr<KZMediaShareToEvent>>& mutableShareToEvents() override;
    std::vector<std::shared_ptr<KZMediaShareFromEvent>>& mutableShareFromEvents() override;

    static std::optional<std::string> managedObjectAttributeForMediaShareParticipantProperty(const std::string& key);
    static std::optional<std::string> mediaShareParticipantPropertyForManagedObjectAttribute(const std::string& attribute);
    static bool isNonBackedMediaItemProperty(const std::string& key);

    static Value valueForPropertyInManagedObject(const std::string& key, const NSManagedObjectPtr& object);
    static void setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                   const NSManagedObjectPtr& object);
    static void setPropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object);
    // Stored dates only move forward, and a stored id type is never replaced by the Facebook type (3).
    static bool updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                      const NSManagedObjectPtr& object);
    static bool updatePropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object);

    // Share type bit 4 gives the "to" events, else bit 2 the "from" events, sorted by the key; none when
    // there are none.
    static std::optional<std::vector<KZMediaEntityPtr>> mediaShareEventsFromMediaShareParticipant(
        const NSManagedObjectPtr& object, int shareType, const std::string& sortKey, int sortOrder);

private:
    NSManagedObjectPtr managedObject_;
    // The notification pool the participant was registered in, which its destructor leaves.
    std::shared_ptr<KZMediaLibraryNotificationPool> pool_;
};
