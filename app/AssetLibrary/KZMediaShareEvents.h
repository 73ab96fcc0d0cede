/*
 * Keeps share events in memory, outside any store. The template sends the item and participant
 * keys to two weak references and leaves the other keys to the KZMediaEntity base, so the typed
 * accessors, the property dictionary and copying see one set of properties. The key arrays tell it
 * which key has which role, and the two concrete classes bind it to one array each. Copying reads
 * properties() and feeds the result to the constructor of a new event.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"

// One share of an item: to a participant by the user, or to the user by a participant. Both kinds have
// the same shape over their own keys; detached events answer their item and participant from their
// properties, stored events from the store. The item and the participant own their events, so an event
// refers back to them weakly: a reference is answered while its object lives.
template <const char* const* Keys>
class KZMediaShareEvent : public KZMediaEntity {
public:
    KZMediaShareEvent() = default;
    // The virtual setValue called here is this class's own, even when a subclass is being built,
    // because the subclass part does not exist yet. An override further down does not see these
    // values.
    explicit KZMediaShareEvent(const ValueDictionary& properties) {
        for (const auto& [key, value] : properties) setValue(value, key);
    }

    std::string shareNote() const { return valueForProperty(Keys[0]).stringValue(); }
    void setShareNote(const std::string& note) { setValue(Value(note), Keys[0]); }
    // A missing date and a value of another type both give nullopt.
    std::optional<NSDate> shareDate() const {
        Value v = valueForProperty(Keys[1]);
        if (!v.isDate()) return std::nullopt;
        return *v.asDate();
    }
    void setShareDate(const NSDate& date) { setValue(Value(date), Keys[1]); }
    virtual KZMediaItemPtr shareItem() const { return valueForProperty(Keys[2]).template asObjectOf<KZMediaItem>(); }
    virtual KZMediaShareParticipantPtr shareParticipant() const {
        return valueForProperty(Keys[3]).template asObjectOf<KZMediaShareParticipant>();
    }

    Value valueForProperty(const std::string& key) const override {
        if (key == Keys[2]) return Value(item_.lock());
        if (key == Keys[3]) return Value(participant_.lock());
        return KZMediaEntity::valueForProperty(key);
    }
    // Storing the item or participant does not keep it alive; the caller must hold it elsewhere
    // for as long as the event should answer it.
    void setValue(const Value& value, const std::string& key) override {
        if (key == Keys[2]) {
            item_ = value.template asObjectOf<KZMediaItem>();
        } else if (key == Keys[3]) {
            participant_ = value.template asObjectOf<KZMediaShareParticipant>();
        } else {
            KZMediaEntity::setValue(value, key);
        }
    }
    // A reference whose object is gone is left out instead of being listed as null, so a copy made
    // after the item died has no item.
    ValueDictionary properties() const override {
        ValueDictionary all = KZMediaEntity::properties();
        if (auto item = item_.lock()) all[Keys[2]] = Value(item);
        if (auto participant = participant_.lock()) all[Keys[3]] = Value(participant);
        return all;
    }

private:
    // Strong pointers here would form a cycle with the owning item or participant, and neither
    // side would be freed.
    std::weak_ptr<KZMediaItem> item_;
    std::weak_ptr<KZMediaShareParticipant> participant_;
};

// The position gives the role: 0 note, 1 date, 2 item, 3 participant. Reordering one array would
// mix up properties without a compile error. The inline variable is one object across the program,
// so the template instance is the same type wherever it is used.
inline constexpr const char* KZMediaShareToEventKeys[] = {
    KZMediaShareToEventPropertyShareNote, KZMediaShareToEventPropertyShareDate, KZMediaShareToEventPropertyShareItem,
    KZMediaShareToEventPropertyShareParticipant};
inline constexpr const char* KZMediaShareFromEventKeys[] = {
    KZMediaShareFromEventPropertyShareNote, KZMediaShareFromEventPropertyShareDate,
    KZMediaShareFromEventPropertyShareItem, KZMediaShareFromEventPropertyShareParticipant};

class KZMediaShareToEvent : public KZMediaShareEvent<KZMediaShareToEventKeys> {
public:
    using KZMediaShareEvent::KZMediaShareEvent;
    static std::shared_ptr<KZMediaShareToEvent> mediaShareToEventWithProperties(const ValueDictionary& properties) {
        return std::make_shared<KZMediaShareToEvent>(properties);
    }
    KZMediaEntityPtr copy() const override { return std::make_shared<KZMediaShareToEvent>(properties()); }
};

class KZMediaShareFromEvent : public KZMediaShareEvent<KZMediaShareFromEventKeys> {
public:
    using KZMediaShareEvent::KZMediaShareEvent;
    static std::shared_ptr<KZMediaShareFromEvent> mediaShareFromEventWithProperties(const ValueDictionary& properties) {
        return std::make_shared<KZMediaShareFromEvent>(properties);
    }
    KZMediaEntityPtr copy() const override { return std::make_shared<KZMediaShareFromEvent>(properties()); }
};

using KZMediaShareToEventPtr = std::shared_ptr<KZMediaShareToEvent>;
using KZMediaShareFromEventPtr = std::shared_ptr<KZMediaShareFromEvent>;
