/*
 * Runs the home screen: a tab id leads to a cached or newly made screen, which takes the current
 * one's place as child controller before the button highlight and the delegate follow. Options of
 * a switch travel in options_, since the tab methods take only a sender. A camera recording passes
 * from the picker to the camera roll and raises the detector's count; the detector's report of new
 * items opens a sheet whose end can lead back to Recent. Callbacks that may outlive the container
 * hold it weakly and do nothing once it is gone.
 */
#include "app/UI/ViewController/KZHomeViewController.h"

#include "app/Categories/UIViewController+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZCameraRollUIUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZFoundNewMediaItemsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"

KZHomeViewController::KZHomeViewController(std::string nibName) : KZViewController(std::move(nibName)) { commonInit(); }

// The observers are registered under the raw this pointer, so they must go before the object does.
// The false branch avoids self(), which cannot work during destruction because no shared owner is
// left.
KZHomeViewController::~KZHomeViewController() { observeNotifications(false); }

void KZHomeViewController::commonInit() { detector_ = KZNewCameraRollMediaItemDetector::init(); }

// Works only while a shared_ptr owns the container; in the constructor or destructor
// shared_from_this() throws std::bad_weak_ptr.
std::shared_ptr<KZHomeViewController> KZHomeViewController::self() {
    return std::dynamic_pointer_cast<KZHomeViewController>(shared_from_this());
}

std::shared_ptr<KZHomeViewController> KZHomeViewController::sharedHomeViewController() {
    // The application window is the one whose root is the container (banners have windows of their own).
    for (const auto& window : UIApplication::sharedApplication()->windows())
        if (auto home = std::dynamic_pointer_cast<KZHomeViewController>(window->rootViewController())) return home;
    // Reached when no window has a container as its root, so callers have to test for null.
    return nullptr;
}

void KZHomeViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    // The detector reports to the container once the container is owned (not possible in the constructor).
    detector_->setDelegate(std::weak_ptr<KZNewCameraRollMediaItemDetectorDelegate>(self()));
    contentViewControllers_.clear();
    loadAccountSettingsViewController();
    // The observers added next react to later changes only; the sign-in state of this moment is
    // applied here.
    updateContentViewBadges();
    observeNotifications(true);
}

void KZHomeViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    // Recent is opened on the first appearance only. When the container reappears, for example
    // after a full-screen modal closes, the tab already chosen stays. If no screen could be made,
    // the next appearance tries again.
    if (!currentContentViewController_) showRecentContent(recentContentViewControllerButton);
    KZEventTracker::showRatingFlowFromViewControllerIfConditionsAreMet(self());
}

void KZHomeViewController::viewDidUnload() {
    // Dropping these shared pointers lets the views of the unloaded layout be freed. Code that
    // uses contentView, accountSettingsContainer or the Shared button tests for null because of
    // this.
    recentContentViewControllerButton = webVideosContentViewControllerButton = videosContentViewControllerButton =
        collectionsContentViewControllerButton = sharedContentViewControllerButton = cameraButton = nullptr;
    contentView = accountSettingsContainer = topBarView = topBarContentView = menuView = searchButton = homeButton = nullptr;
    contentBackgroundImageView = nullptr;
    KZViewController::viewDidUnload();
}

// Can be called repeatedly in either direction: observing_ keeps a second view load from adding a
// second set of observers, which would handle each change twice.
void KZHomeViewController::observeNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (!observe) {
        if (observing_) center.removeObserver(this);
        observing_ = false;
        return;
    }
    if (observing_) return;
    observing_ = true;
    // A strong pointer in the handlers would let the notification center keep the container alive,
    // and the destructor that removes the observers would never run.
    std::weak_ptr<KZHomeViewController> weak = self();
    auto signInChanged = [weak](const NSNotification&) {
        if (auto home = weak.lock()) home->updateUIForUserCloudSigninStateChange();
    };
    center.addObserver(this, KZCloudDeviceUserSignedInToCloudNotification, Value(), signInChanged);
    center.addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification, Value(), signInChanged);
    // The device is looked up once, at registration, and passed as the object so that only its own
    // state changes arrive. Without a cloud device at that time, no state observer is added.
    if (auto cloud = KZDeviceManager::deviceManager()->cloudDevice())
        center.addObserver(this, KZDeviceStateDidChangeNotification, Value(std::static_pointer_cast<NSObject>(cloud)),
                           [weak](const NSNotification&) {
                               if (auto home = weak.lock()) home->updateUIForCloudDeviceStateChange();
                           });
    center.addObserver(this, NSCurrentLocaleDidChangeNotification, Value(), [weak](const NSNotification&) {
        if (auto home = weak.lock()) home->currentLocaleDidChangeNotification();
    });
}

// ---- Tabs ----

UIViewControllerPtr KZHomeViewController::contentViewControllerFromNib(const std::string& tabId) const {
    // The class is found by its registered name, the tab id plus a suffix: "KZVideoViewController"
    // becomes "KZVideoViewController_iPad" on a pad and "KZVideoViewController_iPhone" on any
    // other idiom. An object that is no view controller gives null.
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    return std::dynamic_pointer_cast<UIViewController>(NSClassRegistry::createInstance(tabId + (pad ? "_iPad" : "_iPhone")));
}

UIViewControllerPtr KZHomeViewController::cachedContentViewController(const std::string& tabId) const {
    auto found = contentViewControllers_.find(tabId);
    return found == contentViewControllers_.end() ? nullptr : found->second;
}

// Null when no tab is shown, and also when the shown screen does not derive from
// KZHomeContentViewController, which the tab cache permits.
KZHomeContentViewControllerPtr KZHomeViewController::currentHomeContentViewController() const {
    return std::dynamic_pointer_cast<KZHomeContentViewController>(currentContentViewController_);
}

void KZHomeViewController::showContentViewController(const std::string& tabId, const UIViewPtr& linkedView) {
    auto screen = cachedContentViewController(tabId);
    if (!screen) {
        screen = contentViewControllerFromNib(tabId);
        // An id without a screen changes nothing: the current tab and its highlighted button stay,
        // no null entry enters the cache, and the delegate is not called.
        if (!screen) return;
        contentViewControllers_[tabId] = screen;
    }
    updateContentViewController(screen);
    updateLinkedView(linkedView);
    // Comes last, so the listener already finds the new screen in currentContentViewController().
    if (auto listener = delegate()) listener->homeViewControllerDidSelectViewController(*this, screen);
}

void KZHomeViewController::updateLinkedView(const UIViewPtr& linkedView) {
    auto button = std::dynamic_pointer_cast<UIButton>(linkedView);
    // Without a button, as for the media picker tab, the previous highlight stays.
    if (!button) return;
    // Deselecting comes before selecting: when the same button is tapped again, the reverse order
    // would leave it unselected.
    if (auto current = currentContentViewControllerButton()) current->setSelected(false);
    button->setSelected(true);
    currentButton_ = button;
}

void KZHomeViewController::updateContentViewController(const UIViewControllerPtr& screen) {
    if (!screen) return;
    // Choosing the shown tab again does not detach and reattach it. Options are passed on only if
    // there are some, so a plain tap on its button keeps those the screen already has.
    if (screen == currentContentViewController_) {
        if (options_)
            if (auto content = currentHomeContentViewController()) content->setOptions(options_);
        return;
    }
    auto previous = currentHomeContentViewController();
    // Read before currentContentViewController_ is replaced, or the new screen would be asked for
    // its own mode. Leaving Videos in List mode for Recent opens Recent in List mode; without a
    // previous content screen the mode is Grid.
    const KZContentViewMode mode = previous ? previous->contentViewMode() : KZContentViewModeGrid;
    if (currentContentViewController_) {
        // Containment expects this order: announce the move to no parent, take the view out, then
        // leave the parent. The new screen goes the opposite way, ending with
        // didMoveToParentViewController.
        currentContentViewController_->willMoveToParentViewController(nullptr);
        currentContentViewController_->view()->removeFromSuperview();
        currentContentViewController_->removeFromParentViewController();
    }
    currentContentViewController_ = screen;
    if (auto content = currentHomeContentViewController()) {
        // Unlike the case of the same tab, empty options are passed too, so a cached screen loses
        // those of its earlier showing.
        content->setOptions(options_);
        content->setContentViewMode(mode);
    }
    // Has to precede the first use of screen->view(): loading the view runs viewDidLoad, where a
    // content screen finds its container through parentViewController().
    addChildViewController(screen);
    if (contentView) {
        screen->view()->setFrame(contentView->bounds());
        contentView->addSubview(screen->view());
    }
    screen->didMoveToParentViewController(this);
}

void KZHomeViewController::toggleContentViewController(const std::string& tabId, const std::optional<ValueDictionary>& options) {
    // Kept in the field for the length of this call, so that updateContentViewController can read
    // it beneath the tab methods. The reset at the end keeps a later button tap from repeating
    // these options. An unknown id matches no branch and shows nothing.
    options_ = options;
    if (tabId == kContentViewControllerId_Recent) showRecentContent(recentContentViewControllerButton);
    else if (tabId == kContentViewControllerId_WebVideos) showWebVideosContent(webVideosContentViewControllerButton);
    else if (tabId == kContentViewControllerId_Videos) showVideoContent(videosContentViewControllerButton);
    else if (tabId == kContentViewControllerId_Collections) showCollectionsContent(collectionsContentViewControllerButton);
    else if (tabId == kContentViewControllerId_Shared) showSharedContent(sharedContentViewControllerButton);
    else if (tabId == kContentViewControllerId_MediaPicker) showContentViewController(tabId, nullptr);
    options_.reset();
}

void KZHomeViewController::performActionForContentViewController(const std::string& action, const std::string& tabId,
                                                                 const std::optional<ValueDictionary>& options) {
    // Reaches a tab that has been made, whether or not it is the one shown; for a tab not yet made
    // the action is dropped.
    if (auto content = std::dynamic_pointer_cast<KZHomeContentViewController>(cachedContentViewController(tabId)))
        content->performAction(action, options);
}

NSObjectPtr KZHomeViewController::badgeControllerForContentViewController(const std::string& tabId) const {
    return tabId == kContentViewControllerId_Shared ? sharedBadge_.badgeController : nullptr;
}

void KZHomeViewController::switchToRecentView() {
    // Goes through toggleContentViewController rather than showRecentContent so that the filter
    // reaches the tab, even when Recent is already on screen.
    toggleContentViewController(kContentViewControllerId_Recent,
                                ValueDictionary{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_Recent)}});
}

void KZHomeViewController::updateContentViewBadges() {
    if (KZDeviceUIUtils::isUserSignedInToCloud()) {
        // An existing badge is kept, so repeated sign-in notifications do not stack a second one
        // on the button.
        if (sharedBadge_.view || !sharedContentViewControllerButton) return;
        sharedBadge_ = KZBrowsingServices::makeSharedBadge()(sharedContentViewControllerButton);
        if (sharedBadge_.view) sharedContentViewControllerButton->addSubview(sharedBadge_.view);
        return;
    }
    if (sharedBadge_.view) sharedBadge_.view->removeFromSuperview();
    // Clears the badge controller along with the view; the next sign-in then passes the test above
    // and makes a new pair.
    sharedBadge_ = {};
}

void KZHomeViewController::loadAccountSettingsViewController() {
    // The first call gets the factory, the second runs it. The panel's controller and its
    // callbacks may each be empty and are tested separately where they are used.
    accountPanel_ = KZBrowsingServices::homeAccountSettingsViewController()();
    if (!accountPanel_.viewController) return;
    addChildViewController(accountPanel_.viewController);
    if (accountSettingsContainer) {
        accountPanel_.viewController->view()->setFrame(accountSettingsContainer->bounds());
        accountSettingsContainer->addSubview(accountPanel_.viewController->view());
    }
    accountPanel_.viewController->didMoveToParentViewController(this);
}

void KZHomeViewController::showCloudAuthenticationView() {
    if (accountPanel_.showCloudViewController) accountPanel_.showCloudViewController();
}

void KZHomeViewController::currentLocaleDidChangeNotification() {
    // Only the tab on screen is told to refresh; other cached tabs get no action here.
    if (auto content = currentHomeContentViewController()) content->performAction(kContentViewControllerAction_RefreshContent, std::nullopt);
    if (accountPanel_.updateUIForSignedInView) accountPanel_.updateUIForSignedInView();
}

// ---- Search ----

UISearchBarPtr KZHomeViewController::createSearchBar() {
    auto bar = std::make_shared<UISearchBar>();
    bar->setPlaceholder(NSLocalizedString("SH_SEARCH"));
    bar->setDelegate(std::weak_ptr<UISearchBarDelegate>(self()));
    // Automatic capitals and corrections would change the typed query before it is searched.
    bar->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    bar->setAutocorrectionType(UITextAutocorrectionTypeNo);
    bar->setSpellCheckingType(UITextSpellCheckingTypeNo);
    return bar;
}

void KZHomeViewController::mediaSearchDisplayControllerDidFinishSearchWithMediaItem(KZMediaSearchDisplayController& controller,
                                                                                   const KZMediaItemPtr& item) {
    // Search is closed before the item is tested, so it ends even when no item was chosen.
    controller.setActive(false, false);
    if (!item) return;
    // The sheet's completion closes the navigation controller that holds it, made after the sheet.
    auto holder = std::make_shared<std::weak_ptr<UINavigationController>>();
    // The closure holds the navigation controller weakly because that controller owns the details
    // screen; a strong pointer kept by the details screen would form a cycle and neither would be
    // freed.
    auto details = KZBrowsingServices::mediaDetailsViewController()(item, [holder] {
        if (auto shown = holder->lock()) shown->dismissViewControllerAnimated(true);
    });
    if (!details) return;
    auto navigation = UINavigationController::initWithRootViewController(details);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    *holder = navigation;
    presentViewController(navigation, true);
}

// ---- Camera ----

void KZHomeViewController::showCameraViewController() {
    auto picker = KZCameraRollUIUtils::cameraViewControllerWithDelegate(std::weak_ptr<UIImagePickerControllerDelegate>(self()));
    if (!picker) return;
    // The flag is read before beginInAppRecording() runs on the next line, so the first opening is
    // animated and one during a running recording is not. Presenting from the topmost controller
    // matters because UIKit does not let a controller that is already presenting present another.
    topPresentedViewController(self())->presentViewController(picker, !detector_->recordingInApp());
    detector_->beginInAppRecording();
}

void KZHomeViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const ValueDictionary& info) {
    std::weak_ptr<KZHomeViewController> weak = self();
    auto top = topPresentedViewController(self());
    // The work waits until the picker is dismissed. info is captured by value because the
    // reference need not outlive this callback.
    top->dismissViewControllerAnimated(true, [weak, info] {
        auto home = weak.lock();
        if (!home) return;
        KZCameraRollUIUtils::saveMediaWithInfoToCameraRoll(info, [weak](const std::string& path, const NSErrorPtr& error) {
            if (auto saved = weak.lock()) saved->videoDidFinishSavingWithError(path, error);
        });
        home->detector_->endInAppRecording();
    });
}

void KZHomeViewController::imagePickerControllerDidCancel(UIImagePickerController&) {
    std::weak_ptr<KZHomeViewController> weak = self();
    topPresentedViewController(self())->dismissViewControllerAnimated(true, [weak] {
        // Both ways out of the picker, this one and a finished recording, must end what
        // showCameraViewController began.
        if (auto home = weak.lock()) home->detector_->endInAppRecording();
    });
}

void KZHomeViewController::videoDidFinishSavingWithError(const std::string&, const NSErrorPtr& error) {
    // A failed save shows the alert and is not counted, and the camera hook below does not run.
    if (error) {
        KZCameraRollUIUtils::showRecordErrorAlert();
        return;
    }
    detector_->setInAppRecordedMediaItemCount(detector_->inAppRecordedMediaItemCount() + 1);
    updateUIForCameraComplete();
}

void KZHomeViewController::newCameraRollMediaItemDetectorDidDetectNewMediaItems(KZNewCameraRollMediaItemDetector&, unsigned count,
                                                                              bool recordedInApp) {
    auto presented = presentedViewController();
    // The sheet is presented inside a navigation controller, so that has to be unwrapped before
    // the type test can find it.
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented)) presented = navigation->visibleViewController();
    if (auto open = std::dynamic_pointer_cast<KZFoundNewMediaItemsViewController>(presented)) {
        // An open sheet takes the further items itself: if it was opened for 1 and 2 more are
        // reported, it gets a call with 2 and no second sheet is stacked.
        open->additionalNewMediaItemsFound(count);
        return;
    }
    auto sheet = KZFoundNewMediaItemsViewController::initWithNewMediaItemCount(count);
    sheet->setRecordedInApp(recordedInApp);
    std::weak_ptr<KZHomeViewController> weak = self();
    sheet->setCompletion([weak, recordedInApp](const NSObjectPtr&, bool finished) {
        auto home = weak.lock();
        // With finished true and recordedInApp false the current tab stays; the other three
        // combinations go to Recent. A cancelled sheet after an in-app recording therefore ends
        // there too.
        if (home && (!finished || recordedInApp)) home->switchToRecentView();
    });
    auto navigation = UINavigationController::initWithRootViewController(sheet);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    topPresentedViewController(self())->presentViewController(navigation, true);
}
