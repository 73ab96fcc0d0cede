/*
 * Reads and writes a share participant's fields through the property bag of its base class and
 * builds the two texts shown for it. The getters go through valueForProperty() and the setters
 * through setValue(), so a subclass that overrides that pair changes where the data lives without
 * touching this code. displayName() is built on those getters, and sharedDisplayName() puts its
 * result into a localized sentence. Neither text is cached, so a changed property shows up at the
 * next call.
 */
#include "app/AssetLibrary/KZMediaShareParticipant.h"

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZOptionalValues.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// A missing string and an empty one count the same here, so an empty stored name falls through to
// the next choice in displayName().
bool nonEmpty(const std::optional<std::string>& s) {
    return s && !s->empty();
}

}  // namespace

std::optional<std::string> KZMediaShareParticipant::email() const {
    return optionalStringValue(valueForProperty(KZMediaShareParticipantPropertyEmail));
}
std::optional<std::string> KZMediaShareParticipant::shareIDTypeName() const {
    return optionalStringValue(valueForProperty(KZMediaShareParticipantPropertyIDTypeName));
}
std::optional<std::string> KZMediaShareParticipant::shareID() const {
    return optionalStringValue(valueForProperty(KZMediaShareParticipantPropertyID));
}
std::optional<std::string> KZMediaShareParticipant::ownerID() const {
    return optionalStringValue(valueForProperty(KZMediaShareParticipantPropertyOwnerID));
}
void KZMediaShareParticipant::setOwnerID(const std::string& ownerID) {
    setValue(Value(ownerID), KZMediaShareParticipantPropertyOwnerID);
}
std::optional<std::string> KZMediaShareParticipant::firstName() const {
    return optionalStringValue(valueForProperty(KZMediaShareParticipantPropertyFirstName));
}
std::optional<std::string> KZMediaShareParticipant::lastName() const {
    return optionalStringValue(valueForProperty(KZMediaShareParticipantPropertyLastName));
}
// A value of another kind, such as a plain string, gives an empty NSURL; a subclass that stores
// the address as text has to turn it back into a URL first.
NSURL KZMediaShareParticipant::imageURL() const {
    Value v = valueForProperty(KZMediaShareParticipantPropertyImageURL);
    return v.isURL() ? *v.asURL() : NSURL();
}
// The raw number is returned rather than the enum, so a number without an enumerator can come
// back. With no type set it reads as 0, the unknown type.
int KZMediaShareParticipant::shareIDType() const {
    return static_cast<int>(valueForProperty(KZMediaShareParticipantPropertyIDType).integerValue());
}
int KZMediaShareParticipant::status() const {
    return static_cast<int>(valueForProperty(KZMediaShareParticipantPropertyStatus).integerValue());
}
std::optional<NSDate> KZMediaShareParticipant::lastSharedToDate() const {
    return optionalDateValue(valueForProperty(KZMediaShareParticipantPropertyLastSharedToDate));
}
void KZMediaShareParticipant::setLastSharedToDate(const NSDate& date) {
    setValue(Value(date), KZMediaShareParticipantPropertyLastSharedToDate);
}
std::optional<NSDate> KZMediaShareParticipant::lastSharedFromDate() const {
    return optionalDateValue(valueForProperty(KZMediaShareParticipantPropertyLastSharedFromDate));
}
void KZMediaShareParticipant::setLastSharedFromDate(const NSDate& date) {
    setValue(Value(date), KZMediaShareParticipantPropertyLastSharedFromDate);
}

// Types that stand for a service or a channel take a fixed localized name. Email, cloud user and
// unlisted numbers leave the switch and are named from the person's own fields.
std::optional<std::string> KZMediaShareParticipant::displayName() const {
    switch (shareIDType()) {
    case KZMediaShareIDTypeUnknown: {
        auto name = shareIDTypeName();
        return nonEmpty(name) ? *name : NSLocalizedString("SH_SHARE_UNKNOWN");
    }
    case KZMediaShareIDTypeFacebook: return NSLocalizedString("SH_FACEBOOK");
    case KZMediaShareIDTypeTwitter: return NSLocalizedString("SH_TWITTER");
    case KZMediaShareIDTypeLink: return NSLocalizedString("SH_SHARE_LINK");
    case KZMediaShareIDTypeSMS: return NSLocalizedString("SH_SHARE_MESSAGE");
    default: break;
    }
    // Both names win over one, and one name wins over the address: "Ann" and "Lee" give "Ann Lee",
    // "Ann" with an email gives "Ann".
    auto first = firstName(), last = lastName();
    if (nonEmpty(first) && nonEmpty(last)) return *first + " " + *last;
    if (nonEmpty(last)) return *last;
    if (nonEmpty(first)) return *first;
    auto address = email();
    if (!address) return std::nullopt;
    return address->substr(0, address->find('@'));
}

// The unknown type has no case here: it goes through the format below, so a type name of "weibo"
// reads "Shared with weibo".
std::string KZMediaShareParticipant::sharedDisplayName() const {
    switch (shareIDType()) {
    case KZMediaShareIDTypeFacebook: return NSLocalizedString("SH_SHARED_FACEBOOK");
    case KZMediaShareIDTypeTwitter: return NSLocalizedString("SH_SHARED_TWITTER");
    case KZMediaShareIDTypeLink: return NSLocalizedString("SH_SHARED_LINK");
    case KZMediaShareIDTypeSMS: return NSLocalizedString("SH_SHARED_SMS");
    default: break;
    }
    std::string format = NSLocalizedString("SH_SHARED_TO_FORMATTED");
    // A participant with nothing to show leaves an empty name, which gives "Shared with " and not
    // a failure.
    std::string name = displayName().value_or("");
    // A translation without the marker is returned unchanged, as replace() would throw if given
    // npos. The 2 is the length of "%@", and just the first marker is filled.
    std::size_t marker = format.find("%@");
    if (marker == std::string::npos) return format;
    return format.replace(marker, 2, name);
}
