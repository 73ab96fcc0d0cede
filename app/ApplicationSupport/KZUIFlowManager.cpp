#include "app/ApplicationSupport/KZUIFlowManager.h"

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UI/ViewController/KZSplashScreenViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_log.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_storyboard.h"

namespace {

std::mutex playerScreensMutex;
KZUIFlowManager::PlayerScreens& installedPlayerScreens() {
    static KZUIFlowManager::PlayerScreens screens;
    return screens;
}

KZUIFlowManager::PlayerScreens playerScreens() {
    std::lock_guard lock(playerScreensMutex);
    return installedPlayerScreens();
}

bool isTablet() {
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
}

UIStoryboardPtr storyboardNamed(const char* name) {
    auto storyboard = UIStoryboard::storyboardWithName(name);
    if (!storyboard) NSLog("ERROR: no layout named %s", name);
    return storyboard;
}

bool cloudAccountIsPending() {
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    auto user = cloud ? cloud->currentUser() : nullptr;
    return user && user->status() == KZUser::StatusPending;
}

}  // namespace

std::shared_ptr<KZUIFlowManager> KZUIFlowManager::sharedInstance() {
    static const auto* manager = new std::shared_ptr<KZUIFlowManager>(managerWithEnvironment({}));
    return *manager;
}

std::shared_ptr<KZUIFlowManager> KZUIFlowManager::managerWithEnvironment(Environment environment) {
    if (!environment.requestCameraRollLibrarySync) {
        environment.requestCameraRollLibrarySync = [] { KZAssetsLibraryImporter::sharedImporter()->requestLibrarySync(); };
    }
    return std::make_shared<KZUIFlowManager>(std::move(environment));
}

KZUIFlowManager::KZUIFlowManager(Environment environment) : environment_(std::move(environment)) {}

void KZUIFlowManager::installPlayerScreens(PlayerScreens screens) {
    std::lock_guard lock(playerScreensMutex);
    installedPlayerScreens() = std::move(screens);
}

void KZUIFlowManager::loadInitialStoryboardInWindow(const UIWindowPtr& window, const NSURL& launchURL) {
    std::lock_guard lock(mutex_);
    initialUISet_ = true;
    mainWindow_ = window;
    windows_ = {window};
    auto tracker = InstallAttributionTracker::sharedTracker();
    if (!KZApplicationSettings::sharedInstance()->firstRunSequencePassed()) {
        tracker->measureInstall();
        loadFirstRunStoryboardAndUpdateWindowRootViewController();
    } else {
        tracker->measureUpdate();
        loadMainStoryboardAndUpdateWindowRootViewController();
    }
    if (launchURL) showPlayerForURL(launchURL);
}

void KZUIFlowManager::loadFirstRunStoryboardAndUpdateWindowRootViewController() {
    std::lock_guard lock(mutex_);
    state_ = StateFirstRun;
    auto storyboard = storyboardNamed(isTablet() ? KZFirstRunStoryboardNameTablet : KZFirstRunStoryboardNamePhone);
    if (!storyboard || !mainWindow_) return;
    UIViewControllerPtr first = cloudAccountIsPending()
                                    ? storyboard->instantiateViewControllerWithIdentifier(KZPendingAccountViewControllerIdentifier)
                                    : storyboard->instantiateInitialViewController();
    mainWindow_->setRootViewController(std::make_shared<KZSplashScreenViewController>(first));
}

void KZUIFlowManager::loadMainStoryboardAndUpdateWindowRootViewController() {
    std::lock_guard lock(mutex_);
    if (state_ == StateMain) return;
    state_ = StateMain;
    auto storyboard = storyboardNamed(isTablet() ? KZMainStoryboardNameTablet : KZMainStoryboardNamePhone);
    if (storyboard && mainWindow_) mainWindow_->setRootViewController(storyboard->instantiateInitialViewController());
    environment_.requestCameraRollLibrarySync();
}

void KZUIFlowManager::loadMainStoryboardFromView(const UIViewPtr& view) {
    std::lock_guard lock(mutex_);
    std::weak_ptr<KZUIFlowManager> self = std::static_pointer_cast<KZUIFlowManager>(shared_from_this());
    UIView::animateWithDuration(
        0.5, [view] { view->setAlpha(0); },
        [self](bool) {
            if (auto manager = self.lock()) manager->loadMainStoryboardAndUpdateWindowRootViewController();
        });
}

bool KZUIFlowManager::handleOpenURL(const NSURL& url) {
    std::lock_guard lock(mutex_);
    const std::string scheme = url.scheme();
    if (scheme == "kzcloud" || scheme == "kzweb") {
        showPlayerForURL(url);
        return true;
    }
    return KZFacebookManager::sharedManager()->handleOpenURL(url);
}

void KZUIFlowManager::showPlayerForURL(const NSURL& url) {
    std::lock_guard lock(mutex_);
    const PlayerScreens screens = playerScreens();
    if (!screens.isPlayerViewControllerPresentedInWindow || !screens.dismissCurrentPresentedPlayerViewControllerInWindow ||
        !screens.showPlayerViewControllerForShareURL) {
        NSLog("ERROR: no player screens to show %s", url.absoluteString().c_str());
        return;
    }
    UIWindowPtr top = topWindow();
    if (top && screens.isPlayerViewControllerPresentedInWindow(top)) {
        screens.dismissCurrentPresentedPlayerViewControllerInWindow(top, false, nullptr);
        removePlayerWindow(top);
    }
    UIWindowPtr window = addPlayerWindow();
    std::weak_ptr<KZUIFlowManager> self = std::static_pointer_cast<KZUIFlowManager>(shared_from_this());
    std::weak_ptr<UIWindow> playerWindow = window;
    screens.showPlayerViewControllerForShareURL(url, window->rootViewController(), false, [self, playerWindow] {
        DispatchQueue::main()->async([self, playerWindow] {
            auto manager = self.lock();
            auto window = playerWindow.lock();
            if (manager && window) manager->removePlayerWindow(window);
        });
    });
}

void KZUIFlowManager::showPlayerIfPendingURLExists() {
    std::lock_guard lock(mutex_);
    if (!pendingURLToPlay_) return;
    NSURL url = pendingURLToPlay_;
    pendingURLToPlay_ = NSURL();
    showPlayerForURL(url);
}

bool KZUIFlowManager::isAlternateFlowActive() const {
    std::lock_guard lock(mutex_);
    if (!mainWindow_) return false;
    return windows_.back() != mainWindow_;
}

UIWindowPtr KZUIFlowManager::topWindow() const {
    std::lock_guard lock(mutex_);
    return windows_.empty() ? nullptr : windows_.back();
}

UIWindowPtr KZUIFlowManager::addPlayerWindow() {
    std::lock_guard lock(mutex_);
    if (auto top = topWindow()) top->endEditing(true);
    auto root = std::make_shared<UIViewController>();
    root->view()->setBackgroundColor(UIColor::clearColor());
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::clearColor());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    windows_.push_back(window);
    return window;
}

void KZUIFlowManager::removePlayerWindow(const UIWindowPtr& window) {
    std::lock_guard lock(mutex_);
    if (!window || window == mainWindow_) return;
    auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end()) return;
    windows_.erase(it);
    window->setHidden(true);
    if (auto top = topWindow()) top->makeKeyAndVisible();
}

UIWindowPtr KZUIFlowManager::mainWindow() const {
    std::lock_guard lock(mutex_);
    return mainWindow_;
}

int KZUIFlowManager::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

NSURL KZUIFlowManager::pendingURLToPlay() const {
    std::lock_guard lock(mutex_);
    return pendingURLToPlay_;
}

void KZUIFlowManager::setPendingURLToPlay(const NSURL& url) {
    std::lock_guard lock(mutex_);
    pendingURLToPlay_ = url;
}
