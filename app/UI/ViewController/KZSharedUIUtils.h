#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "platform/uikit/ui_image.h"

// What the sharing screens share: share states as query predicates and back, the filter names, the
// participants' placeholder pictures and their order. Class operations only.
class KZSharedUIUtils {
public:
    // Items whose share state has the bits 2 or 4; null for any other state.
    static std::shared_ptr<KZMediaPropertyPredicate> sharedFilterPredicateForMediaShareState(int shareState);
    // 2 or 4 for a share filter or a participant filter, 1 for anything else.
    static int shareStateForSharedFilterPredicate(const std::shared_ptr<KZMediaPropertyPredicate>& predicate);
    static std::optional<std::string> sharedFilterNameForMediaShareState(int shareState);
    static std::optional<std::string> sharedFilterNameForSharedFilterPredicate(
        const std::shared_ptr<KZMediaPropertyPredicate>& predicate);

    // One of seven pictures, always the same for one id: the first 32 UTF-16 units summed in 16 bits,
    // modulo 7; 0 for no id.
    static int placeholderImageIndexForShareId(const std::optional<std::string>& shareId);
    static std::string placeholderImageNameForShareId(const std::optional<std::string>& shareId);
    static UIImagePtr placeholderImageForShareId(const std::optional<std::string>& shareId);
    static std::string placeholderImageNameForShareParticipant(const KZMediaShareParticipantPtr& participant);
    static UIImagePtr placeholderImageForShareParticipant(const KZMediaShareParticipantPtr& participant);

    // Persons first, then by display name in the user's locale.
    static std::vector<KZMediaShareParticipantPtr> sortedShareParticipants(
        const std::vector<KZMediaShareParticipantPtr>& participants);
};
