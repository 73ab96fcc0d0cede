/*
 * Declares the in-memory form of a share participant together with the numbers used for its type,
 * status and share state. Plain fields live in the property bag of KZMediaEntity, while the two
 * event lists are separate members. The lists are reached through virtual mutable accessors, which
 * lets a store-backed subclass fill them at first use. The const accessors go through the same
 * virtuals and so see the same lists.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_url.h"

// These numbers are kept in property bags and in stored objects as plain integers, so changing one
// changes the meaning of data already written.
enum KZMediaShareIDType : int {
    KZMediaShareIDTypeUnknown = 0,
    KZMediaShareIDTypeEmail = 1,
    KZMediaShareIDTypeCloudUser = 2,
    KZMediaShareIDTypeFacebook = 3,
    KZMediaShareIDTypeTwitter = 4,
    KZMediaShareIDTypeLink = 5,
    KZMediaShareIDTypeSMS = 6,
};

// 1 not shared, 2 shared by the user, 4 shared with the user, 6 both.
enum KZMediaShareState : int {
    KZMediaShareStateNotShared = 1,
    KZMediaShareStateSharedByMe = 2,
    KZMediaShareStateSharedWithMe = 4,
    KZMediaShareStateBoth = 6,
};

// As with the type, the number is what gets stored; status() returns it as an int without checking
// that it is one of these.
enum KZMediaShareParticipantStatus : int {
    KZMediaShareParticipantStatusActive = 1,
    KZMediaShareParticipantStatusDeleted = 2,
    KZMediaShareParticipantStatusBlocked = 3,
};

// Declarations are enough here because the lists hold shared pointers.
class KZMediaShareToEvent;
class KZMediaShareFromEvent;

// One person or target items were shared with, or who shared items with the user.
class KZMediaShareParticipant : public KZMediaEntity {
public:
    using KZMediaEntity::KZMediaEntity;
    // The properties go to the inherited constructor; the event lists start empty.
    static std::shared_ptr<KZMediaShareParticipant> mediaShareParticipantWithProperties(const ValueDictionary& properties) {
        return std::make_shared<KZMediaShareParticipant>(properties);
    }

    // Copies the properties but not the event lists. As properties() is virtual, a subclass
    // without its own copy() yields a plain in-memory participant with the values read at that
    // moment.
    KZMediaEntityPtr copy() const override { return std::make_shared<KZMediaShareParticipant>(properties()); }

    std::optional<std::string> email() const;
    std::optional<std::string> shareIDTypeName() const;
    std::optional<std::string> shareID() const;
    std::optional<std::string> ownerID() const;
    void setOwnerID(const std::string& ownerID);
    std::optional<std::string> firstName() const;
    std::optional<std::string> lastName() const;
    NSURL imageURL() const;
    int shareIDType() const;
    int status() const;
    std::optional<NSDate> lastSharedToDate() const;
    void setLastSharedToDate(const NSDate& date);
    std::optional<NSDate> lastSharedFromDate() const;
    void setLastSharedFromDate(const NSDate& date);

    virtual std::vector<std::shared_ptr<KZMediaShareToEvent>>& mutableShareToEvents() { return shareToEvents_; }
    virtual std::vector<std::shared_ptr<KZMediaShareFromEvent>>& mutableShareFromEvents() { return shareFromEvents_; }
    // Not a const method, since the virtual call behind it may load the list.
    const std::vector<std::shared_ptr<KZMediaShareToEvent>>& shareToEvents() { return mutableShareToEvents(); }
    const std::vector<std::shared_ptr<KZMediaShareFromEvent>>& shareFromEvents() { return mutableShareFromEvents(); }
    // Writes the member directly, without the virtual accessor. In a subclass that loads when the
    // list is empty, setting an empty list therefore leads to a new load at the next access.
    void setMutableShareToEvents(std::vector<std::shared_ptr<KZMediaShareToEvent>> events) { shareToEvents_ = std::move(events); }
    void setMutableShareFromEvents(std::vector<std::shared_ptr<KZMediaShareFromEvent>> events) {
        shareFromEvents_ = std::move(events);
    }

    // The name screens list the participant by; null when there is nothing to show.
    std::optional<std::string> displayName() const;
    // The line telling to whom an item was shared.
    std::string sharedDisplayName() const;

private:
    // The participant owns its events. Events must not own the participant in return, or neither
    // would ever be freed.
    std::vector<std::shared_ptr<KZMediaShareToEvent>> shareToEvents_;
    std::vector<std::shared_ptr<KZMediaShareFromEvent>> shareFromEvents_;
};

using KZMediaShareParticipantPtr = std::shared_ptr<KZMediaShareParticipant>;
