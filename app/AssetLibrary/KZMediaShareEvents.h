#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"

// One share of an item: to a participant by the user, or to the user by a participant. Both kinds have
// the same shape over their own keys; detached events answer their item and participant from the bag,
// stored events from the store.
template <const char* const* Keys>
class KZMediaShareEvent : public KZMediaEntity {
public:
    using KZMediaEntity::KZMediaEntity;

    std::string shareNote() const { return valueForProperty(Keys[0]).stringValue(); }
    void setShareNote(const std::string& note) { setValue(Value(note), Keys[0]); }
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
};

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
