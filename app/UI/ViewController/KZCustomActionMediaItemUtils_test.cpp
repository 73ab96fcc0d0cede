/*
 * Checks placeholder items in two ways: by building them in memory from their property dictionary,
 * and by storing them in a library and then asking for them or deleting them. The fixture's
 * helpers turn the callback-style calls into plain answers by pumping until the callback has run,
 * so a test reads as a simple sequence. Stored placeholders carry the identifier of the world's
 * phone, because the lookup and the deletion look for the phone's items.
 */
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "tests/support/action_test_world.h"

namespace {

using action_test::ActionTestWorld;

class PlaceholderTest : public ::testing::Test {
protected:
    // Builds the item straight from the properties without inserting it into the library, so tests
    // that use it need no pumping.
    KZMediaItemPtr placeholder(const std::string& action, std::optional<std::string> title = std::nullopt) {
        return KZMediaItem::mediaItemWithProperties(KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(
            action, NSDate::dateWithTimeIntervalSince1970(1.7e9), KZLocalDeviceIdentifier, title));
    }
    // Stores the placeholder of the action in the library.
    void store(const std::string& action) {
        // Turns true in the completion of the save, which itself starts in the completion of the
        // insertion, so one wait covers both steps.
        bool saved = false;
        world.library->insertItemWithProperties(
            KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(action, NSDate::date(),
                                                                                   world.phone->identifier(), "Tile"),
            [&](const KZMediaItemPtr&, const NSErrorPtr&) { world.library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; }); });
        // ASSERT_TRUE needs a function returning void and leaves only this helper when it fails;
        // the calling test goes on.
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return saved; }));
    }
    std::optional<bool> deleted(const std::string& action) {
        // Stays empty until the completion runs, which keeps "no answer" apart from the answer
        // false.
        std::optional<bool> answer;
        int calls = 0;
        KZCustomActionMediaItemUtils::deleteCustomActionMediaItemForAction(action, [&](bool done) {
            answer = done;
            ++calls;
        });
        ActionTestWorld::pumpUntil([&] { return answer.has_value(); });
        // One more round of pumping gives a second completion the chance to arrive, so that the
        // count below can catch it.
        ActionTestWorld::pump();
        EXPECT_EQ(calls, 1);
        return answer;
    }
    std::optional<bool> recordedVideoExists() {
        std::optional<bool> answer;
        KZCustomActionMediaItemUtils::recordedVideoCustomActionMediaItem([&](bool exists) { answer = exists; });
        ActionTestWorld::pumpUntil([&] { return answer.has_value(); });
        // An empty result equals neither true nor false, so a lookup that never answers fails the
        // caller's comparison.
        return answer;
    }

    ActionTestWorld world{"placeholders"};
};

TEST_F(PlaceholderTest, TheActionTravelsInTheAssetURL) {
    const NSURL url = KZCustomActionMediaItemUtils::assetUrlForAction(kCustomAction_ViewDevices);
    EXPECT_EQ(url.absoluteString(), "kzaction:///ViewDevices");
    EXPECT_EQ(KZCustomActionMediaItemUtils::actionFromActionUrl(url), "ViewDevices");
    // The file URL ends in the same component, ViewDevices, so only its scheme can be the reason
    // for the empty result.
    EXPECT_FALSE(KZCustomActionMediaItemUtils::actionFromActionUrl(NSURL::fileURLWithPath("/tmp/ViewDevices")));

    auto tile = placeholder(kCustomAction_RecordVideo, "Capture");
    EXPECT_TRUE(KZCustomActionMediaItemUtils::isCustomActionMediaItem(tile));
    EXPECT_EQ(KZCustomActionMediaItemUtils::customActionForMediaItem(tile), kCustomAction_RecordVideo);
    EXPECT_TRUE(KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(tile, kCustomAction_RecordVideo));
    EXPECT_FALSE(KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(tile, kCustomAction_ViewDevices));
    EXPECT_FALSE(KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(tile, ""));
    EXPECT_EQ(tile->persistentId(), "kzaction:///RecordVideo");
    EXPECT_EQ(tile->title(), "Capture");

    // The scheme alone makes no placeholder: the media type bit does.
    auto video = world.item(world.phone, "Video", {{KZMediaItemPropertyAssetURL, Value(url)}});
    EXPECT_FALSE(KZCustomActionMediaItemUtils::isCustomActionMediaItem(video));
    EXPECT_FALSE(KZCustomActionMediaItemUtils::isCustomActionMediaItem(world.collection(world.cloud, "Trips", {})));
}

TEST_F(PlaceholderTest, PropertiesHoldExactlySevenEntriesAndAnEmptyTitleWhenNone) {
    const auto properties = KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(
        kCustomAction_CloudSignIn, NSDate::dateWithTimeIntervalSince1970(5), "dev", std::nullopt);
    // The seven are the asset URL, persistent id, media type, two dates, device and title. A
    // missing title is stored as an empty text, so the count does not drop to six.
    EXPECT_EQ(properties.size(), 7u);
    EXPECT_EQ(properties.at(KZMediaItemPropertyTitle).stringValue(), "");
    EXPECT_EQ(properties.at(KZMediaItemPropertyMediaType).integerValue(), 0x1000000);
    EXPECT_EQ(properties.at(KZMediaItemPropertyPersistentID).stringValue(), "kzaction:///CloudSignIn");
    EXPECT_EQ(properties.at(KZMediaItemPropertyDeviceID).stringValue(), "dev");
}

TEST_F(PlaceholderTest, ImagesByAction) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {kCustomAction_CloudSignIn, "promo-tiles-cloud"},     {kCustomAction_ViewDevices, "promo-transfer"},
        {kCustomAction_WebVideosSunday, "dailyvideo-sunday"}, {kCustomAction_WebVideosSpacer, std::nullopt},
        {"SomethingElse", std::nullopt},
    };
    for (const auto& [action, name] : cases) {
        auto tile = placeholder(action);
        EXPECT_EQ(KZCustomActionMediaItemUtils::actionImageNameForMediaItem(tile), name) << action;
        // An image must exist exactly when a name does, so a name without a matching bundle image
        // fails here.
        EXPECT_EQ(KZCustomActionMediaItemUtils::actionImageForMediaItem(tile) != nullptr, name.has_value()) << action;
    }
}

TEST_F(PlaceholderTest, DeletingFindsThePhonesPlaceholderOnce) {
    // Finding nothing still has to run the completion, with false.
    EXPECT_EQ(deleted(kCustomAction_ViewAllVideos), false) << "nothing to delete";
    EXPECT_EQ(recordedVideoExists(), false);
    store(kCustomAction_RecordVideo);
    // The second placeholder shows that a deletion goes by action: it must survive the removal of
    // the first and still be deletable at the end.
    store(kCustomAction_ViewAllVideos);
    EXPECT_EQ(recordedVideoExists(), true);
    EXPECT_EQ(deleted(kCustomAction_RecordVideo), true);
    EXPECT_EQ(recordedVideoExists(), false);
    EXPECT_EQ(deleted(kCustomAction_RecordVideo), false);
    EXPECT_EQ(deleted(kCustomAction_ViewAllVideos), true);
}

}  // namespace
