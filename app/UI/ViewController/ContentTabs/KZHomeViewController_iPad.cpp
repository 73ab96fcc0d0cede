#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPad.h"

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_keyboard.h"

namespace {
constexpr double kSearchBarWidth = 240, kSearchBarHeight = 44;
}

KZHomeViewController_iPad::~KZHomeViewController_iPad() {
    if (keyboardObserver_) NSNotificationCenter::defaultCenter().removeObserver(keyboardObserver_.get());
}

void KZHomeViewController_iPad::viewDidLoad() {
    KZHomeViewController::viewDidLoad();
    auto self = std::static_pointer_cast<KZHomeViewController_iPad>(shared_from_this());
    if (const auto& panel = accountSettingsViewController(); panel.setDelegate)
        panel.setDelegate(std::weak_ptr<KZHomeAccountSettingsViewControllerDelegate>(self));
}

void KZHomeViewController_iPad::viewDidUnload() {
    dimmedOverlayButton = nullptr;
    searchOverlayView_ = nullptr;
    KZHomeViewController::viewDidUnload();
}

void KZHomeViewController_iPad::showSearchOverlay(bool visible) {
    if (visible == isSearchOverlayVisible_) return;
    isSearchOverlayVisible_ = visible;
    auto self = std::static_pointer_cast<KZHomeViewController_iPad>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    if (visible) {
        removeSearchOverlayView();
        searchBar = createSearchBar();
        searchBar->setBounds(CGRectMake(0, 0, kSearchBarWidth, kSearchBarHeight));
        searchController = KZMediaSearchDisplayController::initWithSearchBar(searchBar, self);
        searchController->setMediaSearchDelegate(self);
        searchOverlayView_ = std::make_shared<KZSearchOverlayView>(view()->bounds());
        searchOverlayView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        searchOverlayView_->setDelegate(self);
        searchOverlayView_->setSearchBar(searchBar);
        searchOverlayView_->setAnchorView(searchButton);
        searchOverlayView_->setHiddenAnimated(true, false);
        view()->addSubview(searchOverlayView_);
        view()->bringSubviewToFront(searchOverlayView_);
        searchOverlayView_->setHiddenAnimated(false, true);
        if (!keyboardObserver_) {
            std::weak_ptr<KZHomeViewController_iPad> weak = self;
            keyboardObserver_ = center.addObserverForName(UIKeyboardWillHideNotification, Value(), nullptr, [weak](const NSNotification&) {
                if (auto home = weak.lock()) home->keyboardWillHide();
            });
        }
        return;
    }
    if (auto observer = std::exchange(keyboardObserver_, nullptr)) center.removeObserver(observer.get());
    if (searchController) searchController->setActive(false, true);
    if (!searchOverlayView_) return;
    std::weak_ptr<KZHomeViewController_iPad> weak = self;
    searchOverlayView_->setHiddenAnimated(true, true, [weak](bool) {
        if (auto home = weak.lock(); home && !home->isSearchOverlayVisible_) home->removeSearchOverlayView();
    });
}

void KZHomeViewController_iPad::removeSearchOverlayView() {
    if (!searchOverlayView_) return;
    searchOverlayView_->removeFromSuperview();
    searchOverlayView_->setSearchBar(nullptr);
    searchOverlayView_->setAnchorView(nullptr);
    searchOverlayView_ = nullptr;
    searchController = nullptr;
}

void KZHomeViewController_iPad::mediaSearchDisplayControllerDidEndSearch(KZMediaSearchDisplayController&) {
    if (!isRotating()) showSearchOverlay(false);
}

void KZHomeViewController_iPad::keyboardWillHide() {
    if (isRotating() || !searchBar || !searchBar->text().empty()) return;
    showSearchOverlay(false);
}

void KZHomeViewController_iPad::showAccountSettingsViewController(bool show) {
    if (show) KZHomeViewController::showAccountSettingsViewController(true);
    if (!accountSettingsContainer) return;
    const CGRect frame = accountSettingsContainer->frame();
    const double w = frame.size.width;
    if (show) {
        accountSettingsContainer->setHidden(false);
        accountSettingsContainer->setFrame(CGRectMake(-w, frame.origin.y, w, frame.size.height));
    }
    if (dimmedOverlayButton) dimmedOverlayButton->setHidden(false);
    std::weak_ptr<KZHomeViewController_iPad> weak = std::static_pointer_cast<KZHomeViewController_iPad>(shared_from_this());
    UIView::animateWithDuration(
        kPanelAnimationDuration, 0, UIViewAnimationOptionCurveEaseIn,
        [weak, show, frame, w] {
            auto home = weak.lock();
            if (!home) return;
            if (home->dimmedOverlayButton) home->dimmedOverlayButton->setAlpha(show ? kDimmedAlpha : 0);
            home->accountSettingsContainer->setFrame(CGRectMake(show ? 0 : -w, frame.origin.y, w, frame.size.height));
        },
        [weak, show](bool) {
            auto home = weak.lock();
            if (!home || show) return;
            home->KZHomeViewController::showAccountSettingsViewController(false);
        });
}

void KZHomeViewController_iPad::updateUIForUserCloudSigninStateChange() {
    KZHomeViewController::updateUIForUserCloudSigninStateChange();
    showAccountSettingsViewController(false);
}
