/*
 * Slides the content subview over the menu and keeps the search field's size in step with it.
 * contentSubviewState_ is the shared state: the reveal methods set it,
 * rectForContentSubviewForState turns a state into a frame, and moveContentSubview animates to
 * that frame. Buttons, swipes, tab changes and search bar callbacks lead to the reveal methods.
 * revealMenuFully widens the search field and resetSearchBar narrows it again, so the callbacks
 * that leave a search call resetSearchBar before they reveal another state.
 */
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_navigation_controller.h"

void KZHomeViewController_iPhone::viewDidLoad() {
    KZHomeViewController::viewDidLoad();
    // shared_from_this needs the controller to be owned by a shared_ptr already, so this setup
    // can't move into a constructor.
    auto self = std::static_pointer_cast<KZHomeViewController_iPhone>(shared_from_this());
    // The bar must exist before the next lines place and size it, and before the search controller
    // below is built around it.
    createPhoneSearchBar();
    if (searchBarContainerView) searchBarContainerView->addSubview(searchBar);
    resetSearchBar();
    if (contentSubview_) {
        // The shadow strip is 2 points wide and offset by -2, so it falls to the left of the
        // content, on the side where the menu is uncovered.
        KZAppearanceManager::sharedManager()->applyShadowOnView(contentSubview_, CGSizeMake(-2, 0),
                                                                CGRectMake(0, 0, 2, contentSubview_->frame().size.height),
                                                                UIColor::blackColor());
        // The controller holds the content subview, which holds the recognizers and their
        // closures. A strong capture here would close that ring and keep the controller alive.
        std::weak_ptr<KZHomeViewController_iPhone> weak = self;
        auto right = std::make_shared<UISwipeGestureRecognizer>();
        right->setDirection(UISwipeGestureRecognizerDirectionRight);
        right->addTarget(self, [weak](UIGestureRecognizer&) {
            if (auto home = weak.lock()) home->homeBtnPressed(nullptr);
        });
        auto left = std::make_shared<UISwipeGestureRecognizer>();
        left->setDirection(UISwipeGestureRecognizerDirectionLeft);
        left->addTarget(self, [weak](UIGestureRecognizer&) {
            if (auto home = weak.lock()) home->revealContentSubview();
        });
        contentSubview_->addGestureRecognizer(right);
        contentSubview_->addGestureRecognizer(left);
    }
    searchController = KZMediaSearchDisplayController::initWithSearchBar(searchBar, self);
    searchController->setMediaSearchDelegate(self);
    searchController->setAnimateShowingOfSearchResults(true);
    if (const auto& panel = accountSettingsViewController(); panel.setDelegate)
        panel.setDelegate(std::weak_ptr<KZHomeAccountSettingsViewControllerDelegate>(self));
    if (contentSubview_ && contentSubview_->superview()) contentSubview_->superview()->bringSubviewToFront(contentSubview_);
    // The state starts as StateNone, so on the first load this passes the early return in
    // revealContentSubview and sets the frame without animation.
    revealContentSubview();
    updateLocalStorageInfo();
}

void KZHomeViewController_iPhone::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    KZHomeViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (menuScrollView) menuScrollView->setContentOffset(CGPointZero);
    // StateNone has no place of its own: rectForContentSubviewForState would answer CGRectZero and
    // collapse the view, so a turn before the first reveal leaves the frame alone.
    if (!contentSubview_ || !contentSubview_->superview() || contentSubviewState_ == StateNone) return;
    // The content subview keeps the window's size and the place of its state along the turned width.
    CGRect frame = contentSubview_->frame();
    frame.size = contentSubview_->superview()->bounds().size;
    // The size has to be set first because rectForContentSubviewForState reads it from the view's
    // current frame. After a turn to a width of 480, the partly shown state then gives x = 480 -
    // 42 = 438; with the old width of 320 it would give 278.
    contentSubview_->setFrame(frame);
    contentSubview_->setFrame(rectForContentSubviewForState(contentSubviewState_));
}

void KZHomeViewController_iPhone::viewDidUnload() {
    contentSubview_ = nullptr;
    menuScrollView = nullptr;
    cameraBtn = nullptr;
    KZHomeViewController::viewDidUnload();
}

void KZHomeViewController_iPhone::createPhoneSearchBar() {
    // Every system this runs on offers search bar styles: the minimal one over the menu.
    searchBar = createSearchBar();
    searchBar->setSearchBarStyle(UISearchBarStyleMinimal);
}

// The size stays the same in the three shown states and just x changes. For a width of 320, x is 0
// with the content shown, 278 with the menu partly shown and 320 with it fully shown.
CGRect KZHomeViewController_iPhone::rectForContentSubviewForState(int state) const {
    if (!contentSubview_) return CGRectZero;
    const CGSize size = contentSubview_->frame().size;
    switch (state) {
        case StateContentShown: return CGRectMake(0, 0, size.width, size.height);
        case StateMenuPartlyShown: return CGRectMake(size.width - kContentStripWidth, 0, size.width, size.height);
        case StateMenuFullyShown: return CGRectMake(size.width, 0, size.width, size.height);
        default: return CGRectZero;
    }
}

// Animates to the frame of the given state but does not record it: callers set
// contentSubviewState_ themselves. Either function may be null. Without a content subview nothing
// runs, the completion included. The closures hold the view weakly, so an animation that outlasts
// it skips the frame change.
void KZHomeViewController_iPhone::moveContentSubview(int state, std::function<void()> alongside, std::function<void()> completion) {
    if (!contentSubview_) return;
    std::weak_ptr<UIView> weak = contentSubview_;
    const CGRect target = rectForContentSubviewForState(state);
    UIView::animateWithDuration(
        kMenuAnimationDuration,
        [weak, target, alongside] {
            if (auto view = weak.lock()) view->setFrame(target);
            if (alongside) alongside();
        },
        [weak, completion](bool) {
            if (auto view = weak.lock(); view && view->superview()) view->superview()->bringSubviewToFront(view);
            if (completion) completion();
        });
}

// A toggle between the content and the partly shown menu, also used by the right swipe. With the
// menu fully shown for a search it does nothing, so neither one disturbs the search layout.
void KZHomeViewController_iPhone::homeBtnPressed(const UIViewPtr&) {
    if (contentSubviewState_ == StateContentShown) revealMenuPartially();
    else if (contentSubviewState_ == StateMenuPartlyShown) revealContentSubview();
}

void KZHomeViewController_iPhone::revealMenuPartially() {
    contentSubviewState_ = StateMenuPartlyShown;
    moveContentSubview(StateMenuPartlyShown, nullptr, nullptr);
    // The tab content takes no touches while the menu is open.
    if (contentView) contentView->setUserInteractionEnabled(false);
}

// Runs whenever the search bar is about to take focus. The state is recorded even when a search is
// already active, but the slide and the widening are then skipped because the layout is in place.
void KZHomeViewController_iPhone::revealMenuFully() {
    contentSubviewState_ = StateMenuFullyShown;
    if (searchActive()) return;
    std::weak_ptr<KZHomeViewController_iPhone> weak = std::static_pointer_cast<KZHomeViewController_iPhone>(shared_from_this());
    moveContentSubview(
        StateMenuFullyShown,
        [weak] {
            auto home = weak.lock();
            if (!home || !home->searchBarContainerView) return;
            CGRect frame = home->searchBarContainerView->frame();
            // The strip is added to the current width, so resetSearchBar must run between two
            // widenings. In a window 320 wide the container goes from 278 to 320; a second pass
            // without the reset would make it 362.
            frame.size = CGSizeMake(frame.size.width + kContentStripWidth, kSearchBarHeight);
            home->searchBarContainerView->setFrame(frame);
            if (home->searchBar) home->searchBar->setFrame(CGRectMake(0, 0, frame.size.width, kSearchBarHeight));
            if (home->cameraBtn) home->cameraBtn->setHidden(true);
        },
        [weak] {
            // The cancel button waits for the end of the slide, when the bar has its full width.
            if (auto home = weak.lock(); home && home->searchBar) home->searchBar->setShowsCancelButton(true);
        });
}

// Returns at once when the content is already shown, so callers such as a tab change or a sign-in
// change can call it without checking the state.
void KZHomeViewController_iPhone::revealContentSubview() {
    if (contentSubviewState_ == StateContentShown) return;
    contentSubviewState_ = StateContentShown;
    if (!revealContentSubviewAnimated_) {
        // The first placing, at view load, is not animated.
        if (contentSubview_) contentSubview_->setFrame(rectForContentSubviewForState(StateContentShown));
        revealContentSubviewAnimated_ = true;
        return;
    }
    moveContentSubview(StateContentShown, nullptr, nullptr);
    // Gives back the touches that revealMenuPartially took from the tab content.
    if (contentView) contentView->setUserInteractionEnabled(true);
}

void KZHomeViewController_iPhone::resetSearchBar() {
    if (!searchBarContainerView) return;
    CGRect frame = searchBarContainerView->frame();
    // Measuring from the superview rather than from the container makes the result the same after
    // a widening: with a superview 320 wide it is 320 - 42 = 278, whether the container was 278 or
    // 320 before.
    const double width = searchBarContainerView->superview() ? searchBarContainerView->superview()->bounds().size.width : frame.size.width;
    frame.size = CGSizeMake(width - kContentStripWidth, kSearchBarHeight);
    searchBarContainerView->setFrame(frame);
    if (searchBar) {
        searchBar->setFrame(CGRectMake(0, 0, frame.size.width, kSearchBarHeight));
        searchBar->setShowsCancelButton(false);
    }
    if (cameraBtn) cameraBtn->setHidden(false);
}

void KZHomeViewController_iPhone::updateLocalStorageInfo() {
    // Without the label the free space is not asked for at all.
    if (!localAvailableStorageInfoLabel) return;
    const std::string free = KZStorageUIUtils::storageFormattedFromBytes(KZDeviceStorageManager::remainingFileSystemSpaceInBytes());
    localAvailableStorageInfoLabel->setText(
        KZLocalizedFormat("HVC_LOCAL_AVAILABLE_STORAGE", {Value(KZDeviceUIUtils::deviceModelName(false)), Value(free)}));
}

void KZHomeViewController_iPhone::settingsBtnPressed(const UIViewPtr&) {
    // The first pair of parentheses fetches the service's callable and the second runs it to get
    // the screen. A null screen means that nothing is presented.
    auto settings = KZBrowsingServices::settingsViewController()();
    if (!settings) return;
    presentViewController(UINavigationController::initWithRootViewController(settings), true);
}

void KZHomeViewController_iPhone::updateContentViewController(const UIViewControllerPtr& screen) {
    // The new screen is put in place before the content slides back, so the slide uncovers the
    // chosen tab and not the one before it.
    KZHomeViewController::updateContentViewController(screen);
    revealContentSubview();
}

void KZHomeViewController_iPhone::updateUIForUserCloudSigninStateChange() {
    KZHomeViewController::updateUIForUserCloudSigninStateChange();
    revealContentSubview();
}

void KZHomeViewController_iPhone::updateUIForCameraComplete() {
    KZHomeViewController::updateUIForCameraComplete();
    revealContentSubview();
}

bool KZHomeViewController_iPhone::searchBarShouldBeginEditing(UISearchBar&) {
    revealMenuFully();
    // True lets the editing begin; the slide started above runs alongside it.
    return true;
}

void KZHomeViewController_iPhone::searchBarTextDidEndEditing(UISearchBar&) {
    // Editing can end while the search goes on, for example when the keyboard goes away over the
    // results. The full-width layout then has to stay.
    if (searchActive()) return;
    resetSearchBar();
    revealMenuPartially();
}

void KZHomeViewController_iPhone::searchBarCancelButtonClicked(UISearchBar&) {
    // Cancel ends the search: its text and results do not stay for the next time the menu opens.
    if (searchBar) searchBar->setText("");
    // The search is made inactive before the layout goes back, so searchActive() no longer holds
    // the search layout in place.
    if (searchController) searchController->setActive(false, true);
    resetSearchBar();
    revealMenuPartially();
}

void KZHomeViewController_iPhone::mediaSearchDisplayControllerDidFinishSearchWithMediaItem(KZMediaSearchDisplayController& controller,
                                                                                          const KZMediaItemPtr& item) {
    KZHomeViewController::mediaSearchDisplayControllerDidFinishSearchWithMediaItem(controller, item);
    // Picking a result goes straight to the content, not to the partly shown menu as cancelling
    // does. The search field is still narrowed here so that the menu is ready for its next
    // opening.
    resetSearchBar();
    revealContentSubview();
}
