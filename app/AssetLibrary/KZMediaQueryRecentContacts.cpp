/*
 * Turns one query for share participants into a ranked contact list. The query callback filters
 * its results through isProposable, which in turn asks isExcludedSender, then splits them by which
 * share date is set, sorts each part and joins them. The completion travels into that callback by
 * move, and the early exit for a missing library calls it directly instead.
 */
#include <algorithm>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// The cloud service's own sender addresses, which are never proposed as contacts.
const char* const kExcludedSendersKey = "recentContactsExcludedSenders";

bool isExcludedSender(const std::optional<std::string>& email, const Value& excluded) {
    // A participant without an e-mail, or a setting that holds no array, excludes nobody.
    if (!email || !excluded.isArray()) return false;
    for (const Value& address : *excluded.asArray()) {
        // The match is exact, so an address differing only in letter case is not excluded.
        if (address.isString() && *address.asString() == *email) return true;
    }
    return false;
}

bool isProposable(const KZMediaShareParticipant& participant, const Value& excluded) {
    switch (participant.shareIDType()) {
    case KZMediaShareIDTypeUnknown:
    case KZMediaShareIDTypeFacebook:
    case KZMediaShareIDTypeTwitter:
    case KZMediaShareIDTypeLink:
    case KZMediaShareIDTypeSMS:
        return false;
    // Types not listed above pass, so a newly added share ID type is proposable until it gets a
    // case here.
    default:
        break;
    }
    return participant.status() != KZMediaShareParticipantStatusBlocked && !isExcludedSender(participant.email(), excluded);
}

}  // namespace

void KZMediaQuery::getRecentContactsWithCompletion(RecentContactsCompletion completion) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) {
        completion(std::nullopt, NSError::errorWithDomain("MirovoMediaLibraryErrors", -1,
                                                          {{NSLocalizedDescriptionKey, Value("The library is not open.")}}));
        return;
    }
    auto query = queryForAllShareParticipantsSortedBy(KZMediaShareParticipantPropertyLastSharedToDate);
    library->executeQuery(query, [completion = std::move(completion)](
                                     const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
        if (error || !results) {
            completion(std::nullopt, error);
            return;
        }
        Value excluded = NSUserDefaults::standardUserDefaults()->arrayForKey(kExcludedSendersKey);
        std::vector<KZMediaShareParticipantPtr> sharedTo, sharedFrom;
        for (const auto& entity : *results) {
            auto participant = std::dynamic_pointer_cast<KZMediaShareParticipant>(entity);
            if (!participant || !isProposable(*participant, excluded)) continue;
            // The shared-to date wins: a participant with both dates lands only in the first list,
            // which keeps the joined list free of repeats. One with neither date is dropped.
            if (participant->lastSharedToDate()) {
                sharedTo.push_back(participant);
            } else if (participant->lastSharedFromDate()) {
                sharedFrom.push_back(participant);
            }
        }
        // The swapped operands sort descending: days 3, 7, 5 become 7, 5, 3. Dereferencing relies
        // on the split above, which admits only participants whose date is set.
        std::stable_sort(sharedTo.begin(), sharedTo.end(),
                         [](const auto& a, const auto& b) { return *b->lastSharedToDate() < *a->lastSharedToDate(); });
        std::stable_sort(sharedFrom.begin(), sharedFrom.end(),
                         [](const auto& a, const auto& b) { return *b->lastSharedFromDate() < *a->lastSharedFromDate(); });
        sharedTo.insert(sharedTo.end(), sharedFrom.begin(), sharedFrom.end());
        completion(sharedTo, nullptr);
    });
}
