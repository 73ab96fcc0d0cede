#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/Categories/UIViewController+KZ.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"

// Stands in for the player screens the flow manager shows links with: a player screen presented, without
// animation, by the screen given, that remembers its link and, once dismissed, calls back.
class StandInPlayerViewController : public UIViewController {
public:
    NSURL url;
    std::function<void()> dismissed;

    // Dismisses the player as its own close button would, then calls back.
    void close() {
        auto callback = dismissed;
        dismissViewControllerAnimated(false, [callback] {
            if (callback) callback();
        });
    }
};

class PlayerScreensStandIn {
public:
    // The player presented in the window, if any.
    static std::shared_ptr<StandInPlayerViewController> playerInWindow(const UIWindowPtr& window) {
        auto root = window ? window->rootViewController() : nullptr;
        return std::dynamic_pointer_cast<StandInPlayerViewController>(root ? topPresentedViewController(root) : nullptr);
    }

    // The three operations, for KZUIFlowManager::installPlayerScreens.
    KZUIFlowManager::PlayerScreens screens() {
        KZUIFlowManager::PlayerScreens screens;
        screens.isPlayerViewControllerPresentedInWindow = [](const UIWindowPtr& window) { return playerInWindow(window) != nullptr; };
        screens.dismissCurrentPresentedPlayerViewControllerInWindow = [this](const UIWindowPtr& window, bool animated,
                                                                             std::function<void()> completion) {
            auto player = playerInWindow(window);
            if (!player) return;
            ++dismissals;
            auto callback = player->dismissed;
            player->dismissViewControllerAnimated(animated, [callback, completion] {
                if (callback) callback();
                if (completion) completion();
            });
        };
        screens.showPlayerViewControllerForShareURL = [this](const NSURL& url, const UIViewControllerPtr& presenter, bool animated,
                                                             std::function<void()> dismissed) {
            shownURLs.push_back(url);
            auto player = std::make_shared<StandInPlayerViewController>();
            player->url = url;
            player->dismissed = std::move(dismissed);
            presenter->presentViewController(player, animated);
        };
        return screens;
    }

    std::vector<NSURL> shownURLs;
    int dismissals = 0;
};
