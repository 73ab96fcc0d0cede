#include "app/UI/Player/KZPlayerScreens.h"

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"

void KZInstallPlayerScreens() {
    KZUIFlowManager::PlayerScreens screens;
    screens.isPlayerViewControllerPresentedInWindow = [](const UIWindowPtr& window) {
        return KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(window);
    };
    screens.dismissCurrentPresentedPlayerViewControllerInWindow = [](const UIWindowPtr& window, bool animated,
                                                                     std::function<void()> completion) {
        KZMediaPlayerViewController::dismissCurrentPresentedPlayerViewControllerInWindow(window, animated, std::move(completion));
    };
    screens.showPlayerViewControllerForShareURL = [](const NSURL& url, const UIViewControllerPtr& presenter, bool animated,
                                                     std::function<void()> dismissed) {
        KZMediaPlayerViewController::showPlayerViewControllerForShareURL(url, presenter, animated, std::move(dismissed));
    };
    KZUIFlowManager::installPlayerScreens(std::move(screens));
}
