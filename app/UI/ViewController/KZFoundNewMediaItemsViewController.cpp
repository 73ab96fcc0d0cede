/*
 * Shows newly found videos in a grid and lets the user upload or share the selected ones, or
 * cancel. The layout is built in code: buildSheet is registered under the layout's name, creates
 * the views, stores them in the controller and wires the buttons. viewDidLoad then connects the
 * grid and starts the query whose results fill mediaItems_, the list that grid rows index into.
 * The selection lives in the collection view, and counts and button states are read from it.
 * Cancel, upload and share each report an event, dismiss the sheet and only then go on to the
 * completion.
 */
#include "app/UI/ViewController/KZFoundNewMediaItemsViewController.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_coder.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_nib.h"

namespace {

// What the sheet's analytics call each way out.
enum SheetAction { kCancelled = 1, kUploaded = 2, kShared = 3 };
// The trigger of uploads and shares started here.
constexpr unsigned kNewCameraRollVideosTrigger = 14;

// The disabled colour is what marks upload and share as unavailable while nothing is selected.
UIButtonPtr barButton(const UIViewPtr& bar, const CGRect& frame, const std::string& title, bool done, UIViewAutoresizing mask) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::lightGrayColor(), UIControlStateDisabled);
    button->setFontStyle(done ? "bold" : "regular");
    button->setAutoresizingMask(mask);
    bar->addSubview(button);
    return button;
}

// Lays the views out at a fixed 540 by 620 and leaves other sizes to the autoresizing masks. An
// owner of another type gets just the empty root view.
std::vector<NSObjectPtr> buildSheet(const NSObjectPtr& owner, const ValueDictionary&) {
    auto sheet = std::dynamic_pointer_cast<KZFoundNewMediaItemsViewController>(owner);
    auto root = std::make_shared<UIView>(NSCoder());
    root->setFrame(CGRectMake(0, 0, 540, 620));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (!sheet) return {root};

    // On the phone the sheet fills the screen: its bar starts below the status bar and the title takes
    // a row of its own under the buttons.
    const bool phone = UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad;
    // This gives a bar 92 points high on the phone, starting its content at 20, and one of 44 on
    // the iPad, starting at 0.
    const double top = phone ? 20 : 0, barHeight = top + (phone ? 72 : 44);
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 540, barHeight));
    bar->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(bar);
    const auto left = UIViewAutoresizingFlexibleRightMargin, right = UIViewAutoresizingFlexibleLeftMargin;
    sheet->cancelButton = barButton(bar, CGRectMake(8, top + 7, 70, 30), NSLocalizedString("SH_CANCEL"), false, left);
    sheet->cameraButton = barButton(bar, CGRectMake(82, top + 7, 36, 30), "", false, left);
    sheet->uploadButton = barButton(bar, CGRectMake(540 - 78, top + 7, 70, 30), NSLocalizedString("SH_UPLOAD"), true, right);
    sheet->shareButton = barButton(bar, CGRectMake(540 - 152, top + 7, 70, 30), NSLocalizedString("SH_SHARE"), true, right);
    // On the iPad the title shares the row with the buttons: it runs from 120 to 380, between the
    // camera button's end at 118 and the share button's start at 388.
    auto title = std::make_shared<UILabel>(phone ? CGRectMake(8, top + 40, 540 - 16, 28) : CGRectMake(120, 7, 540 - 280, 30));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setFont(KZAppearanceManager::defaultBoldFontWithSize(16));
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->addSubview(title);
    sheet->titleLabel = title;

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // At full width the insets leave 516 points. Three tiles with two gaps take 474 and a fourth
    // would not fit, so a row holds three.
    layout->setItemSize(CGSizeMake(150, 140));
    layout->setMinimumLineSpacing(12);
    layout->setMinimumInteritemSpacing(12);
    layout->setSectionInset(UIEdgeInsetsMake(12, 12, 12, 12));
    // The last 40 points are kept for the count label. On the iPad the grid is 536 high and ends
    // at 580, and the label starts at 584.
    auto grid = std::make_shared<UICollectionView>(CGRectMake(0, barHeight, 540, 620 - barHeight - 40), layout);
    grid->setBackgroundColor(UIColor::whiteColor());
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(grid);
    sheet->mediaItemCollectionView = grid;

    auto count = std::make_shared<UILabel>(CGRectMake(12, 620 - 36, 540 - 24, 30));
    count->setTextAlignment(NSTextAlignmentCenter);
    count->setFont(KZAppearanceManager::defaultFontWithSize(14));
    count->setTextColor(UIColor::darkGrayColor());
    count->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(count);
    sheet->selectedItemCountLabel = count;

    // The sheet owns the buttons and the buttons own these closures, so a shared pointer captured
    // here would form a cycle and keep the sheet alive.
    KZFoundNewMediaItemsViewController* target = sheet.get();
    auto wire = [&](const UIButtonPtr& button, void (KZFoundNewMediaItemsViewController::*action)()) {
        button->addTarget(sheet, [target, action](UIControl&, UIEvent*) { (target->*action)(); }, UIControlEventTouchUpInside);
    };
    wire(sheet->cancelButton, &KZFoundNewMediaItemsViewController::touchedCancelButton);
    wire(sheet->cameraButton, &KZFoundNewMediaItemsViewController::touchedCameraButton);
    wire(sheet->uploadButton, &KZFoundNewMediaItemsViewController::touchedUploadButton);
    wire(sheet->shareButton, &KZFoundNewMediaItemsViewController::touchedShareButton);
    sheet->setView(root);
    return {root};
}

// The comma expression runs the registration while static objects are initialised, so the layout
// is known before a sheet asks for it by name. The constant itself is not read.
[[maybe_unused]] const bool sheetRegistered = (UINib::registerNib(KZFoundNewMediaItemsViewControllerLayoutName, buildSheet), true);

}  // namespace

KZFoundNewMediaItemsViewController::KZFoundNewMediaItemsViewController(unsigned count) : newMediaItemCount_(count) {}

std::shared_ptr<KZFoundNewMediaItemsViewController> KZFoundNewMediaItemsViewController::initWithNewMediaItemCount(unsigned count) {
    return std::make_shared<KZFoundNewMediaItemsViewController>(count);
}

void KZFoundNewMediaItemsViewController::viewDidLoad() {
    // The same size that buildSheet lays out for. It is set ahead of the base class's viewDidLoad
    // so that it is in place when that runs.
    setFormSheetBounds(CGRectMake(0, 0, 540, 620));
    KZModalPresentationFormSheetViewController::viewDidLoad();
    if (cameraButton) {
        cameraButton->setHidden(!recordedInApp_);
        // The version is compared by number, not as text: "10.0" comes after "7.0" here, while a
        // plain string comparison would put it before and pick the white icon.
        const bool beforeSeven = NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") < 0;
        cameraButton->setImage(UIImage::imageNamed(beforeSeven ? "icon-camera-normal-white" : "icon-camera-normal"),
                               UIControlStateNormal);
    }
    if (mediaItemCollectionView) {
        // The grid can only dequeue tiles once this identifier has a factory, so it is registered
        // before the data source is set.
        mediaItemCollectionView->registerCellFactory(kMediaItemTileCollectionViewCellReuseIdentifier, [] {
            return KZMediaItemCellFromNib(kMediaItemTileCollectionViewCellReuseIdentifier);
        });
        mediaItemCollectionView->setAllowsMultipleSelection(true);
        auto self = std::static_pointer_cast<KZFoundNewMediaItemsViewController>(shared_from_this());
        // Passed as weak pointers because the sheet holds the grid; strong ones would make a
        // cycle.
        mediaItemCollectionView->setDataSource(std::weak_ptr<UICollectionViewDataSource>(self));
        mediaItemCollectionView->setDelegate(std::weak_ptr<UICollectionViewDelegate>(self));
    }
    updateTitle();
    // Runs before any item has loaded, so upload and share start out disabled and the label starts
    // at zero.
    updateSelectionState();
    loadMediaItems();
}

// What limits the grid to the new videos is the cap on the number of results, not a test of each
// video, so it relies on the sort by insertion date. A later call replaces the whole list.
void KZFoundNewMediaItemsViewController::loadMediaItems() {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    auto query = KZMediaQuery::recordedVideosQuerySortedBy(KZMediaItemPropertyLibraryInsertionDate);
    query->setMaxNumberOfResultItems(newMediaItemCount_);
    std::weak_ptr<KZFoundNewMediaItemsViewController> weak =
        std::static_pointer_cast<KZFoundNewMediaItemsViewController>(shared_from_this());
    // The result may arrive after the sheet has gone, hence the weak pointer. A failed query
    // brings no results and leaves the current list as it is.
    library->executeQuery(query, [weak](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
        auto self = weak.lock();
        if (!self || !results) return;
        self->mediaItems_.clear();
        // Entities that are not media items are skipped rather than stored as null, so each stored
        // row has an item behind it.
        for (const auto& entity : *results)
            if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) self->mediaItems_.push_back(item);
        if (self->mediaItemCollectionView) self->mediaItemCollectionView->reloadData();
        self->updateSelectionState();
    });
}

UICollectionViewCellPtr KZFoundNewMediaItemsViewController::cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(
        view.dequeueReusableCellWithReuseIdentifier(kMediaItemTileCollectionViewCellReuseIdentifier, indexPath));
    // A row beyond the list gets its tile back without a media item instead of reading past the
    // end.
    if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<long>(mediaItems_.size())) return cell;
    cell->setMediaItem(mediaItems_[indexPath.row]);
    if (cell->selectedImageView()) cell->selectedImageView()->setHidden(false);
    if (cell->statusViewButton) cell->statusViewButton->setHidden(true);
    if (cell->mediaActionsImageView) cell->mediaActionsImageView->setHidden(true);
    if (indexPath.row == 0) {
        // UIKit does not tell the delegate about a selection made in code, so
        // didSelectItemAtIndexPath is called by hand to give it the same effect as a tap.
        view.selectItemAtIndexPath(indexPath, false);
        didSelectItemAtIndexPath(view, indexPath);
    }
    return cell;
}

// Asks the grid each time instead of keeping a counter, so the number cannot drift from what is
// selected; without a grid it is 0.
unsigned KZFoundNewMediaItemsViewController::selectedCount() const {
    return mediaItemCollectionView ? static_cast<unsigned>(mediaItemCollectionView->indexPathsForSelectedItems().size()) : 0;
}

// Items come in the order in which the grid reports its selected paths. A path with no item behind
// it is left out.
std::vector<KZMediaItemPtr> KZFoundNewMediaItemsViewController::selectedMediaItems() const {
    std::vector<KZMediaItemPtr> items;
    if (!mediaItemCollectionView) return items;
    for (const auto& path : mediaItemCollectionView->indexPathsForSelectedItems())
        if (path.row >= 0 && path.row < static_cast<long>(mediaItems_.size())) items.push_back(mediaItems_[path.row]);
    return items;
}

// Has to be called after each change to the selection or the list, since the buttons and the label
// do not follow the grid on their own. Only a count of exactly 1 takes the singular text; 0 takes
// the plural one.
void KZFoundNewMediaItemsViewController::updateSelectionState() {
    const unsigned count = selectedCount();
    if (uploadButton) uploadButton->setEnabled(count > 0);
    if (shareButton) shareButton->setEnabled(count > 0);
    if (selectedItemCountLabel)
        selectedItemCountLabel->setText(
            KZLocalizedFormat(count == 1 ? "SH_VIDEO_SELECTED" : "SH_VIDEOS_SELECTED", {Value(static_cast<std::int64_t>(count))}));
}

// The sheet draws its own bar, so the text goes to its label as well as to the controller's title.
// Counts of 0 and 1 both take the singular form.
void KZFoundNewMediaItemsViewController::updateTitle() {
    const std::string text = KZLocalizedFormat(newMediaItemCount_ < 2 ? "DMVC_TITLE_SINGLE_ITEM" : "DMVC_TITLE_MULTIPLE_ITEMS",
                                               {Value(static_cast<std::int64_t>(newMediaItemCount_))});
    setTitle(text);
    if (titleLabel) titleLabel->setText(text);
}

// The count is added to the earlier one: a sheet opened for 3 videos and told of 2 more asks the
// query for 5. The selection is cleared first because selected paths are row numbers, and after
// the reload the same row may hold another video.
void KZFoundNewMediaItemsViewController::additionalNewMediaItemsFound(unsigned count) {
    newMediaItemCount_ += count;
    if (mediaItemCollectionView)
        for (const auto& path : mediaItemCollectionView->indexPathsForSelectedItems())
            mediaItemCollectionView->deselectItemAtIndexPath(path, false);
    updateTitle();
    loadMediaItems();
    // Brings the label and buttons in line with the cleared selection even if the query returns
    // nothing.
    updateSelectionState();
}

// touchedShareButton dereferences the result directly, so this has to return a dictionary.
std::optional<ValueDictionary> KZFoundNewMediaItemsViewController::UIContextInfo() const {
    return UIContextInfoWithPage(KZUIContextPageNewCameraRollVideos);
}

void KZFoundNewMediaItemsViewController::callCompletion(bool finished) {
    if (completion_) completion_(nullptr, finished);
}

// Dismisses the navigation controller when the sheet is inside one, otherwise the sheet itself,
// and runs the next step once that is done. The closure holds the sheet, which might otherwise be
// freed along with the presentation before the step runs.
void KZFoundNewMediaItemsViewController::dismissThen(std::function<void(const UIViewControllerPtr&)> next) {
    auto self = std::static_pointer_cast<KZFoundNewMediaItemsViewController>(shared_from_this());
    UIViewControllerPtr shown = navigationController() ? std::static_pointer_cast<UIViewController>(navigationController()) : self;
    // Read before the dismissal, because UIKit clears the link to the presenter once the screen is
    // gone, and the next step needs a screen to present on.
    UIViewControllerPtr presenter = shown->presentingViewController();
    shown->dismissViewControllerAnimated(true, [self, presenter, next] { next(presenter); });
}

void KZFoundNewMediaItemsViewController::touchedCancelButton() {
    // Reported while the grid is still on screen, since the selected count is read from it.
    KZEventTracker::sharedTracker()->trackNewCameraRollVideoWithDetectedCount(newMediaItemCount_, selectedCount(), kCancelled);
    dismissThen([self = std::static_pointer_cast<KZFoundNewMediaItemsViewController>(shared_from_this())](const UIViewControllerPtr&) {
        // Cancelling counts as finished for the completion; false is passed on when an upload or
        // share reports it, or when sharing is not available.
        self->callCompletion(true);
    });
}

// Opens the camera through the home screen and does not dismiss the sheet or call the completion.
void KZFoundNewMediaItemsViewController::touchedCameraButton() {
    if (auto home = KZHomeViewController::sharedHomeViewController()) home->showCameraViewController();
}

void KZFoundNewMediaItemsViewController::touchedUploadButton() {
    auto tracker = KZEventTracker::sharedTracker();
    tracker->trackNewCameraRollVideoWithDetectedCount(newMediaItemCount_, selectedCount(), kUploaded);
    // The items are collected before the dismissal and handed on as an action set, so the upload
    // does not depend on the grid any more.
    const auto items = selectedMediaItems();
    // The start of an upload is tracked once per item and only when there is a cloud device to
    // name; the upload action below runs either way.
    if (auto cloud = KZDeviceManager::deviceManager()->cloudDevice())
        for (const auto& item : items) tracker->beginUploadWithTrigger(kNewCameraRollVideosTrigger, UIContextInfo(), item, cloud);
    auto actionSet = KZMediaEntityActionSet::actionSetWithEntities(KZMediaEntityActionSet::Entities(items.begin(), items.end()));
    auto self = std::static_pointer_cast<KZFoundNewMediaItemsViewController>(shared_from_this());
    dismissThen([self, actionSet](const UIViewControllerPtr& presenter) {
        // Presented from the screen that showed the sheet, as the sheet has been dismissed by now.
        // The inner closure holds the controller until the upload reports back, so that its
        // completion can still be called.
        KZBrowsingServices::performUploadAction()(actionSet, presenter, [self](bool finished) { self->callCompletion(finished); });
    });
}

void KZFoundNewMediaItemsViewController::touchedShareButton() {
    KZEventTracker::sharedTracker()->trackNewCameraRollVideoWithDetectedCount(newMediaItemCount_, selectedCount(), kShared);
    const auto items = selectedMediaItems();
    auto actionSet = KZMediaEntityActionSet::actionSetWithEntities(KZMediaEntityActionSet::Entities(items.begin(), items.end()));
    // Unlike the upload, sharing records no event per item here: the page and the trigger travel
    // along to the share action in this dictionary.
    const ValueDictionary tracking{{KZDeviceTrackingUIContextInfoKey, Value(*UIContextInfo())},
                                   {KZDeviceTrackingTriggerKey, Value(static_cast<std::int64_t>(kNewCameraRollVideosTrigger))}};
    auto self = std::static_pointer_cast<KZFoundNewMediaItemsViewController>(shared_from_this());
    dismissThen([self, actionSet, tracking](const UIViewControllerPtr& presenter) {
        auto& share = KZBrowsingServices::performShareAction();
        // The share action may not be set. The completion is then told false, so that whoever
        // waits for the sheet still gets an answer.
        if (!share) {
            self->callCompletion(false);
            return;
        }
        share(actionSet, presenter, tracking, [self](bool finished) { self->callCompletion(finished); });
    });
}
