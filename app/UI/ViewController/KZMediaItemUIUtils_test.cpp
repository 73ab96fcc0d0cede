/*
 * Checks the presentation of items, entities and groups against items built in an ActionTestWorld
 * that each test gets anew. Tables pair inputs with the expected answer and stream a mark of the
 * row into the failure message. The clock, locale, size estimate and an upload setting are
 * process-wide, so the tests set the values they depend on before asking.
 */
#include "app/UI/ViewController/KZMediaItemUIUtils.h"

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "platform/foundation/ns_locale.h"
#include "platform/uikit/ui_image.h"
#include "tests/support/action_test_world.h"

namespace {

using action_test::ActionTestWorld;
using ItemUI = KZMediaItemUIUtils;

class MediaItemPresentationTest : public ::testing::Test {
protected:
    KZMediaItemPtr onPhone(const std::string& title, int location, ValueDictionary extra = {}) {
        extra[KZMediaItemPropertyLocalFileLocation] = location;
        return world.item(world.phone, title, std::move(extra));
    }
    // The source is the cloud and the destination the phone, the pair that
    // isMediaItemDownloadingFromCloud() looks for.
    void downloading(const KZMediaItemPtr& item) {
        world.transfers.manager->enqueueTransfer(
            std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeDownload, item, world.cloud, world.phone));
    }

    ActionTestWorld world{"media-item-presentation"};
};

TEST_F(MediaItemPresentationTest, DatesOfThisYearShowTheDayOthersTheYear) {
    // Month names depend on the locale, so it is fixed before any text is compared.
    NSLocale::setCurrentLocaleIdentifier("en_US");
    const NSCalendar& calendar = ItemUI::currentCalendar();
    const auto at = [&](int year, int month, int day) { return *calendar.dateFromComponents({year, month, day, 12, 0, 0}); };
    // One day lies between this clock and 31 December 2025, which proves that the year decides and
    // not the age. The provider holds references to locals, so it must be replaced before the test
    // returns.
    ItemUI::setCurrentDateProvider([&] { return at(2026, 1, 1); });
    EXPECT_EQ(ItemUI::formattedDate(at(2025, 12, 31)), "December 2025");
    EXPECT_EQ(ItemUI::formattedDate(at(2026, 1, 1)), "January 1");
    ItemUI::setCurrentDateProvider([&] { return at(2026, 12, 31); });
    EXPECT_EQ(ItemUI::formattedDate(at(2026, 3, 5)), "March 5");
    EXPECT_EQ(ItemUI::formattedDate(std::nullopt), std::nullopt);
    // The clock still stands at 31 December 2026, so a 2024 insertion date is shown with its year.
    auto item = onPhone("dated", 1, {{KZMediaItemPropertyLibraryInsertionDate, Value(at(2024, 7, 9))}});
    EXPECT_EQ(KZMediaEntityUIUtils::formattedLibraryInsertionDateForMediaEntity(item), "July 2024");
    // An empty provider brings back the system's date and drops the references to this test's
    // locals.
    ItemUI::setCurrentDateProvider(nullptr);
    NSLocale::setCurrentLocaleIdentifier("");
}

TEST_F(MediaItemPresentationTest, TheSourceIcon) {
    auto cloudCopy = [&](const std::string& title, ValueDictionary extra = {}) {
        // The title doubles as the global id, so a phone copy and a cloud copy of one title share
        // an id as copies of one item do.
        extra[KZMediaItemPropertyGlobalPersistentID] = title;
        return world.item(world.cloud, title, std::move(extra));
    };
    auto local = [&](const std::string& title, int location, ValueDictionary extra = {}) {
        extra[KZMediaItemPropertyGlobalPersistentID] = title;
        return onPhone(title, location, std::move(extra));
    };
    // Share state 4 is shared with me and nothing else, which makes the cloud bit of these items
    // not count.
    const ValueDictionary sharedOnly{{KZMediaItemPropertyShareState, 4}};
    // Location 8 is the camera roll, 4 the iTunes library and 1 neither, hence the three local
    // icons. In "sc" the cloud copy is discounted and the phone's icon remains; in "so" nothing
    // remains, so no icon. The two bookmarked rows show the order: cloud beats the bookmark, the
    // bookmark beats web videos.
    const struct {
        const char* what;
        KZMediaItemPtr item;
        int style;
        unsigned filter;
        std::optional<std::string> icon;
    } cases[] = {
        {"cloud only", cloudCopy("c"), 0, 0, "icn-overlay-cloud"},
        {"camera roll and cloud", ActionTestWorld::virtualItem({local("cc", 8), cloudCopy("cc")}), 0, 0, "icn-overlay-camera-cloud"},
        {"imported and cloud", ActionTestWorld::virtualItem({local("ic", 1), cloudCopy("ic")}), 0, 0, "icn-overlay-tablet-cloud"},
        {"shared to me, also on the phone", ActionTestWorld::virtualItem({local("sc", 1, sharedOnly), cloudCopy("sc", sharedOnly)}), 0,
         0, "icn-overlay-tablet"},
        {"camera roll", local("r", 8), 0, 0, "icn-overlay-cameraroll"},
        {"music library", local("m", 4), 1, 0, "icn-overlay-itunes_dark"},
        {"imported", local("i", 1), 0, 0, "icn-overlay-tablet"},
        {"desktop", world.item(world.desktop, "d"), 0, 0, "icn-overlay-pc"},
        {"bookmarked on the cloud", cloudCopy("b", {{KZMediaItemPropertyFlags, 1}}), 0, 0, "icn-overlay-cloud"},
        {"bookmarked web video", world.item(world.webVideo, "bw", {{KZMediaItemPropertyFlags, 1}}), 0, 0, "icn-overlay-bookmark"},
        {"web video", world.item(world.webVideo, "w"), 1, 0, "icn-overlay-web-videos_dark"},
        {"facebook", world.item(world.facebook, "f"), 0, 0, "icn-overlay-facebook"},
        {"shared to me on the cloud alone", cloudCopy("so", sharedOnly), 0, 0, std::nullopt},
        {"nowhere connected, other phone filter", world.item(world.server, "n"), 0, KZDeviceType_Mobile, "icn-overlay-tablet-connect"},
        {"a mask ignores the filter", world.item(world.desktop, "dm"), 0, KZDeviceType_Cloud, "icn-overlay-pc"},
    };
    // The masks are read in the loop below, so the state has to be set by now. Row "n" gets its
    // icon from the filter, which is used only for a mask of 0.
    world.server->setState(KZDeviceState_Reachable);
    for (const auto& c : cases) {
        EXPECT_EQ(ItemUI::deviceSourceImageNameForMediaItem(c.item, c.style, c.filter), c.icon) << c.what;
        // Catches a name that is chosen as expected but has no image behind it, dark variants
        // included.
        if (c.icon) EXPECT_TRUE(UIImage::imageNamed(*c.icon)) << *c.icon << " is in the bundle";
    }
}

TEST_F(MediaItemPresentationTest, CallToActionAndMediaTypeIcons) {
    auto recorded = world.item(world.cloud, "recorded", {{KZMediaItemPropertyMediaType, 0x4000}});
    auto resumable = onPhone("resumable", 4, {{KZMediaItemPropertyLastPlayedPosition, 30.0}});
    auto fresh = onPhone("fresh", 4);
    EXPECT_EQ(ItemUI::callToActionStateForMediaItem(recorded), KZMediaItemCallToActionStateShare);
    EXPECT_EQ(ItemUI::callToActionStateForMediaItem(resumable), KZMediaItemCallToActionStateResume);
    EXPECT_EQ(ItemUI::callToActionStateForMediaItem(fresh), KZMediaItemCallToActionStatePlay);
    // Sharing is refused on all three devices. With no position to resume from, the recorded video
    // then falls through to play.
    world.cloud->script.answers["canShareMediaItem"] = [](const KZMediaItemPtr&) { return false; };
    world.twitter->script.answers["canShareMediaItem"] = [](const KZMediaItemPtr&) { return false; };
    world.facebook->script.answers["canShareMediaItem"] = [](const KZMediaItemPtr&) { return false; };
    EXPECT_EQ(ItemUI::callToActionStateForMediaItem(recorded), KZMediaItemCallToActionStatePlay) << "may not be shared";

    const struct {
        unsigned controlState;
        std::optional<std::string> image;
    } states[] = {{0, "icon-hero-resume-progress-normal"}, {1, "icon-hero-resume-progress-highlight"}, {2, std::nullopt}};
    for (const auto& c : states) {
        // Declared inside the loop, so control state 2 shows that the image name is left unset
        // while the text is still written.
        std::optional<std::string> image, text;
        ItemUI::callToActionImage(&image, &text, resumable, c.controlState);
        EXPECT_EQ(image, c.image) << c.controlState;
        EXPECT_EQ(text, NSLocalizedString("RVC_HEROACTION_RESUME"));
    }
    EXPECT_EQ(ItemUI::mediaTypeImageNameForMediaItem(onPhone("song", 4, {{KZMediaItemPropertyMediaType, 1}})), "icn_overlay_music");
    EXPECT_EQ(ItemUI::mediaTypeImageNameForMediaItem(onPhone("photo", 8, {{KZMediaItemPropertyMediaType, 0x10000}})),
              "icn_overlay_photo");
    // 0x101 has a video bit and an audio bit; the video test comes first and gives no icon.
    EXPECT_EQ(ItemUI::mediaTypeImageNameForMediaItem(onPhone("video", 8, {{KZMediaItemPropertyMediaType, 0x101}})), std::nullopt);
}

TEST_F(MediaItemPresentationTest, CollectionsCountTheirItemsAndTellWhetherTheyDownload) {
    EXPECT_EQ(KZMediaItemGroupUIUtils::itemCountStringForGroup(world.collection(world.cloud, "empty", {})), "0 items");
    EXPECT_EQ(KZMediaItemGroupUIUtils::itemCountStringForGroup(world.collection(world.cloud, "one", {world.item(world.cloud, "x")})),
              NSLocalizedString("CVC_ITEM"));
    EXPECT_EQ(KZMediaItemGroupUIUtils::groupTypeImageNameForMediaItemGroup(world.collection(world.cloud, "c", {})), "icn-collection");
    EXPECT_EQ(KZMediaItemGroupUIUtils::groupTypeImageNameForMediaItemGroup(world.collection(world.drive, "d", {})), "icn-folder");

    auto busy = world.item(world.cloud, "busy");
    auto idle = world.item(world.cloud, "idle");
    auto music = onPhone("music", 4);
    downloading(busy);
    // A group counts as downloading only if one item is on its way and none is left that could
    // still be downloaded: busy with the phone's music passes, while idle beside busy makes it
    // false.
    const struct {
        const char* what;
        std::vector<KZMediaItemPtr> items;
        bool downloading;
    } cases[] = {
        {"downloading and not downloadable", {busy, music}, true},
        {"one still downloadable", {busy, idle}, false},
        {"nothing downloading", {idle, music}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        auto group = world.collection(world.cloud, c.what, c.items);
        EXPECT_EQ(KZMediaItemGroupUIUtils::isMediaGroupDownloadingFromCloud(group), c.downloading) << c.what;
        EXPECT_EQ(KZMediaEntityUIUtils::isMediaEntityDownloadingFromCloud(group), c.downloading) << c.what;
    }
    EXPECT_TRUE(ItemUI::isMediaItemDownloadingFromCloud(busy));
    // The same transfer seen by destination: it runs to the phone, so asking for the desktop gives
    // false.
    EXPECT_TRUE(ItemUI::doesMediaItemHaveActiveTransfersToDevice(busy, world.phone));
    EXPECT_FALSE(ItemUI::doesMediaItemHaveActiveTransfersToDevice(busy, world.desktop));
}

TEST_F(MediaItemPresentationTest, SizesAndRevirtualization) {
    // The estimate is 1000 times the quality, so the result tells which quality was used: 5000 for
    // the argument 5, 3000 for the stored setting 3 that the collection's size takes.
    KZTranscodingManager::setSizeEstimate([](const KZMediaItemPtr&, int quality) { return 1000u * static_cast<unsigned>(quality); });
    NSUserDefaults::standardUserDefaults()->setInteger(3, "uploadQualityCameraVideos");
    auto camera = onPhone("camera", 8, {{KZMediaItemPropertyAssetFileSize, 999999}});
    auto file = onPhone("file", 1, {{KZMediaItemPropertyAssetFileSize, 2048}});
    EXPECT_EQ(ItemUI::estimatedSizeForMediaItem(camera, 5), 5000u);
    EXPECT_EQ(ItemUI::estimatedSizeForMediaItem(file, 5), 2048u);
    EXPECT_EQ(KZMediaEntityUIUtils::estimatedSizeForMediaEntity(world.collection(world.phone, "both", {camera, file})), 3000u + 2048u);
    EXPECT_EQ(ItemUI::formattedSizeForMediaItem(file), KZStorageUIUtils::storageFormattedFromBytes(2048));
    EXPECT_TRUE(ItemUI::devicesWithType(KZDeviceType_Cloud, file).empty());
    EXPECT_EQ(ItemUI::devicesWithType(KZDeviceType_Local, file), (std::vector<KZDevicePtr>{world.phone}));

    // Starts non-null, so the later null proves that the completion wrote it.
    KZMediaItemPtr found = file;
    NSErrorPtr error;
    bool answered = false;
    ItemUI::revirtualizeMediaItem(file, [&](const KZMediaItemPtr& item, const NSErrorPtr& e) {
        answered = true;
        found = item;
        error = e;
    });
    ASSERT_TRUE(answered) << "answers before returning, without a query";
    EXPECT_EQ(found, nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error->code(), 22);

    answered = false;
    // With an id the answer comes later, not before the call returns. The completion holds
    // references to locals, so the test has to wait for it.
    ItemUI::revirtualizeMediaItem(onPhone("known", 1, {{KZMediaItemPropertyGlobalPersistentID, "g-known"}}),
                                  [&](const KZMediaItemPtr& item, const NSErrorPtr& e) {
                                      answered = true;
                                      found = item;
                                      error = e;
                                  });
    EXPECT_FALSE(answered);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return answered; }));
    EXPECT_EQ(found, nullptr) << "the empty library holds no copy";
    EXPECT_FALSE(error);
}

TEST_F(MediaItemPresentationTest, SharePresentationByFilter) {
    auto received = world.item(world.cloud, "received", {{KZMediaItemPropertyShareState, 4}});
    world.addSender(received, "ann@example.org");
    auto mine = world.item(world.cloud, "mine", {{KZMediaItemPropertyShareState, 2}});
    // The filter beats the item: 2 denies the participant to a received item and 4 grants it to
    // one that has no sender. With 0 the item's own state decides.
    const struct {
        KZMediaItemPtr item;
        int filter;
        bool participant;
    } cases[] = {{received, 0, true}, {received, 2, false}, {mine, 4, true}, {mine, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ItemUI::shouldUseShareParticipantForMediaItem(c.item, c.filter), c.participant) << action_test::worldTitle(c.item) << c.filter;
    EXPECT_EQ(ItemUI::sharedByNameForMediaItem(received), "ann");
    ASSERT_TRUE(ItemUI::shareArtworkForMediaItem(received));
    EXPECT_EQ(ItemUI::shareArtworkForMediaItem(mine, 4), nullptr) << "no participant";
    EXPECT_EQ(ItemUI::sharedByNameForMediaItem(mine), std::nullopt) << "no artist artwork";
    EXPECT_TRUE(ItemUI::isMediaItemSharedOnlyAndOnlyOnCloud(received));
    EXPECT_FALSE(ItemUI::isMediaItemSharedOnly(mine));
}

}  // namespace
