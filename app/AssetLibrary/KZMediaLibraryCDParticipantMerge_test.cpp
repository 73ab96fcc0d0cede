#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"

namespace {

using Participants = std::vector<KZMediaShareParticipantPtr>;

KZMediaShareParticipantPtr mergeParticipant(Value shareId, const char* firstName, ValueDictionary more = {}) {
    if (shareId) more[KZMediaShareParticipantPropertyID] = shareId;
    more[KZMediaShareParticipantPropertyFirstName] = firstName;
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(more);
}

// A detached item shared to the recipients and from the senders; its events refer to the participants
// weakly, so the caller keeps them.
KZMediaItemPtr sharedItem(const Participants& recipients, const Participants& senders) {
    ValueArray toEvents, fromEvents;
    for (const auto& p : recipients) {
        toEvents.push_back(Value(KZMediaShareToEvent::mediaShareToEventWithProperties(
            {{KZMediaShareToEventPropertyShareParticipant, Value(p)}})));
    }
    for (const auto& p : senders) {
        fromEvents.push_back(Value(KZMediaShareFromEvent::mediaShareFromEventWithProperties(
            {{KZMediaShareFromEventPropertyShareParticipant, Value(p)}})));
    }
    ValueDictionary properties{{KZMediaItemPropertyPersistentID, "i"}};
    if (!toEvents.empty()) properties[KZMediaItemPropertyShareToEvents] = toEvents;
    if (!fromEvents.empty()) properties[KZMediaItemPropertyShareFromEvents] = fromEvents;
    return KZMediaItem::mediaItemWithProperties(properties);
}

TEST(ShareParticipantMerge, OneParticipantPerShareIdMergedIntoTheFirstAndSorted) {
    auto ann = mergeParticipant("u1", "Ann", {{KZMediaShareParticipantPropertyEmail, "ann@example.org"}});
    auto annAgain = mergeParticipant("u1", "Annie", {{KZMediaShareParticipantPropertyLastName, "Lee"}});
    auto ada = mergeParticipant("u2", "Ada");
    auto noId = mergeParticipant(Value(), "Nobody");
    auto emptyId = mergeParticipant("", "Empty");
    auto cem = mergeParticipant("u3", "Cem");
    const std::vector<KZMediaItemPtr> items{sharedItem({ann, emptyId}, {cem}), KZMediaItem::mediaItemWithProperties({}),
                                            sharedItem({annAgain}, {noId, ada, ann})};

    auto merged = KZMediaLibraryCDUtils::shareParticipantsFromItems(items, KZMediaShareParticipantPropertyFirstName);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0], ada);
    EXPECT_EQ(merged[1], ann) << "the first mergeParticipant of a share id is the one kept";
    EXPECT_EQ(merged[2], cem);
    // The kept mergeParticipant took the later copy's values and kept its own others.
    EXPECT_EQ(ann->firstName(), "Annie");
    EXPECT_EQ(ann->lastName(), "Lee");
    EXPECT_EQ(ann->email(), "ann@example.org");
}

TEST(ShareParticipantMerge, FewParticipantsComeBackUnsorted) {
    EXPECT_TRUE(KZMediaLibraryCDUtils::shareParticipantsFromItems({}, KZMediaShareParticipantPropertyFirstName).empty());
    auto only = mergeParticipant("u1", "Zed");
    auto dropped = mergeParticipant("", "Amy");
    auto single = KZMediaLibraryCDUtils::shareParticipantsFromItems({sharedItem({only, dropped}, {only})},
                                                                    KZMediaShareParticipantPropertyFirstName);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single.front(), only);
    EXPECT_EQ(only->firstName(), "Zed");
}

}  // namespace
