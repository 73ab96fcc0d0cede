/*
 * Runs the browsing cells through the steps a grid would take: make a cell by its layout name, set
 * its context, give it an item or a group, then read its views. The fixture supplies two devices
 * in the default state and a disconnected one, and builds items on them from property
 * dictionaries. Each test runs once for the phone idiom and once for the tablet idiom, which
 * decides the class and width of the item rows. Larger tests place their cells on one sheet and
 * snapshot it under the idiom's name, after checking texts, frames and visibility directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_reconciliation_test_support.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

// The grid's item and group cells filled from test items, drawn on both idioms and checked in the view
// tree: what each kind shows, the offline veil, the share line, reuse and the selection look.
namespace {

// The parameter is the idiom. It is handed to the environment before any cell is made, and row()
// uses it to choose the layout.
class BrowsingCellsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // Only the desktop is registered as disconnected, so an item that lives there alone is the
    // case for the offline veil. The phone and the cloud take the default state and their items
    // are expected without it.
    BrowsingCellsTest() : environment("browsing-cells", GetParam()) {
        phone = devices.add(std::make_shared<media_test::ScriptedDevice>("cells.phone", KZDeviceType_Local));
        cloud = devices.add(std::make_shared<media_test::ScriptedDevice>("cells.cloud", KZDeviceType_Cloud));
        desktop = devices.add(std::make_shared<media_test::ScriptedDevice>("cells.desktop", KZDeviceType_PC),
                              KZDeviceState_Disconnected);
    }
    // The first test puts a function of its own into the shared services. Resetting them here
    // keeps it from reaching the next test, and it runs while the environment and the devices
    // still exist.
    ~BrowsingCellsTest() override { KZBrowsingServices::reset(); }

    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    std::string idiom() const { return pad() ? "tablet" : "phone"; }
    // Gives null if the name is not registered or makes another class.
    std::shared_ptr<KZMediaItemTileCollectionViewCell> tile() {
        return std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(KZMediaItemCellFromNib("KZMediaItemTileCollectionViewCell"));
    }
    // On the phone this is the narrower iPhone cell, held by a pointer to the common list class,
    // so the tests can read the same fields on both idioms.
    std::shared_ptr<KZMediaItemListCollectionViewCell> row() {
        return std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(KZMediaItemCellFromNib(
            pad() ? "KZMediaItemListCollectionViewCell" : "KZMediaItemListCollectionViewCell_iPhone"));
    }
    // Builds an item from extra properties. Title, device and persistent ID always come from the
    // arguments, while media type and insertion date are filled in only if the caller left them
    // out. Two items with the same title get the same persistent ID, even on different devices, as
    // with the two copies of the garden party.
    KZMediaItemPtr item(const std::string& title, const KZDevicePtr& device, ValueDictionary extra = {}) {
        extra[KZMediaItemPropertyTitle] = title;
        extra[KZMediaItemPropertyDeviceID] = device->identifier();
        extra[KZMediaItemPropertyPersistentID] = "pid." + title;
        if (!extra.count(KZMediaItemPropertyMediaType)) extra[KZMediaItemPropertyMediaType] = 0x100;
        if (!extra.count(KZMediaItemPropertyLibraryInsertionDate))
            extra[KZMediaItemPropertyLibraryInsertionDate] = Value(NSDate::dateWithTimeIntervalSince1970(1.4e9));
        auto made = KZMediaItem::mediaItemWithProperties(extra);
        // Without this, an item passed straight to a cell, as in setMediaItem(item(...)), would be
        // gone at the end of the statement.
        kept.push_back(made);
        return made;
    }
    static bool shown(const UIViewPtr& view) {
        for (auto v = view; v; v = v->superview())
            if (v->isHidden()) return false;
        return true;
    }
    // Compares pixels, so two separately loaded copies of one picture match. A missing picture on
    // either side gives false, so a wrong resource name cannot pass as two equal nulls.
    static bool sameImage(const UIImagePtr& a, const UIImagePtr& b) { return a && b && a->rgbaPixels() == b->rgbaPixels(); }
    // Looks at the direct parent only, and a null view counts as absent, so a cell that never made
    // its veil passes as not offline.
    static bool hasSubview(const UIViewPtr& host, const UIViewPtr& view) {
        return view && view->superview() && view->superview().get() == host.get();
    }

    // Members are destroyed from the last to the first: the items go before the devices they name,
    // and the environment goes last.
    UITestEnvironment environment;
    media_test::DeviceRegistration devices;
    std::shared_ptr<media_test::ScriptedDevice> phone, cloud, desktop;
    std::vector<KZMediaItemPtr> kept;  // cells hold their items weakly
    std::vector<KZMediaShareParticipantPtr> participants;
};

// Fills a tile and a row from the same item for each case and checks both against one set of
// expectations, then looks closer at the first two rows and snapshots the sheet.
TEST_P(BrowsingCellsTest, ItemTilesAndRowsShowWhatTheirItemsAre) {
    participants = {reconciliation_test::participant("ann@example.org", "ann@example.org"),
                    reconciliation_test::participant("bob@example.org", "bob@example.org")};
    // Share events for two participants, which is where the "2" expected on the details button
    // comes from.
    const auto sharedTo = reconciliation_test::toEvents(participants, NSDate::dateWithTimeIntervalSince1970(1.4e9));
    // Stands in for the app's choice of action picture, so that a custom-action tile has an image
    // to show.
    KZBrowsingServices::actionImageForMediaItem() = [](const KZMediaItemPtr&) { return UIImage::imageNamed("tile-empty-video"); };
    // The input is the item and the share filter; the flags and the duration are what the cells
    // should show for them. localCloudLine means the row's second line, which is expected only
    // when the item has another copy to tell about.
    struct Case {
        const char* name;
        KZMediaItemPtr item;
        int shareStateFilter;
        bool customAction, offline, shareDetails, localCloudLine;
        std::string duration;
    };
    // Durations are written without leading zeros in the first part: 95 s is 1 min 35 s, so
    // "1:35", and 3725 s is 3600 + 120 + 5, so "1:02:05". The three items shared by me differ only
    // in title and filter, and just filter 2 brings up the details button. The vector also keeps
    // the merged item alive, as item() stores only its two parts.
    const std::vector<Case> cases = {
        {"a phone video of 95 s", item("Harbour at dawn", phone, {{KZMediaItemPropertyPlaybackDuration, 95.0},
                                                                   {KZMediaItemPropertyAssetFileSize, 4200000},
                                                                   {KZMediaItemPropertyLocalFileLocation, 2}}),
         0, false, false, false, false, "1:35"},
        {"a phone copy also in the cloud",
         KZMediaItemVirtual::virtualMediaItemFromItems(
             {item("Garden party", phone, {{KZMediaItemPropertyLocalFileLocation, 8}, {KZMediaItemPropertyGlobalPersistentID, "g.party"}}),
              item("Garden party", cloud, {{KZMediaItemPropertyGlobalPersistentID, "g.party"}, {KZMediaItemPropertyShareState, 1}})},
             {}),
         0, false, false, false, true, ""},
        {"no duration", item("Untimed clip", cloud, {{KZMediaItemPropertyShareState, 1}}), 0, false, false, false, false, ""},
        {"a custom action", item("Record a video", phone, {{KZMediaItemPropertyMediaType, 0x1000000}}), 0, true, false, false, false, ""},
        {"on a disconnected desktop", item("Far away", desktop, {{KZMediaItemPropertyPlaybackDuration, 3725.0}}), 0, false, true,
         false, false, "1:02:05"},
        {"shared by me, filter 2", item("Shared out", cloud, {{KZMediaItemPropertyShareState, 2}, {KZMediaItemPropertyShareToEvents, sharedTo}}),
         2, false, false, true, false, ""},
        {"shared by me, filter 4", item("Shared in", cloud, {{KZMediaItemPropertyShareState, 2}, {KZMediaItemPropertyShareToEvents, sharedTo}}),
         4, false, false, false, false, ""},
        {"shared by me, no filter", item("Shared plain", cloud, {{KZMediaItemPropertyShareState, 2}, {KZMediaItemPropertyShareToEvents, sharedTo}}),
         0, false, false, false, false, ""},
    };
    const double rowWidth = pad() ? 704 : 320;
    // One band of 148 points for each case, a 140 point tile and a gap of 8, with the row 8 points
    // to the right of the tile. Eight cases make 1184 points.
    auto sheet = std::make_shared<UIView>(CGRectMake(0, 0, 150 + 8 + rowWidth, 148.0 * cases.size()));
    sheet->setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
    std::vector<std::shared_ptr<KZMediaItemListCollectionViewCell>> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        auto t = tile();
        auto r = row();
        // Everything below reads through these pointers, so a cell that was not built ends the
        // test here.
        ASSERT_TRUE(t && r);
        // Device type and filter are set before the item, so that they are in place when
        // setMediaItem fills the cell. The casts give the braced list a single element type for
        // the tile and the row.
        for (KZMediaItemCollectionViewCell* cell : {static_cast<KZMediaItemCollectionViewCell*>(t.get()),
                                                    static_cast<KZMediaItemCollectionViewCell*>(r.get())}) {
            cell->setDeviceType(KZDeviceUIUtils::deviceTypeForAllVideos());
            cell->setShareStateFilter(c.shareStateFilter);
        }
        t->setMediaItem(c.item);
        r->setMediaItem(c.item);
        // Both frames have the sizes the layouts were drawn at, so the resizing masks change
        // nothing and the positions checked below are the cell's own.
        t->setFrame(CGRectMake(0, 148.0 * i, 150, 140));
        r->setFrame(CGRectMake(158, 148.0 * i, rowWidth, 72));
        sheet->addSubview(t);
        sheet->addSubview(r);
        rows.push_back(r);

        EXPECT_EQ(t->titleLabel->text(), c.item->title());


        EXPECT_EQ(t->durationLabel->text(), c.duration);
        EXPECT_EQ(t->statusView->isHidden(), c.customAction) << "custom-action tiles have no status strip";
        EXPECT_EQ(t->deviceSourceImageView->isHidden(), c.customAction);
        EXPECT_EQ(r->mediaActionsButton->isHidden(), c.customAction) << "custom-action rows have no actions button";
        EXPECT_EQ(r->itemDetailsView->isHidden(), c.customAction);
        if (c.customAction) {
            EXPECT_TRUE(t->mediaItemArtworkView->image());
        }
        // The veil must be a direct child of the content view, not merely exist, so a veil that
        // was made but never put in place fails for the offline case.
        EXPECT_EQ(hasSubview(t->contentView(), t->mediaItemOfflineView()), c.offline);
        EXPECT_EQ(hasSubview(r->contentView(), r->mediaItemOfflineView()), c.offline);
        EXPECT_EQ(!t->shareDetailsButton->isHidden(), c.shareDetails);
        if (c.shareDetails) {
            EXPECT_EQ(t->shareDetailsButton->titleForState(UIControlStateNormal), "2");
        }
        // An item without a duration has no text there, and its date must not leave a gap: it
        // moves to the left edge of the duration in the tile. With a duration the date must begin
        // after that text ends.
        if (c.duration.empty()) {
            EXPECT_EQ(t->dateLabel->frame().origin.x, t->durationLabel->frame().origin.x) << "the date takes the duration's place";
            EXPECT_TRUE(r->durationDateDividerImageView->isHidden()) << "no separator before the date";
        } else {
            EXPECT_GT(t->dateLabel->frame().origin.x, CGRectGetMaxX(t->durationLabel->frame()));
            // An offline item has no copy on a connected device, so its row has no date to separate.
            EXPECT_EQ(r->durationDateDividerImageView->isHidden(), c.offline);
        }
        // Custom-action rows hide their details as a whole, so the state of the second line inside
        // them is left open.
        if (!c.customAction) {
            EXPECT_EQ(!r->localCloudView->isHidden(), c.localCloudLine);
        }
        // The detail line starts at 0 in the layout and the second line is 16 high, so a row
        // without a second line should have its details at y 16.
        if (!c.localCloudLine && !c.customAction) {
            EXPECT_EQ(r->itemDetailsView->frame().origin.y, r->localCloudView->frame().size.height)
                << "without a second line the detail row moves down into its place";
        }
    }
    // The detail texts end before the actions button, the last one cut with an ellipsis.
    for (const auto& r : rows) {
        for (const auto& label : {r->durationLabel, r->dateLabel, r->sizeLabel, r->containerFileTypeLabel}) {
            // A hidden or empty text draws nothing, so its frame may lie anywhere. This matters on
            // the phone, where the layout starts some of them beyond the 164 point view.
            if (label->isHidden() || label->text().empty()) continue;
            // Half a point is allowed for rounding of the measured text widths.
            EXPECT_LE(CGRectGetMaxX(label->frame()), r->itemDetailsView->bounds().size.width + 0.5) << label->text();
        }
    }
    // A phone item's row tells its size; the merged item's second line tells that it is uploaded.
    auto harbour = rows[0];
    // Rows are looked up by the position of their case: 0 is the phone video with a file size and
    // 1 the merged item. A case inserted before them would shift these numbers.
    EXPECT_FALSE(harbour->sizeLabel->text().empty());
    auto party = rows[1];
    // The next checks read the devices of both copies, so each must be there.
    ASSERT_TRUE(party->deviceMediaItem() && party->localCloudMediaItem());
    EXPECT_NE(party->deviceMediaItem()->device(), party->localCloudMediaItem()->device()) << "the other copy";
    // Which of the two copies the row takes as its main one is left open here; the expected word
    // and icon are chosen to fit the other one.
    const bool otherInCloud = party->localCloudMediaItem()->device() == cloud;
    // rfind with start 0 can only match at the beginning, so this asks whether the text starts
    // with the word. The added space makes sure that the word ends there and that more text
    // follows it.
    EXPECT_EQ(party->localCloudLabel->text().rfind(NSLocalizedString(otherInCloud ? "SH_UPLOADED" : "SH_RECORDED") + " ", 0), 0u)
        << party->localCloudLabel->text();
    EXPECT_TRUE(sameImage(party->deviceSourceImageView->image(),
                          UIImage::imageNamed(otherInCloud ? "icn-overlay-cloud_dark" : "icn-overlay-cameraroll_dark")));
    // Brings the whole sheet up to date before it is drawn. The idiom in the snapshot's name keeps
    // the two runs of this test apart.
    sheet->layoutIfNeeded();
    UISnapshotView(*sheet, 2, idiom());
}

// Shown with its cloud copy, a row's second line tells where the phone's copy came from.
TEST_P(BrowsingCellsTest, TheSecondLineTellsHowThePhonesCopyCame) {
    // Each place where the phone's file can lie, with the key of the word the row should show.
    // Imports and iTunes files share one word.
    const std::pair<int, const char*> cases[] = {
        {KZMediaLocalFileLocationAppSandboxDownloads, "SH_DOWNLOADED"},
        {KZMediaLocalFileLocationCameraRoll, "SH_RECORDED"},
        {KZMediaLocalFileLocationAppSandboxImports, "SH_ADDED"},
        {KZMediaLocalFileLocationITunes, "SH_ADDED"},
    };
    for (const auto& [location, text] : cases) {
        SCOPED_TRACE(text);
        // Both copies carry the same global ID, which marks them as one video. The location in the
        // ID sets each round apart, because the items of earlier rounds stay alive in the fixture.
        const std::string id = "g.copy" + std::to_string(location);
        auto merged = KZMediaItemVirtual::virtualMediaItemFromItems(
            {item("Copy", phone, {{KZMediaItemPropertyLocalFileLocation, location}, {KZMediaItemPropertyGlobalPersistentID, id}}),
             item("Copy", cloud, {{KZMediaItemPropertyGlobalPersistentID, id}, {KZMediaItemPropertyShareState, 1}})},
            {});
        auto r = row();
        // Seen as part of the cloud, the phone's copy is the other one, so the second line has to
        // tell about it. The type is set before the item for the same reason as in the first test.
        r->setDeviceType(KZDeviceType_Cloud);
        r->setMediaItem(merged);
        ASSERT_TRUE(r->localCloudMediaItem());
        EXPECT_EQ(r->localCloudLabel->text().rfind(NSLocalizedString(text) + " ", 0), 0u) << r->localCloudLabel->text();
    }
}

// Uses a title written by hand as a probe: if it survives setMediaItem, the cell did not fill
// itself again, and if it is replaced, it did.
TEST_P(BrowsingCellsTest, ReuseEmptiesTheCellAndTheSameItemIsNotShownTwice) {
    auto t = tile();
    auto offline = item("Offline", desktop);
    t->setMediaItem(offline);
    ASSERT_TRUE(hasSubview(t->contentView(), t->mediaItemOfflineView()));
    t->titleLabel->setText("changed by hand");
    t->setMediaItem(offline);
    EXPECT_EQ(t->titleLabel->text(), "changed by hand") << "the same item again refreshes nothing";

    // Reuse must also forget which item was shown. Otherwise the next setMediaItem with that item
    // would be taken for a repeat and leave the cell empty.
    t->prepareForReuse();
    EXPECT_FALSE(t->mediaItem());
    EXPECT_FALSE(hasSubview(t->contentView(), t->mediaItemOfflineView())) << "the veil leaves on reuse";
    EXPECT_TRUE(t->callToActionButton->isHidden());
    // Gives the second reset a device type to clear, which is checked after it.
    t->setDeviceType(KZDeviceType_Local);
    // The same item as before the reset, on purpose: a different one would be shown even if the
    // cell still remembered the old one.
    t->setMediaItem(offline);
    EXPECT_EQ(t->titleLabel->text(), "Offline") << "after a reset the same item is shown again";
    t->prepareForReuse();
    EXPECT_EQ(t->deviceType(), 0u);
    // An online item after an offline one, on the same cell: the veil must not come back with the
    // new item.
    t->setMediaItem(item("Online", phone));
    EXPECT_FALSE(hasSubview(t->contentView(), t->mediaItemOfflineView()));

}

// The call-to-action button holds its title between its round ends, within the cell, and keeps the
// size it was fitted to when the tile grows to the hero's size.
TEST_P(BrowsingCellsTest, TheCallToActionButtonHoldsItsTitleBetweenItsRoundEndsAtAnyTileSize) {
    auto t = tile();
    t->setMediaItem(item("Hero", phone));
    const UIButtonPtr& button = t->callToActionButton;
    // Shown by hand so that the button is laid out and appears in the snapshot.
    button->setHidden(false);
    // The layout gives 36. Fitting may change the width only, since the round ends take their
    // radius from half the height.
    const double height = button->frame().size.height;
    // Two short titles and one that is far too long, all on the same button, so each fit also
    // starts from the result of the one before.
    for (const char* title : {"Play", "Share", "Resume playback from where you stopped watching"}) {
        SCOPED_TRACE(title);
        t->updateCallToActionButton(nullptr, title);
        button->layoutIfNeeded();
        const CGRect frame = button->frame();
        const CGRect text = button->titleLabel()->frame();
        EXPECT_EQ(frame.size.height, height);
        EXPECT_LE(CGRectGetMaxX(frame), 150 - frame.origin.x) << "within the cell";
        // Asked with practically unlimited width, the label gives the length of its title on one
        // line.
        const double textWidth = button->titleLabel()->sizeThatFits(CGSizeMake(1e6, height)).width;
        // With the layout's x of 10 there are 150 - 20 = 130 points for the button, so a title up
        // to 94 wide fits beside the 36 for the two ends. Then the width must be exactly text plus
        // height and the text must start 18 points in. A longer title is held only to the limits
        // that apply to every title.
        if (textWidth + height <= 150 - 2 * frame.origin.x) {
            EXPECT_DOUBLE_EQ(frame.size.width, textWidth + height);
            EXPECT_GE(text.origin.x, height / 2 - 0.5) << "clear of the left round end";
            EXPECT_LE(CGRectGetMaxX(text), frame.size.width - height / 2 + 0.5) << "clear of the right round end";
        }
        EXPECT_GE(frame.size.width, height) << "never narrower than its round ends";
    }

    // Goes back to a short title, so that the button is clearly narrower than the tile and any
    // stretching would show.
    t->updateCallToActionButton(nullptr, "Play");
    const CGRect fitted = button->frame();
    // Twice the width and 60 points more height. The artwork and the strip follow by their masks,
    // and the button must not, which depends on buildTile clearing its mask after stretchCell has
    // run.
    t->setFrame(CGRectMake(0, 0, 300, 200));
    t->layoutIfNeeded();
    EXPECT_EQ(button->frame(), fitted) << "a larger tile leaves the button as it was fitted";
    UISnapshotView(*t, 2, idiom() + "-hero-play");
}

// A reused tile's button, disabled while the grid selects, still shows and fits its title: the reset left no
// empty title for the other states to stand in for the normal one.
TEST_P(BrowsingCellsTest, AReusedTilesCallToActionButtonKeepsItsTitleWhileDisabled) {
    auto t = tile();
    t->setMediaItem(item("Hero", phone));
    const UIButtonPtr& button = t->callToActionButton;
    t->updateCallToActionButton(nullptr, "Play");
    // The width of a fresh tile's button is the measure for the reused one below.
    const double fitted = button->frame().size.width;
    // Only the subviews are reset here, and then the same title is set again, as happens when a
    // tile is taken for another item.
    t->resetSubviews();
    t->updateCallToActionButton(nullptr, "Play");
    button->setEnabled(false);
    // A button answers with its normal title for a state that has none of its own. An empty string
    // left behind for the disabled state would be a title of its own and hide "Play".
    EXPECT_EQ(button->titleForState(UIControlStateDisabled), "Play");
    // Fitted once more while disabled, because the width is worked out from the title of the state
    // the button is in.
    t->updateCallToActionButton(nullptr, "Play");
    EXPECT_EQ(button->frame().size.width, fitted) << "fitted to its title while disabled too";
}

// Takes one tile through three states in turn, so each also has to undo the look of the state
// before it.
TEST_P(BrowsingCellsTest, SelectionLookFollowsAllowedAndSelected) {
    struct Case {
        bool allowed, selected;
        const char* image;
        double backgroundAlpha;
    };
    auto t = tile();
    // Read before the first change. A tile without a default colour is expected to be fully
    // transparent when it is not selected.
    const double defaultAlpha = t->defaultSelectedImageViewBackgroundColor() ? t->defaultSelectedImageViewBackgroundColor()->alpha() : 0;
    // A selected tile and one that may not be selected both get the 0.6 veil, but only the first
    // has a mark. A tile that can be selected and is not shows the empty mark over its default
    // background.
    for (const auto& c : std::vector<Case>{{true, true, "icon-select-select", 0.6},
                                           {true, false, "icon-select-normal", defaultAlpha},
                                           {false, false, nullptr, 0.6}}) {
        t->setAllowsSelection(c.allowed);
        t->setSelected(c.selected);
        auto image = t->selectedImageView()->image();
        if (c.image) {
            EXPECT_TRUE(sameImage(image, UIImage::imageNamed(c.image))) << c.image;
        } else {
            EXPECT_FALSE(image);
        }
        EXPECT_DOUBLE_EQ(t->selectedImageView()->backgroundColor()->alpha(), c.backgroundAlpha);
    }
    t->setHighlighted(true);
    EXPECT_FALSE(t->highlightedImageView()->isHidden());
    t->setHighlighted(false);
    EXPECT_TRUE(t->highlightedImageView()->isHidden());

    // The row's overlay follows its actions button.
    auto r = row();
    // Nobody highlights the row itself: the change has to reach the overlay from the button's
    // state, both on pressing and on releasing.
    r->mediaActionsButton->setHighlighted(true);
    EXPECT_FALSE(r->highlightedImageView()->isHidden());
    r->mediaActionsButton->setHighlighted(false);
    EXPECT_TRUE(r->highlightedImageView()->isHidden());
    // A disabled button must no longer be named as a part that takes touches for itself.
    r->mediaActionsButton->setEnabled(false);
    EXPECT_TRUE(r->userInteractiveViews().empty());
}

// Fills a tile and a row for each of three groups, then tries the status button's colours, the
// repeat of a group and reuse on the cells left on the sheet.
TEST_P(BrowsingCellsTest, GroupTilesAndRowsShowCountsArtworksAndTheirButtonsState) {
    // The artwork object is empty: the test asks only whether the cell hands it to a view, not
    // what it draws. item() keeps the item alive after this returns.
    auto withArtwork = [this](const std::string& title) {
        auto made = item(title, cloud);
        made->setValue(Value(std::static_pointer_cast<NSObject>(std::make_shared<KZArtwork>())), KZMediaItemPropertyArtwork);
        return made;
    };
    auto group = [](const KZDevicePtr& device, const std::string& name, std::vector<KZMediaItemPtr> items) {
        return reconciliation_test::group(device->identifier(), "gid." + name, name, std::move(items));
    };
    auto one = group(cloud, "Single", {item("Only", cloud)});
    auto five = group(desktop, "Holiday photos and videos from the long summer trip", {withArtwork("A"), withArtwork("B")});
    // Two items and three child groups, so the count has to add up both kinds to give "5 items".
    // The child groups are also what sets its folder icon apart from the collection icon of a
    // group with items alone.
    five->childGroups() = {group(desktop, "Day 1", {}), group(desktop, "Day 2", {}), group(desktop, "Day 3", {})};
    auto empty = group(phone, "Empty", {});
    struct Case {
        KZMediaItemGroupPtr group;
        std::string count;
        const char* icon;
    };
    // One item has a wording of its own, taken from the string table, while none uses the plural.
    // An empty group shows no type icon.
    const std::vector<Case> cases = {{one, NSLocalizedString("CVC_ITEM"), "icn-collection"},
                                     {five, "5 items", "icn-folder"},
                                     {empty, "0 items", nullptr}};
    auto sheet = std::make_shared<UIView>(CGRectMake(0, 0, 150 + 8 + 320, 148.0 * cases.size()));
    sheet->setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
    // The picture expected in an artwork view for which the group has no item with artwork.
    const auto placeholder = UIImage::imageNamed("tile-empty-video-clear");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(*c.group->name());
        // The group layouts have one name for both idioms, so the rows are 320 wide on the tablet
        // too.
        auto t = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(KZMediaItemCellFromNib("KZMediaItemGroupTileCollectionViewCell"));
        auto r = std::dynamic_pointer_cast<KZMediaItemGroupListCollectionViewCell>(KZMediaItemCellFromNib("KZMediaItemGroupListCollectionViewCell"));
        ASSERT_TRUE(t && r);
        // Taken before the group is set, as the title's frame may change with the name: its top
        // has to stay and only its height may grow.
        const double titleTop = r->titleLabel->frame().origin.y, titleHeight = r->titleLabel->frame().size.height;
        t->setGroup(c.group);
        r->setGroup(c.group);
        t->setFrame(CGRectMake(0, 148.0 * i, 150, 140));
        r->setFrame(CGRectMake(158, 148.0 * i, 320, 72));
        // Tile first, then row, so the tile of case i is subview 2 * i. The checks after the loop
        // rely on this when they take subviews 0 and 2.
        sheet->addSubview(t);
        sheet->addSubview(r);
        EXPECT_EQ(t->mediaItemCountLabel->text(), c.count);
        EXPECT_EQ(r->mediaItemCountLabel->text(), c.count);
        if (c.icon) {
            EXPECT_TRUE(sameImage(t->groupTypeImageView->image(), UIImage::imageNamed(c.icon))) << c.icon;
        } else {
            EXPECT_FALSE(t->groupTypeImageView->image());
        }
        EXPECT_EQ(r->titleLabel->frame().origin.y, titleTop);
        // Two of its items have artwork, which fill the first and second view in order and leave
        // the third without. Its name is too long for one line, so the row's title needs its
        // second one.
        if (c.group == five) {
            EXPECT_TRUE(t->mediaItemArtworkView->artwork());
            EXPECT_TRUE(t->mediaItemArtworkView2->artwork());
            EXPECT_FALSE(t->mediaItemArtworkView3->artwork());
            EXPECT_TRUE(sameImage(t->mediaItemArtworkView3->image(), placeholder)) << "the third view shows the placeholder";
            EXPECT_GT(r->titleLabel->frame().size.height, titleHeight) << "the long name wraps downwards";
        }
    }
    // Pressing the tile's status button colours its strip; releasing gives the normal colour back.
    auto pressed = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(sheet->subviews()[0]);
    pressed->statusViewButton->setHighlighted(true);
    EXPECT_EQ(pressed->statusView->backgroundColor(), pressed->highlightedBackgroundColorStatusView);
    pressed->statusViewButton->setHighlighted(false);
    EXPECT_EQ(pressed->statusView->backgroundColor(), pressed->normalBackgroundColorStatusView);
    // The button stays selected, so the snapshot taken next shows the first tile with its selected
    // strip.
    pressed->statusViewButton->setSelected(true);
    EXPECT_EQ(pressed->statusView->backgroundColor(), pressed->selectedBackgroundColorStatusView);
    sheet->layoutIfNeeded();
    UISnapshotView(*sheet, 2, idiom());

    // The same group again changes nothing; reuse drops artworks, progress and the group.
    auto t = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(sheet->subviews()[2]);
    t->titleLabel->setText("by hand");
    // Five is the group this tile already shows, as it is the second case.
    t->setGroup(five);
    EXPECT_EQ(t->titleLabel->text(), "by hand");
    // A value other than 0, so that the reset to 0 on reuse can be seen.
    t->progressView->setProgress(0.5);
    t->prepareForReuse();
    EXPECT_FALSE(t->group());
    EXPECT_FALSE(t->mediaItemArtworkView->artwork());
    EXPECT_FALSE(t->mediaItemArtworkView2->artwork());
    EXPECT_EQ(t->progressView->progress(), 0);
    // The bar has a group of its own besides the cell's. Left in place, it would tie a reused cell
    // to the transfers of the old group.
    EXPECT_FALSE(t->progressView->group());
}

// Runs every test above for both idioms and ends the test names with Phone or Pad instead of a
// number, which tells in a failure which run it was.
INSTANTIATE_TEST_SUITE_P(Idioms, BrowsingCellsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

}  // namespace
