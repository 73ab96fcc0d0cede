#include "app/UI/Player/KZPlayerScreens.h"

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"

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

    // The resolver opens the item behind a link through the player screens.
    KZMediaPlayerSharedURLResolverViewController::Environment resolver;
    resolver.showPlayerViewControllerForMediaItem = [](const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr& presenter,
                                                       bool animated, std::function<void()> completion,
                                                       std::function<void()> dismissedCompletion,
                                                       std::function<bool()> onPlayerPresent) {
        KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(item, resume, presenter, animated, std::move(completion),
                                                                         std::move(dismissedCompletion), std::move(onPlayerPresent));
    };
    KZMediaPlayerSharedURLResolverViewController::installEnvironment(std::move(resolver));

    // The content grids play a tapped item in a player screen.
    KZBrowsingActionFlows::shared().showPlayerViewControllerForMediaItem = [](const KZMediaItemPtr& item, bool resume,
                                                                              const UIViewControllerPtr& presenter) {
        KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(item, resume, presenter);
    };
}
