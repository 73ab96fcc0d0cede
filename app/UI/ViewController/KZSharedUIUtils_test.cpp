/*
 * Checks the pictures, order and filters that KZSharedUIUtils gives the sharing screens. The cases
 * are mostly tables run through one loop, and each failure message carries the case's input where
 * a bare value would not tell which one broke. Participants are built from property dictionaries
 * through a small helper, and each test gets a fresh environment from the fixture.
 */
#include "app/UI/ViewController/KZSharedUIUtils.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "tests/support/ui_test_environment.h"

namespace {

// The last name is left out of the dictionary when empty, so such a participant has no name
// property at all rather than a blank one.
KZMediaShareParticipantPtr participant(const std::string& shareId, int idType, const std::string& lastName = "") {
    ValueDictionary properties{{KZMediaShareParticipantPropertyID, shareId}, {KZMediaShareParticipantPropertyIDType, idType}};
    if (!lastName.empty()) properties[KZMediaShareParticipantPropertyLastName] = lastName;
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(properties);
}

class SharePresentationTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this is set up before the body runs
    // and torn down after it.
    UITestEnvironment environment{"share-presentation"};
};

TEST_F(SharePresentationTest, PlaceholdersFollowTheShareId) {
    const std::string thirtyTwo(32, 'q');
    // Worked by hand: "a" is 97, and 97 % 7 = 6; "b" is 98, which leaves 0; "ab" is 195, which
    // leaves 6. No id and an empty id both give 0, the same index as "b".
    const struct {
        std::optional<std::string> shareId;
        int index;
    } cases[] = {{std::string("a"), 6}, {std::string("b"), 0}, {std::nullopt, 0}, {std::string(), 0}, {std::string("ab"), 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(KZSharedUIUtils::placeholderImageIndexForShareId(c.shareId), c.index) << c.shareId.value_or("(none)");
        EXPECT_EQ(KZSharedUIUtils::placeholderImageNameForShareId(c.shareId), "avatar_0" + std::to_string(c.index + 1));
    }
    EXPECT_EQ(KZSharedUIUtils::placeholderImageIndexForShareId(thirtyTwo + "zzzzzzzz"),
              KZSharedUIUtils::placeholderImageIndexForShareId(thirtyTwo))
        << "only the first 32 characters count";
    // Swapping one unit within the first 32 must count: 32 times 113 is 3616, which leaves 4,
    // while 31 times 113 plus 122 is 3625, which leaves 6. Another letter could collide, since
    // there are just seven results.
    EXPECT_NE(KZSharedUIUtils::placeholderImageIndexForShareId(thirtyTwo.substr(1) + "z"),
              KZSharedUIUtils::placeholderImageIndexForShareId(thirtyTwo));

    // The id is "a" throughout, so the service kinds show that their fixed picture wins over the
    // id, while email and cloud user fall back to index 6, avatar_07.
    const struct {
        int idType;
        std::string image;
    } kinds[] = {{KZMediaShareIDTypeFacebook, "avatar_facebook"}, {KZMediaShareIDTypeTwitter, "avatar_twitter"},
                 {KZMediaShareIDTypeLink, "avatar_sharedlink"},   {KZMediaShareIDTypeSMS, "avatar_message"},
                 {KZMediaShareIDTypeUnknown, "avatar_unknown"},   {KZMediaShareIDTypeEmail, "avatar_07"},
                 {KZMediaShareIDTypeCloudUser, "avatar_07"}};
    for (const auto& k : kinds)
        EXPECT_EQ(KZSharedUIUtils::placeholderImageNameForShareParticipant(participant("a", k.idType)), k.image) << k.idType;
    EXPECT_EQ(KZSharedUIUtils::placeholderImageNameForShareParticipant(nullptr), "avatar_unknown");
}

TEST_F(SharePresentationTest, PeopleSortByNameBeforeServices) {
    auto facebook = participant("fb", KZMediaShareIDTypeFacebook);
    auto zed = participant("z@example.org", KZMediaShareIDTypeEmail, "zed");
    auto ann = participant("a@example.org", KZMediaShareIDTypeCloudUser, "Ann");
    auto link = participant("link", KZMediaShareIDTypeLink);
    // The input mixes persons and services and puts zed ahead of Ann, so both the grouping and the
    // name order have to move something. Facebook and link are expected in the order they went in.
    const auto sorted = KZSharedUIUtils::sortedShareParticipants({facebook, zed, link, ann});
    EXPECT_EQ(sorted, (std::vector<KZMediaShareParticipantPtr>{ann, zed, facebook, link}));
    EXPECT_TRUE(KZSharedUIUtils::sortedShareParticipants({}).empty());
}

TEST_F(SharePresentationTest, SharedFiltersReadBack) {
    const struct {
        int shareState;
        bool predicate;
        std::optional<std::string> name;
    } cases[] = {{KZMediaShareStateSharedByMe, true, "Shared by Me"},
                 {KZMediaShareStateSharedWithMe, true, "Shared with Me"},
                 {KZMediaShareStateNotShared, false, std::nullopt},
                 {KZMediaShareStateBoth, false, std::nullopt},
                 {0, false, std::nullopt}};
    for (const auto& c : cases) {
        auto predicate = KZSharedUIUtils::sharedFilterPredicateForMediaShareState(c.shareState);
        // An assertion that ends the test, so the read-back below does not run on a predicate of
        // the wrong kind.
        ASSERT_EQ(predicate != nullptr, c.predicate) << c.shareState;
        // States without a predicate pass null on, and null must read back as not shared, even for
        // the combined state and 0.
        EXPECT_EQ(KZSharedUIUtils::shareStateForSharedFilterPredicate(predicate), c.predicate ? c.shareState : int{KZMediaShareStateNotShared});
        EXPECT_EQ(KZSharedUIUtils::sharedFilterNameForSharedFilterPredicate(predicate), c.name);
        EXPECT_EQ(KZSharedUIUtils::sharedFilterNameForMediaShareState(c.shareState), c.name);
    }
    // Participant filters are not made by the utility itself, so they are built here; the id in
    // the list is arbitrary, as the property decides the result.
    auto fromPeople = KZMediaPropertyPredicate::predicateWithValue(Value(ValueArray{Value("x")}), KZMediaItemPropertySharedFromIDs,
                                                                   KZMediaPredicateComparisonTypeIn);
    auto toPeople = KZMediaPropertyPredicate::predicateWithValue(Value(ValueArray{Value("x")}), KZMediaItemPropertySharedToIDs,
                                                                 KZMediaPredicateComparisonTypeIn);
    EXPECT_EQ(KZSharedUIUtils::shareStateForSharedFilterPredicate(fromPeople), KZMediaShareStateSharedWithMe);
    EXPECT_EQ(KZSharedUIUtils::shareStateForSharedFilterPredicate(toPeople), KZMediaShareStateSharedByMe);
}

}  // namespace
