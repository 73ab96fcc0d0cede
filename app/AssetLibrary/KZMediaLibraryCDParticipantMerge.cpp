#include <unordered_map>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"

std::vector<KZMediaShareParticipantPtr> KZMediaLibraryCDUtils::shareParticipantsFromItems(
    const std::vector<KZMediaItemPtr>& items, const std::string& sortKey) {
    std::vector<KZMediaShareParticipantPtr> participants;
    std::unordered_map<std::string, KZMediaShareParticipantPtr> byShareId;
    auto take = [&](const std::optional<std::vector<KZMediaShareParticipantPtr>>& found) {
        if (!found) return;
        for (const auto& participant : *found) {
            if (!participant) continue;
            const std::optional<std::string> shareId = participant->shareID();
            if (!shareId || shareId->empty()) continue;
            auto [kept, isNew] = byShareId.emplace(*shareId, participant);
            if (isNew) {
                participants.push_back(participant);
            } else if (kept->second != participant) {
                kept->second->updateEntityWithProperties(participant->properties());
            }
        }
    };
    for (const auto& item : items) {
        if (!item) continue;
        take(item->sharedTo());
        take(item->sharedFrom());
    }
    if (participants.size() < 2) return participants;
    return KZMediaLibrary::sortedEntityArrayFromEntities(participants, sortKey, KZMediaSortOrderAscending);
}
