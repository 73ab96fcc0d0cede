/*
 * Builds the inputs of a reconciliation from plain strings by filling property dictionaries and
 * passing them to the factories of the KZMedia classes. The item and group builders accept a
 * dictionary of further properties. The event builders wrap their list in one Value, so a list of
 * shares can travel in such a dictionary. Participants come first, since both event builders take
 * them ready made.
 */
#pragma once

// Reports of devices as the reconciliation tests hand them over: detached items, groups, participants
// and share events. Events refer to their participants weakly, so a report keeps its participants.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "platform/foundation/ns_date.h"

namespace reconciliation_test {

// Keeps the order given and any duplicates; an empty list gives an empty array.
inline ValueArray texts(std::initializer_list<std::string> values) {
    ValueArray array;
    for (const std::string& value : values) array.emplace_back(value);
    return array;
}

inline KZMediaItemPtr item(const std::string& deviceId, const std::string& persistentId, const std::string& title,
                           ValueDictionary more = {}) {
    // Written after the caller's properties, so the ids passed as arguments win over the same keys
    // in `more`.
    more[KZMediaItemPropertyDeviceID] = Value(deviceId);
    more[KZMediaItemPropertyPersistentID] = Value(persistentId);
    // An empty title leaves the key out, so the item has no title property unless `more` brings
    // one.
    if (!title.empty()) more[KZMediaItemPropertyTitle] = Value(title);
    return KZMediaItem::mediaItemWithProperties(more);
}

inline KZMediaItemGroupPtr group(const std::string& deviceId, const std::string& persistentId, const std::string& name,
                                 std::vector<KZMediaItemPtr> items = {}, ValueDictionary more = {}) {
    more[KZMediaItemGroupPropertyDeviceID] = Value(deviceId);
    more[KZMediaItemGroupPropertyPersistentID] = Value(persistentId);
    // Unlike an item's title, the name is stored even when empty.
    more[KZMediaItemGroupPropertyName] = Value(name);
    return KZMediaItemGroup::mediaItemGroupWithMediaItems(std::move(items), more);
}

// A participant of this phone's owner, so the library's participant queries find it.
inline KZMediaShareParticipantPtr participant(const std::string& shareId, const std::string& email = "") {
    ValueDictionary properties{{KZMediaShareParticipantPropertyID, Value(shareId)},
                               {KZMediaShareParticipantPropertyOwnerID, Value(KZLocalDeviceIdentifier)}};
    // Without an email the key is absent, not an empty text.
    if (!email.empty()) properties[KZMediaShareParticipantPropertyEmail] = Value(email);
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(properties);
}

// "To" events (shared by the user) to the participants, dated and noted alike.
inline Value toEvents(const std::vector<KZMediaShareParticipantPtr>& recipients, const NSDate& date,
                      const std::string& note = "") {
    // One event per recipient, in order. No recipients gives a Value holding an empty array, not a
    // null Value.
    ValueArray events;
    for (const auto& recipient : recipients) {
        events.emplace_back(KZMediaShareToEvent::mediaShareToEventWithProperties(
            {{KZMediaShareToEventPropertyShareDate, Value(date)},
             {KZMediaShareToEventPropertyShareNote, Value(note)},
             {KZMediaShareToEventPropertyShareParticipant, Value(recipient)}}));
    }
    return Value(std::move(events));
}

// The counterpart for shares received. These events have no note key at all, whereas toEvents
// stores its note even when that is empty.
inline Value fromEvents(const std::vector<KZMediaShareParticipantPtr>& senders, const NSDate& date) {
    ValueArray events;
    for (const auto& sender : senders) {
        events.emplace_back(KZMediaShareFromEvent::mediaShareFromEventWithProperties(
            {{KZMediaShareFromEventPropertyShareDate, Value(date)},
             {KZMediaShareFromEventPropertyShareParticipant, Value(sender)}}));
    }
    return Value(std::move(events));
}

}  // namespace reconciliation_test
