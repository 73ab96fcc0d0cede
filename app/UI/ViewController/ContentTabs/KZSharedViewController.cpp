/*
 * Drives the Shared tab, which shows either what the user shared (category 0) or what others
 * shared with the user (category 1), each with its own query descriptor kept by the grid. One
 * logic object holds the current category and the last badge count acted on, and a phone and a
 * tablet screen supply the controls, the popovers and the layouts. A tap goes from the screen to
 * showCategory, which either switches the category or, if it is already shown, opens its people
 * filter. The filter edits the descriptor in place and reports back, and a forced update makes the
 * grid load it again. Badge growth leads to category 1 when the tab is next entered.
 */
#include "app/UI/ViewController/ContentTabs/KZSharedViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/ApplicationSupport/KZOnce.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/View/KZBadgeController.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/KZMediaShareParticipantViewController.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_nib.h"

namespace {

// On an item these values are tested as bits, so one item can carry both. On a query the state is
// compared as a whole, and 1 stands for a query without a share filter.
constexpr int kShareStateByUser = 2;
constexpr int kShareStateWithUser = 4;
constexpr const char* kSharedTitleFormat = "%@  \u25BE";

// Every category other than 0 maps to the received state, so a caller with an unchecked key has to
// test its range first, as defaultQueryDescriptorForKey does.
int shareStateOfCategory(int category) { return category == KZSharedCategorySharedByMe ? kShareStateByUser : kShareStateWithUser; }

}  // namespace

// ---- Logic ----

KZSharedViewController::KZSharedViewController(KZMediaItemsContentCollectionViewController* grid) : grid_(grid) {
    observeNotifications(true);
}

KZSharedViewController::~KZSharedViewController() { observeNotifications(false); }

void KZSharedViewController::observeNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    // One call removes all three observers, since they are registered under the same address.
    if (!observe) {
        center.removeObserver(this);
        return;
    }
    // The logic ends with its screen and stops observing first; the raw pointer never outlives it.
    center.addObserver(this, KZDidChangeCountForBadgeController, Value(), [this](const NSNotification&) { badgeCountDidChange(); });
    center.addObserver(this, UIApplicationDidBecomeActiveNotification, Value(),
                       [this](const NSNotification&) { applicationDidBecomeActive(); });
    center.addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification, Value(),
                       [this](const NSNotification&) { userSignedOutFromCloud(); });
}

// The grid keeps its descriptors under the category number, so this also reaches the category that
// isn't shown.
KZMediaItemsQueryDescriptorPtr KZSharedViewController::descriptorOfCategory(int category) const {
    return grid_->queryDescriptorForKey(Value(static_cast<long long>(category)));
}

std::vector<KZMediaItemsCollectionViewSectionPtr> KZSharedViewController::createCollectionViewSections() {
    return {std::make_shared<KZSharedCollectionViewSection>(nullptr)};
}

// A key other than 0 or 1 gets a plain cloud descriptor without a share predicate. For the two
// categories the predicate is what shareState() reads later, so the overlay texts, the context
// info and the cells depend on it being there.
KZMediaItemsQueryDescriptorPtr KZSharedViewController::defaultQueryDescriptorForKey(const Value& key) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(KZDeviceType_Cloud);
    const long long category = key.integerValue();
    if (category == KZSharedCategorySharedByMe || category == KZSharedCategorySharedWithMe) {
        const int state = shareStateOfCategory(static_cast<int>(category));
        descriptor->sortDescriptor()->setItemSortKey(dateItemSortKeyForShareState(state));
        descriptor->setPredicates(KZMediaPropertyPredicates{KZSharedUIUtils::sharedFilterPredicateForMediaShareState(state)});
    }
    return descriptor;
}

// Returns the state of the first predicate that carries one. A null descriptor, missing predicates
// and predicates without a share state all give 1.
int KZSharedViewController::shareState(const KZMediaItemsQueryDescriptorPtr& descriptor) {
    if (!descriptor || !descriptor->predicates()) return 1;
    for (const auto& predicate : *descriptor->predicates()) {
        const int state = KZSharedUIUtils::shareStateForSharedFilterPredicate(predicate);
        if (state != 1) return state;
    }
    return 1;
}

// Reads the selected query and not category_, so the answer matches what the grid is asked to
// show.
int KZSharedViewController::shareState() const { return shareState(grid_->selectedQueryDescriptor()); }

// Any state but 2, including 1, gets the received date.
std::string KZSharedViewController::dateItemSortKeyForShareState(int shareState) {
    return shareState == kShareStateByUser ? KZMediaItemPropertyLastSharedToDate : KZMediaItemPropertyLastSharedFromDate;
}

ValueDictionary KZSharedViewController::UIContextInfo() const {
    switch (shareState()) {
        // Page 4 is the same for both categories and the subpage tells them apart. A query without
        // a share state reports the page alone.
        case kShareStateWithUser: return UIContextInfoWithPage(4, 6);
        case kShareStateByUser: return UIContextInfoWithPage(4, 7);
        default: return UIContextInfoWithPage(4);
    }
}

std::optional<ValueDictionary> KZSharedViewController::configurationOptionsForMediaContentOverlayWithType(int type) {
    using namespace content_tab_overlay;
    const std::string sharing = NSLocalizedString("SH_SHARING");
    // Evaluated only in the cases that call it. If the grid has no default options for the type,
    // an empty dictionary is used, so the tab's own title is set all the same.
    auto defaults = [&]() {
        return KZMediaItemsContentCollectionViewControllerUtils::configurationOptionsForMediaContentOverlayWithType(type, *grid_)
            .value_or(ValueDictionary{});
    };
    ValueDictionary options;
    switch (type) {
        case KZMediaContentOverlayTypeNoContent:
            setImage(options, "icon-status-sharing");
            // The text for received items is also used when the query has no share state.
            setText(options, kKZMediaContentOverlayKey_Title,
                    NSLocalizedString(shareState() == kShareStateByUser ? "CV_CO_NOCONTENT_TITLE_SHARING_BYME" : "CV_CO_NOCONTENT_TITLE_SHARING_TOME"));
            setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_SHARING"));
            // The home screen is looked up when the action runs and not when the overlay is built.
            // Without one the action does nothing.
            setAction(options, [this] {
                if (auto home = grid_->homeViewController())
                    KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
                        KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZLearnShareInfoDictionaryKey), home);
            });
            return options;
        case KZMediaContentOverlayTypeDisconnected:
            // The defaults come first, because the texts and pictures set after them are meant to
            // replace theirs. This case keeps the default picture, while the next two put in the
            // sharing picture.
            options = defaults();
            setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(sharing)}));
            return options;
        case KZMediaContentOverlayTypeSignedOut:
            options = defaults();
            setImage(options, "icon-status-sharing");
            setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_SHARING"));
            return options;
        case KZMediaContentOverlayTypeNoDevices:
            options = defaults();
            setImage(options, "icon-status-sharing");
            setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(sharing)}));
            return options;
        // No value tells the caller that the tab has no options for this overlay type.
        default: return std::nullopt;
    }
}

void KZSharedViewController::willConfigureCell(const UICollectionViewCellPtr& cell, const KZMediaItemPtr&, const NSIndexPath&) {
    // Set for each cell that is configured, since a reused cell may still hold the state of the
    // other category.
    if (auto itemCell = std::dynamic_pointer_cast<KZMediaItemCollectionViewCell>(cell)) itemCell->setShareStateFilter(shareState());
}

void KZSharedViewController::didConfigureCell(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath&) {
    auto itemCell = std::dynamic_pointer_cast<KZMediaItemCollectionViewCell>(cell);
    if (!itemCell || !item) return;
    // A bit test, so an item that is both shared and received also gets its new mark updated. For
    // an item that wasn't received the mark is left as it is.
    if ((item->shareState() & kShareStateWithUser) && itemCell->itemIsNewImageView) itemCell->itemIsNewImageView->setHidden(!item->isNew());
    if (shareState() != kShareStateByUser) return;
    // The block is kept by the cell, so it holds the logic and the item weakly and extends the
    // life of neither. If one of them is gone by the time of the tap, nothing opens.
    // shared_from_this needs the logic to be owned by a shared pointer.
    std::weak_ptr<KZSharedViewController> weak = std::dynamic_pointer_cast<KZSharedViewController>(shared_from_this());
    std::weak_ptr<KZMediaItem> weakItem = item;
    itemCell->setShareDetailsButtonTouchUpInsideBlock([weak, weakItem](const UIButtonPtr& sender) {
        auto self = weak.lock();
        auto shown = weakItem.lock();
        if (!self || !shown || !self->presentPopoverBlock_) return;
        self->presentPopoverBlock_(sender, KZMediaShareDetailsViewController::mediaShareDetailsViewControllerWithMediaEntity(shown));
    });
}

void KZSharedViewController::configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen) const {
    // Makes the date choice on the options screen write the key that fits the category shown.
    if (screen) screen->setItemDateSortKey(dateItemSortKeyForShareState(shareState()));
}

void KZSharedViewController::configureSelectedSortDescriptor(const KZMediaItemsQuerySortDescriptorPtr& sort) const {
    if (!sort) return;
    const std::string& key = sort->itemSortKey();
    // Only a date sort is translated, so any other sort the user chose survives a category switch.
    // Sorting by last-shared-to date in category 0, for instance, becomes last-shared-from date in
    // category 1.
    if (key == KZMediaItemPropertyLastSharedToDate || key == KZMediaItemPropertyLastSharedFromDate)
        sort->setItemSortKey(dateItemSortKeyForShareState(shareState()));
}

void KZSharedViewController::updateUIForSelectedDeviceTypeChange() {
    auto ui = sharedUI();
    if (!ui) return;
    ui->setSelectedStateForCategory(category_);

    // Both titles are refreshed on each call, whichever category is shown, because a sign-out or a
    // badge increase can clear the filter of the hidden one.
    const auto senders = KZMediaShareParticipantViewController::shareParticipantsFromQueryDescriptor(
        descriptorOfCategory(KZSharedCategorySharedWithMe), kShareStateWithUser);
    // Names the first sender in the filter: with Sam picked, the localized text is filled with
    // "Sam" and the marker is added below. No filter and an empty filter both fall back to the
    // everyone text.
    const std::string byTitle = senders && !senders->empty()
                                    ? KZLocalizedFormat("SVC_SHAREDBY", {Value(senders->front()->displayName().value_or(""))})
                                    : KZPersonFilterViewController::everyoneFilterNameText();
    ui->setTitleForSharedCategory(KZStringWithFormat(kSharedTitleFormat, {Value(byTitle)}), KZSharedCategorySharedWithMe);

    const auto recipients = KZMediaShareParticipantViewController::shareParticipantsFromQueryDescriptor(
        descriptorOfCategory(KZSharedCategorySharedByMe), kShareStateByUser);
    // A recipient is shown by sharedDisplayName alone, without the sentence used for a sender.
    const std::string byMeTitle = recipients && !recipients->empty() ? recipients->front()->sharedDisplayName()
                                                                     : KZPersonFilterViewController::meFilterNameText();
    ui->setTitleForSharedCategory(KZStringWithFormat(kSharedTitleFormat, {Value(byMeTitle)}), KZSharedCategorySharedByMe);
}

void KZSharedViewController::didSelectViewController(const UIViewControllerPtr& tab) {
    // The call can concern any tab, so the address is compared with this logic's own grid.
    if (tab.get() == grid_) setInitialCategory();
}

void KZSharedViewController::preDidMoveToParentViewController(UIViewController* parent) {
    // A null parent means the screen is being removed. If both this and didSelectViewController
    // run for one entry, the second finds the count already stored and does nothing.
    if (parent) setInitialCategory();
}

void KZSharedViewController::showCategory(int category, const UIViewPtr& sender) {
    // The first tap on a category only switches to it. A tap on the shown category falls through
    // to the filter below.
    if (category != category_) {
        updateCurrentCategory(category);
        return;
    }
    if (!presentPopoverBlock_) return;
    auto filter = KZMediaShareParticipantViewController::initWithShareState(shareStateOfCategory(category));
    // The filter gets the grid's own descriptor, so what the user picks there is already in the
    // query when the delegate is told.
    filter->setQueryDescriptor(descriptorOfCategory(category));
    filter->setDelegate(std::dynamic_pointer_cast<KZSharedViewController>(shared_from_this()));
    // Each filter hides the row that makes no sense for its direction: the recipients' list has no
    // everyone row and the senders' list has no me row.
    if (category == KZSharedCategorySharedByMe) filter->setHideEveryoneFilter(true);
    else filter->setHideMeFilter(true);
    presentPopoverBlock_(sender, filter);
}

void KZSharedViewController::updateCurrentCategory(int category, bool forceUpdate) {
    // Without force an unchanged category is ignored. Callers that changed the descriptor's
    // predicates must pass true, or the grid would keep its old content.
    if (category == category_ && !forceUpdate) return;
    // Stored before the grid is told, because updateUIForSelectedDeviceTypeChange reads category_
    // to mark the selected control.
    category_ = category;
    grid_->updateSelectedQueryDescriptorForKey(Value(static_cast<long long>(category)));
}

// Gives 0 when there is no home screen or no badge controller of the expected type. As the switch
// needs a count above the stored one, it can't happen then.
unsigned KZSharedViewController::sharedBadgeCount() const {
    auto home = grid_->homeViewController();
    auto badge = home ? std::dynamic_pointer_cast<KZBadgeController>(home->badgeControllerForContentViewController(kContentViewControllerId_Shared))
                      : nullptr;
    return badge ? badge->count() : 0;
}

void KZSharedViewController::ifViewFirstAppeared(const std::function<void()>& block) {
    // A null block is replaced by an empty one, so the once-helper is still called with its token
    // and has something callable.
    KZOnce::sharedInstance()->executeBlock(block ? block : [] {}, kSharedTabDisplayedOnceToken);
}

void KZSharedViewController::setInitialCategory() {
    const unsigned count = sharedBadgeCount();
    // Equal counts don't switch, so a user who has gone back to category 0 stays there until the
    // badge grows. With 0 stored, a badge of 3 switches once and 3 is stored.
    if (count <= lastInitialCategorySharedBadgeCount_) return;
    // Cleared before the update, so the new items aren't hidden behind an earlier sender filter.
    // The recipient filter of the other category is kept.
    KZMediaShareParticipantViewController::clearShareParticipantsFromQueryDescriptor(descriptorOfCategory(KZSharedCategorySharedWithMe),
                                                                                     kShareStateWithUser);
    // Forced, because category 1 may already be current and its filter has just changed.
    updateCurrentCategory(KZSharedCategorySharedWithMe, true);
    lastInitialCategorySharedBadgeCount_ = count;
}

void KZSharedViewController::clearContentForInitialCategory() {
    // Applies when the next entry would switch away from category 0. Emptying the grid now keeps
    // the old items from showing briefly before the switch.
    if (category_ != KZSharedCategorySharedByMe || sharedBadgeCount() <= lastInitialCategorySharedBadgeCount_) return;
    // A grid on screen is left alone, since the user is looking at it. isViewLoaded is asked
    // first, because in UIKit asking for the view would load it.
    if (grid_->isViewLoaded() && grid_->view()->window()) return;
    grid_->clearContent();
}

void KZSharedViewController::badgeCountDidChange() {
    clearContentForInitialCategory();
    const unsigned count = sharedBadgeCount();
    // The stored count follows the badge down but not up. After 3 and then 1, a badge of 2 counts
    // as growth, which it wouldn't against a stored 3. Going up is left to setInitialCategory.
    if (count < lastInitialCategorySharedBadgeCount_) lastInitialCategorySharedBadgeCount_ = count;
}

void KZSharedViewController::applicationDidBecomeActive() {
    // Reset before the call below, which compares the badge with this value. From here on any
    // badge above zero switches the category at the next entry, but a tab already open doesn't
    // change by itself.
    lastInitialCategorySharedBadgeCount_ = 0;
    clearContentForInitialCategory();
}

void KZSharedViewController::userSignedOutFromCloud() {
    KZMediaShareParticipantViewController::clearShareParticipantsFromQueryDescriptor(descriptorOfCategory(KZSharedCategorySharedWithMe),
                                                                                     kShareStateWithUser);
    KZMediaShareParticipantViewController::clearShareParticipantsFromQueryDescriptor(descriptorOfCategory(KZSharedCategorySharedByMe),
                                                                                     kShareStateByUser);
    // One forced update follows after both filters are cleared, since the category number stays
    // the same.
    updateCurrentCategory(category_, true);
}

void KZSharedViewController::personFilterViewControllerDidChangeQueryDescriptor(const UIViewControllerPtr& filter,
                                                                                const KZMediaItemsQueryDescriptorPtr&) {
    // The descriptor passed in isn't needed, because the filter changed the one the grid already
    // holds. The update has to be forced, as the category is unchanged.
    updateCurrentCategory(category_, true);
    if (dismissPopoverBlock_) dismissPopoverBlock_(grid_->popoverView(), filter);
}

void KZSharedViewController::personFilterViewControllerDidCancel(const UIViewControllerPtr& filter) {
    // Closes the popover without reloading the grid.
    if (dismissPopoverBlock_) dismissPopoverBlock_(grid_->popoverView(), filter);
}

// ---- Phone screen ----

void KZSharedViewController_iPhone::viewDidLoad() {
    setTitle(NSLocalizedString("SH_SHARING"));
    std::weak_ptr<KZSharedViewController_iPhone> weak = std::dynamic_pointer_cast<KZSharedViewController_iPhone>(shared_from_this());
    // Both blocks are in place before the base class loads. They hold the screen weakly, since the
    // screen keeps the logic and the logic keeps the blocks, and a strong reference would close a
    // circle.
    sharedViewController_->setPresentPopoverBlock([weak](const UIViewPtr& view, const UIViewControllerPtr& content) {
        auto self = weak.lock();
        if (!self || !view) return;
        CGRect rect = view->bounds();
        // The popover points at the selected segment and not at the whole control. The index is
        // tested before the cast, because a negative one for no selection would turn into a huge
        // unsigned number.
        if (auto control = std::dynamic_pointer_cast<KZSegmentedControl>(view); control && control->selectedSegmentIndex() >= 0)
            rect = control->frameForSegmentIndex(static_cast<std::size_t>(control->selectedSegmentIndex()));
        presentPopoverWithViewController(self, content, rect, view, true);
    });
    sharedViewController_->setDismissPopoverBlock([weak](const UIViewPtr&, const UIViewControllerPtr& content) {
        // The phone finds the popover by its content, so the anchor view is ignored.
        if (auto self = weak.lock()) removePopoverContainingViewController(self, content, true);
    });
    KZSharedScreen::viewDidLoad();
}

void KZSharedViewController_iPhone::viewDidUnload() {
    // Belongs to the bar that goes with the view. The setters below check for null and do nothing
    // until a new bar is built.
    filterSegmentedControl = nullptr;
    KZSharedScreen::viewDidUnload();
}

void KZSharedViewController_iPhone::viewDidAppear(bool animated) {
    KZSharedScreen::viewDidAppear(animated);
    std::weak_ptr<KZSharedViewController_iPhone> weak = std::dynamic_pointer_cast<KZSharedViewController_iPhone>(shared_from_this());
    // On the first appearance the title button is pressed for the user. The weak pointer covers
    // the case that the screen has gone before the block runs.
    sharedViewController_->ifViewFirstAppeared([weak] {
        if (auto self = weak.lock()) self->titleBtnPressed(self->titleBtn);
    });
}

UIViewPtr KZSharedViewController_iPhone::bottomBarContentView() {
    // The layout has to be registered before it is looked up by name. Creating it also sets
    // filterSegmentedControl through the owner, which is why the delegate can be attached right
    // after.
    KZRegisterSharedLayouts();
    auto objects = UINib::nibWithName(KZSharedBottomBarViewLayoutName)->instantiateWithOwner(shared_from_this());
    UIViewPtr bar = objects.empty() ? nullptr : std::dynamic_pointer_cast<UIView>(objects.front());
    if (filterSegmentedControl)
        filterSegmentedControl->setDelegate(std::dynamic_pointer_cast<KZSharedViewController_iPhone>(shared_from_this()));
    return bar;
}

void KZSharedViewController_iPhone::segmentedControlDidSelectSegmentAtIndex(KZSegmentedControl& control, long) {
    auto sender = std::dynamic_pointer_cast<UIView>(control.shared_from_this());
    // Goes by the control's own selection and ignores the index argument. The control is passed on
    // as the sender, so that a filter opened by the second tap can be anchored to it.
    switch (control.selectedSegmentIndex()) {
        case 0: sharedViewController_->showSharedByMeContent(sender); break;
        case 1: sharedViewController_->showSharedByContent(sender); break;
        default: break;
    }
}

void KZSharedViewController_iPhone::setSelectedStateForCategory(int category) {
    if (filterSegmentedControl) filterSegmentedControl->setSelectedSegmentIndex(category);
}

void KZSharedViewController_iPhone::setTitleForSharedCategory(const std::string& title, int category) {
    // The lower bound is tested before the cast to an unsigned type. A category without a segment
    // is ignored.
    if (filterSegmentedControl && category >= 0 && static_cast<std::size_t>(category) < filterSegmentedControl->numberOfSegments())
        filterSegmentedControl->setTitle(title, static_cast<std::size_t>(category));
}

void KZSharedViewController_iPhone::updateUIForSelectedDeviceTypeChange() {
    KZSharedScreen::updateUIForSelectedDeviceTypeChange();
    updateTitleBtnWithTitleChange();
}

void KZSharedViewController_iPhone::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(
    KZMediaItemsDisplayOptionsViewController& screen, const KZMediaItemsQueryDescriptorPtr& descriptor) {
    KZSharedScreen::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(screen, descriptor);
    // The base class handles the new sort first, then the options popover is closed and its button
    // released.
    removePopoverContainingViewController(self(), std::dynamic_pointer_cast<UIViewController>(screen.shared_from_this()), true);
    if (actionBtn) actionBtn->setSelected(false);
}

// ---- Tablet screen ----

void KZSharedViewController_iPad::viewDidLoad() {
    std::weak_ptr<KZSharedViewController_iPad> weak = std::dynamic_pointer_cast<KZSharedViewController_iPad>(shared_from_this());
    sharedViewController_->setPresentPopoverBlock([weak](const UIViewPtr& view, const UIViewControllerPtr& content) {
        if (auto self = weak.lock()) self->presentPopoverFromView(view, content);
    });
    sharedViewController_->setDismissPopoverBlock([weak](const UIViewPtr&, const UIViewControllerPtr&) {
        // The tablet screen closes whatever popover it shows, so neither argument is needed.
        if (auto self = weak.lock()) self->dismissPopover();
    });
    KZSharedScreen::viewDidLoad();
}

void KZSharedViewController_iPad::viewDidUnload() {
    // These views belong to the unloaded top bar. With them gone, repositionButtonBarView returns
    // early.
    sharedByButton = sharedByMeButton = nullptr;
    buttonBarContainerView = buttonBarView = nullptr;
    sharedButtonsDividerImageView = nullptr;
    KZSharedScreen::viewDidUnload();
}

void KZSharedViewController_iPad::viewDidAppear(bool animated) {
    KZSharedScreen::viewDidAppear(animated);
    // The tablet has nothing to do on the first appearance, but it goes through the same
    // once-token as the phone.
    sharedViewController_->ifViewFirstAppeared(nullptr);
}

UIViewPtr KZSharedViewController_iPad::topBarContentView() {
    KZRegisterSharedLayouts();
    auto objects = UINib::nibWithName(KZTopBarSharedViewLayoutName)->instantiateWithOwner(shared_from_this());
    UIViewPtr bar = objects.empty() ? nullptr : std::dynamic_pointer_cast<UIView>(objects.front());
    // Measured on the fresh layout, before longer titles can widen the buttons, so these widths
    // serve as the lower limits in repositionButtonBarView.
    if (sharedByButton) minimumSharedByButtonWidth = sharedByButton->frame().size.width;
    if (sharedByMeButton) minimumSharedByMeButtonWidth = sharedByMeButton->frame().size.width;
    return bar;
}

void KZSharedViewController_iPad::setSelectedStateForCategory(int category) {
    if (sharedByButton) sharedByButton->setSelected(category == KZSharedCategorySharedWithMe);
    if (sharedByMeButton) sharedByMeButton->setSelected(category == KZSharedCategorySharedByMe);
}

void KZSharedViewController_iPad::setTitleForSharedCategory(const std::string& title, int category) {
    // Changes the text only. The buttons keep their frames until repositionButtonBarView runs.
    if (category == KZSharedCategorySharedWithMe && sharedByButton) sharedByButton->setTitle(title, UIControlStateNormal);
    else if (category == KZSharedCategorySharedByMe && sharedByMeButton) sharedByMeButton->setTitle(title, UIControlStateNormal);
}

void KZSharedViewController_iPad::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    KZSharedScreen::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Runs after the base class and without an animation of its own, as UIKit calls this method
    // inside the rotation's animation.
    repositionButtonBarView(false);
}

void KZSharedViewController_iPad::updateUIForChomeCastViewHidden(bool hidden) {
    KZSharedScreen::updateUIForChomeCastViewHidden(hidden);
    // The container gets its new frame first, because the bar is centred and limited by the
    // container's width.
    updateContainerViewFrameForChomeCastViewHidden(buttonBarContainerView, hidden);
    repositionButtonBarView(false);
}

void KZSharedViewController_iPad::updateUIForSelectedDeviceTypeChange() {
    KZSharedScreen::updateUIForSelectedDeviceTypeChange();
    // The widths are measured from the titles, so the base class has to run first. While the
    // screen is being added to its parent the frames are set at once, and later changes are
    // animated.
    repositionButtonBarView(!isMovingToParentViewController());
}

void KZSharedViewController_iPad::repositionButtonBarView(bool animated) {
    if (!buttonBarView || !buttonBarContainerView || !sharedByButton || !sharedByMeButton) return;
    CGRect me = sharedByMeButton->frame(), by = sharedByButton->frame();
    // A width of 1e6 leaves the title practically unlimited, so this is the full width of the
    // text, but not less than the button had in the layout.
    const double meWidth = std::max(sharedByMeButton->sizeThatFits(CGSizeMake(1e6, me.size.height)).width, minimumSharedByMeButtonWidth);
    const double byWidth = std::max(sharedByButton->sizeThatFits(CGSizeMake(1e6, by.size.height)).width, minimumSharedByButtonWidth);
    CGRect bar = buttonBarView->frame();
    // The bar grows by the change of each button plus 5 points each. From buttons of 120 and a bar
    // of 240, a title of 180 gives 240 + 65 + 5 = 310. A second run starts at 185, 125 and 310 and
    // again ends at 310.
    bar.size.width += (meWidth - me.size.width + 5) + (byWidth - by.size.width + 5);
    const double available = buttonBarContainerView->bounds().size.width;
    // The bar never gets wider than its container, so long titles are cut and the origin becomes
    // 0.
    bar.size.width = std::min(bar.size.width, available);
    bar.origin.x = (available - bar.size.width) / 2;
    const double leftOver = bar.size.width - meWidth - byWidth;
    // One half is rounded down and the other up, so the two widths add up to the bar exactly. If
    // the bar above is limited to 305, 5 points are left over and the buttons become 182 and 123.
    // A negative remainder shrinks both in the same way.
    me.size.width = meWidth + std::floor(leftOver / 2);
    by.size.width = byWidth + std::ceil(leftOver / 2);
    by.origin.x = CGRectGetMaxX(me) - 1;
    CGRect divider = sharedButtonsDividerImageView ? sharedButtonsDividerImageView->frame() : CGRectZero;
    divider.origin.x = CGRectGetMaxX(me) - 1;

    // Copied to locals so that the block captures the views themselves, and not this screen
    // through its members. It then works on the same views even if the members are reset
    // meanwhile.
    auto barView = buttonBarView;
    auto meButton = sharedByMeButton, byButton = sharedByButton;
    auto dividerView = sharedButtonsDividerImageView;
    auto apply = [=] {
        barView->setFrame(bar);
        meButton->setFrame(me);
        byButton->setFrame(by);
        if (dividerView) dividerView->setFrame(divider);
    };
    if (animated) UIView::animateWithDuration(0.25, apply);
    else apply();
}

// ---- Layouts ----

namespace {

using namespace content_tab_layouts;

// The phone's bar under the top bar: the two-segment category control.
std::vector<NSObjectPtr> buildSharedBottomBar(const NSObjectPtr& owner, const ValueDictionary&) {
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 320, 40));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->setBackgroundColor(UIColor::colorWithWhite(0.22, 1));
    // The segment order has to match the category numbers, 0 for the user and 1 for everyone,
    // because indexes are passed on as categories. These first titles lack the marker until the
    // logic sets them.
    auto control = std::make_shared<KZSegmentedControl>(
        std::vector<std::string>{KZPersonFilterViewController::meFilterNameText(), KZPersonFilterViewController::everyoneFilterNameText()});
    control->setFrame(CGRectMake(8, 5, 304, 30));
    // The system size of segment titles, readable on the phone (the control's own default is smaller).
    control->setNormalFontSize(13);
    control->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    control->setSelectedSegmentIndex(0);
    bar->addSubview(control);
    // Hands the control to the screen as the nib's owner. With any other owner the bar is still
    // built, but nobody gets the control.
    if (auto screen = std::dynamic_pointer_cast<KZSharedViewController_iPhone>(owner)) screen->filterSegmentedControl = control;
    return {bar};
}

// The tablet's top bar: the grid's, with the two category buttons and their divider centred in the header.
std::vector<NSObjectPtr> buildSharedTopBar(const NSObjectPtr& owner, const ValueDictionary&) {
    auto screen = std::dynamic_pointer_cast<KZSharedViewController_iPad>(owner);
    UIViewPtr header;
    auto root = padTopBar(screen, &header);
    auto container = std::make_shared<UIView>(header->bounds());
    // The container follows the header's size while the bar inside it has no resizing mask, so
    // repositionButtonBarView has to centre the bar again whenever the width changes.
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    header->addSubview(container);
    constexpr double buttonWidth = 120, height = 36;
    // Centred in the header: with a width of 400 the bar of 240 starts at 80.
    auto bar = std::make_shared<UIView>(CGRectMake((container->bounds().size.width - 2 * buttonWidth) / 2,
                                                   (container->bounds().size.height - height) / 2, 2 * buttonWidth, height));
    container->addSubview(bar);
    auto byMe = barButton(CGRectMake(0, 0, buttonWidth, height), KZPersonFilterViewController::meFilterNameText());
    auto by = barButton(CGRectMake(buttonWidth, 0, buttonWidth, height), KZPersonFilterViewController::everyoneFilterNameText());
    auto divider = std::make_shared<UIImageView>(UIImage::imageNamed("divider-topbar-buttons"));
    // At x = 119 the divider covers the last point of the first button, and with a height of 36 -
    // 8 = 28 it leaves 4 points free above and below. It is added after the buttons, so it is
    // drawn over them.
    divider->setFrame(CGRectMake(buttonWidth - 1, 4, 1, height - 8));
    divider->setBackgroundColor(UIColor::colorWithWhite(0.45, 1));
    bar->addSubview(byMe);
    bar->addSubview(by);
    bar->addSubview(divider);
    // The bar is built with or without a tablet screen as owner, but the pointers and the tap
    // handlers need one.
    if (screen) {
        using Screen = KZSharedViewController_iPad;
        screen->sharedByMeButton = byMe;
        screen->sharedByButton = by;
        screen->sharedButtonsDividerImageView = divider;
        screen->buttonBarContainerView = container;
        screen->buttonBarView = bar;
        wire<Screen>(byMe, screen, &Screen::touchedSharedByMeButton);
        wire<Screen>(by, screen, &Screen::touchedSharedByButton);
    }
    return {root};
}

}  // namespace

void KZRegisterSharedLayouts() {
    static std::once_flag once;
    // Both bar builders call this each time, so registration has to happen once and hold up if
    // calls overlap.
    std::call_once(once, [] {
        UINib::registerNib(KZSharedBottomBarViewLayoutName, buildSharedBottomBar);
        UINib::registerNib(KZTopBarSharedViewLayoutName, buildSharedTopBar);
    });
}
