#include "app/UI/ViewController/KZSharedUIUtils.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// A null participant counts as the unknown kind, so it is no person. A kind missing from this list
// counts as a person, as email and cloud user do, so a new service kind must be added here and to
// the picture switch below.
bool isSharePerson(const KZMediaShareParticipantPtr& participant) {
    switch (participant ? participant->shareIDType() : KZMediaShareIDTypeUnknown) {
    case KZMediaShareIDTypeUnknown:
    case KZMediaShareIDTypeFacebook:
    case KZMediaShareIDTypeTwitter:
    case KZMediaShareIDTypeLink:
    case KZMediaShareIDTypeSMS: return false;
    default: return true;
    }
}

}  // namespace

std::shared_ptr<KZMediaPropertyPredicate> KZSharedUIUtils::sharedFilterPredicateForMediaShareState(int shareState) {
    // The match is exact: a state that combines both directions gets no predicate, just like the
    // not-shared state.
    if (shareState != KZMediaShareStateSharedByMe && shareState != KZMediaShareStateSharedWithMe) return nullptr;
    return KZMediaPropertyPredicate::predicateWithValue(Value(shareState), KZMediaItemPropertyShareState,
                                                        KZMediaPredicateComparisonTypeBitsSet);
}

int KZSharedUIUtils::shareStateForSharedFilterPredicate(const std::shared_ptr<KZMediaPropertyPredicate>& predicate) {
    if (!predicate) return KZMediaShareStateNotShared;
    if (predicate->comparisonType() == KZMediaPredicateComparisonTypeBitsSet) {
        // Compared as a whole, not bit by bit, so a value holding both bits falls through to not
        // shared.
        const auto value = predicate->value().integerValue();
        if (value == KZMediaShareStateSharedWithMe || value == KZMediaShareStateSharedByMe) return static_cast<int>(value);
    } else if (predicate->comparisonType() == KZMediaPredicateComparisonTypeIn) {
        // For participant filters the property alone gives the direction; the ids in the list are
        // not read.
        if (predicate->property() == KZMediaItemPropertySharedFromIDs) return KZMediaShareStateSharedWithMe;
        if (predicate->property() == KZMediaItemPropertySharedToIDs) return KZMediaShareStateSharedByMe;
    }
    return KZMediaShareStateNotShared;
}

std::optional<std::string> KZSharedUIUtils::sharedFilterNameForMediaShareState(int shareState) {
    if (shareState == KZMediaShareStateSharedByMe) return NSLocalizedString("MIDOVC_SHAREDFILTER_SHAREDBYME");
    if (shareState == KZMediaShareStateSharedWithMe) return NSLocalizedString("MIDOVC_SHAREDFILTER_SHAREDTOME");
    return std::nullopt;
}

std::optional<std::string> KZSharedUIUtils::sharedFilterNameForSharedFilterPredicate(
    const std::shared_ptr<KZMediaPropertyPredicate>& predicate) {
    // A null or unrelated predicate reads back as not shared, which has no name, so the result is
    // empty.
    return sharedFilterNameForMediaShareState(shareStateForSharedFilterPredicate(predicate));
}

int KZSharedUIUtils::placeholderImageIndexForShareId(const std::optional<std::string>& shareId) {
    if (!shareId || shareId->empty()) return 0;
    // Counting is in UTF-16 units, so a character beyond the basic plane adds two units to the
    // sum.
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(*shareId);
    std::uint16_t sum = 0;
    // The cast wraps the sum at 65536. As 65536 is not a multiple of 7, a wider sum would give
    // some ids another picture. For "ab", 97 + 98 = 195, and 195 % 7 = 6.
    for (int32_t i = 0; i < std::min<int32_t>(units.length(), 32); ++i) sum = static_cast<std::uint16_t>(sum + units.charAt(i));
    return sum % 7;
}

std::string KZSharedUIUtils::placeholderImageNameForShareId(const std::optional<std::string>& shareId) {
    // Indexes 0 to 6 become avatar_01 to avatar_07; the zero is literal text, which suits one
    // digit only.
    return KZStringWithFormat("avatar_0%d", {Value(placeholderImageIndexForShareId(shareId) + 1)});
}

UIImagePtr KZSharedUIUtils::placeholderImageForShareId(const std::optional<std::string>& shareId) {
    return UIImage::imageNamed(placeholderImageNameForShareId(shareId));
}

std::string KZSharedUIUtils::placeholderImageNameForShareParticipant(const KZMediaShareParticipantPtr& participant) {
    switch (participant ? participant->shareIDType() : KZMediaShareIDTypeUnknown) {
    case KZMediaShareIDTypeFacebook: return "avatar_facebook";
    case KZMediaShareIDTypeTwitter: return "avatar_twitter";
    case KZMediaShareIDTypeLink: return "avatar_sharedlink";
    case KZMediaShareIDTypeSMS: return "avatar_message";
    case KZMediaShareIDTypeUnknown: return "avatar_unknown";
    // A null participant was mapped to the unknown kind above, so the pointer is set here.
    default: return placeholderImageNameForShareId(participant->shareID());
    }
}

UIImagePtr KZSharedUIUtils::placeholderImageForShareParticipant(const KZMediaShareParticipantPtr& participant) {
    return UIImage::imageNamed(placeholderImageNameForShareParticipant(participant));
}

std::vector<KZMediaShareParticipantPtr> KZSharedUIUtils::sortedShareParticipants(
    const std::vector<KZMediaShareParticipantPtr>& participants) {
    std::vector<KZMediaShareParticipantPtr> sorted = participants;
    // Stable, so participants that compare equal keep the order the caller gave them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KZMediaShareParticipantPtr& a, const KZMediaShareParticipantPtr& b) {
        const bool aPerson = isSharePerson(a);
        const bool bPerson = isSharePerson(b);
        // Kind decides before name: when just one of the two is a person, that one goes first
        // whatever the names are.
        if (aPerson != bPerson) return aPerson;
        const std::string aName = a ? a->displayName().value_or("") : "";
        const std::string bName = b ? b->displayName().value_or("") : "";
        return localizedCompare(aName, bName) < 0;
    });
    return sorted;
}
