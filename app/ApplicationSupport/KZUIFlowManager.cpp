#include "app/ApplicationSupport/KZUIFlowManager.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/services/install_attribution_tracker.h"

std::shared_ptr<KZUIFlowManager> KZUIFlowManager::sharedInstance() {
    static auto manager = std::make_shared<KZUIFlowManager>();
    return manager;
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
    state_ = StateFirstRun;
    mainWindow_->setRootViewController(std::make_shared<UIViewController>());
}

void KZUIFlowManager::loadMainStoryboardAndUpdateWindowRootViewController() {
    if (state_ == StateMain) return;
    state_ = StateMain;
    mainWindow_->setRootViewController(std::make_shared<UIViewController>());
}

bool KZUIFlowManager::handleOpenURL(const NSURL& url) {
    std::lock_guard lock(mutex_);
    if (url.scheme() == "kzcloud" || url.scheme() == "kzweb") {
        showPlayerForURL(url);
        return true;
    }
    return KZFacebookManager::sharedManager()->handleOpenURL(url);
}

void KZUIFlowManager::showPlayerForURL(const NSURL& url) {
    lastPlayerURL_ = url;
}

bool KZUIFlowManager::isAlternateFlowActive() const {
    std::lock_guard lock(mutex_);
    if (!mainWindow_) return false;
    return windows_.back() != mainWindow_;
}
