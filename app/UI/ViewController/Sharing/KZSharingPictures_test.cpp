#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZMediaOptionsViewController.h"
#include "app/UI/ViewController/KZViewController.h"
#include "app/UI/ViewController/Sharing/KZShareOptionPicker.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/share_test_world.h"
#include "tests/support/ui_snapshot.h"

// The pictures of the sharing screens: every one they name is in the bundle and is the one drawn.
namespace {

using namespace action_test;

class SharingPicturesTest : public ::testing::Test {
protected:
    // The same pixels as the bundle's picture of the name, which must be there.
    static void expectBundlePicture(const UIImagePtr& shown, const std::string& name) {
        auto expected = UIImage::imageNamed(name);
        EXPECT_TRUE(expected) << name << " is in the bundle";
        EXPECT_TRUE(shown) << "a picture is shown";
        if (expected && shown) EXPECT_EQ(shown->rgbaPixels(), expected->rgbaPixels()) << "the picture of " << name;
    }

    ShareTestWorld share{"sharing-pictures"};
};

// The tablet's channel list shows each channel's picture from the start, within its row.
TEST_F(SharingPicturesTest, TheChannelListShowsEachChannelsPictureWithinItsRow) {
    share.world.setIdiom(UIUserInterfaceIdiom::Pad);
    auto screen = std::make_shared<KZViewController>();
    share.world.window->setRootViewController(screen);
    share.world.window->layoutIfNeeded();
    auto picker = std::make_shared<KZShareOptionPicker>(std::vector<KZMediaItemPtr>{share.world.item(share.world.cloud, "Reef", {})}, nullptr,
                                                        screen, ValueDictionary{}, nullptr);
    picker->show();
    ActionTestWorld::pump();
    auto list = visibleOptionsList();
    ASSERT_TRUE(list);
    share.world.window->layoutIfNeeded();
    const struct {
        const char* name;
        const char* image;
    } rows[] = {{"SH_EMAIL", "avatar_email"},
                {"SH_MESSAGE", "avatar_message"},
                {"SH_FACEBOOK", "avatar_facebook"},
                {"SH_TWITTER", "avatar_twitter"},
                {"SH_COPY_LINK", "avatar_sharedlink"}};
    auto& table = *list->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), static_cast<long>(std::size(rows)));
    for (long row = 0; row < static_cast<long>(std::size(rows)); ++row) {
        SCOPED_TRACE(rows[row].image);
        auto cell = table.cellForRowAtIndexPath(NSIndexPath{0, row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), text(rows[row].name));
        expectBundlePicture(cell->imageView()->image(), rows[row].image);
        cell->layoutIfNeeded();
        const CGRect picture = cell->imageView()->frame();
        EXPECT_GT(picture.size.height, 0);
        EXPECT_GE(picture.origin.y, 0) << "the picture stays within its row";
        EXPECT_LE(CGRectGetMaxY(picture), cell->bounds().size.height) << "the picture stays within its row";
        EXPECT_LE(CGRectGetMaxX(picture), cell->textLabel()->frame().origin.x) << "the name beside the picture";
    }
    UISnapshotScreen(1, "tablet-channels");
}

}  // namespace
