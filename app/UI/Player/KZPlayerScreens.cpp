/*
 * Connects the player screens to the rest of the app by filling callback tables: one for the flow
 * manager, one for the shared-link resolver, plus single members of the browsing flows and of the
 * shared player services. Most callbacks only forward to a static method or a shared manager,
 * which they look up when called. The tools menu has state of its own: a delegate object sits in a
 * static slot from the moment its menu is shown until its action ends, and passes the menu's
 * reports on to the player screen.
 */
#include "app/UI/Player/KZPlayerScreens.h"

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/network/reachability.h"
#include "platform/services/install_attribution_tracker.h"

namespace {
constexpr int kToolsMenuEventTrackerTrigger = 8;
// Travels with each share under KZDeviceTrackingTriggerKey; the installation test pins this value.
constexpr int kPlayerShareTrigger = 4;

// Copies the player's list into the container type the popup menu takes. Only the check for
// available actions uses it; showing the menu takes the list passed by the screen.
KZMediaButtonPopupMenu::Actions playerAllowedActions() {
    const auto& actions = KZVideoPlayerViewController::allowedActions();
    return {actions.begin(), actions.end()};
}

// The player's tools menu: reports the start and the end of each action to the player screen and keeps
// the menu until its action has ended.
class PlayerToolsMenu : public KZMediaButtonPopupMenuDelegate {
public:
    using Began = std::function<void(const std::string&)>;
    using Ended = std::function<void(const std::string&, bool)>;

    // One menu is current at a time: the one in the slot is dismissed before the new one is built.
    // The callbacks are stored before the menu can report anything.
    static void show(const KZMediaItemPtr& item, const UIViewPtr& anchor, const UIViewControllerPtr& screen,
                     const KZMediaButtonPopupMenu::Actions& actions, Began began, Ended ended) {
        auto& current = shown();
        if (current && current->menu_) current->menu_->dismiss();
        auto tools = std::make_shared<PlayerToolsMenu>();
        tools->began_ = std::move(began);
        tools->ended_ = std::move(ended);
        tools->menu_ = KZMediaButtonPopupMenu::initWithMediaItem(item, anchor, screen, {}, actions);
        // Without a menu the new object dies here, so neither callback is ever called and nothing
        // is shown.
        if (!tools->menu_) return;
        tools->menu_->setDelegate(tools);
        tools->menu_->setEventTrackerTrigger(kToolsMenuEventTrackerTrigger);
        // Filled before show, so that an end reported while show is still running finds this
        // object in the slot and clears it. Filled afterwards, the slot would keep a menu that had
        // already ended.
        current = tools;
        tools->menu_->show();
    }

    // Takes the menu's sheet off the screen; an action already chosen goes on and reports its end.
    static void dismissShown() {
        // A copy of the pointer, not a reference to the slot: if dismissing makes the menu report
        // its end, the slot is emptied, and this copy keeps the object and its menu alive until
        // dismiss returns.
        auto current = shown();
        if (current && current->menu_) current->menu_->dismiss();
    }

    void mediaButtonPopupMenuWillPerformAction(KZMediaButtonPopupMenu&, const std::string& action) override {
        if (began_) began_(action);
    }
    // A performed action without a name is passed on as an empty string, still with success true.
    void mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu&, const std::optional<std::string>& action) override {
        end(action.value_or(""), true);
    }
    void mediaButtonPopupMenuDidCancelAction(KZMediaButtonPopupMenu&, const std::string& action) override { end(action, false); }

private:
    // The slot is the owner that keeps the delegate alive after show returns. It is empty until
    // the first menu is shown and again after the current one ends.
    static std::shared_ptr<PlayerToolsMenu>& shown() {
        static std::shared_ptr<PlayerToolsMenu> menu;
        return menu;
    }
    // The local copy keeps this object alive after the slot lets go of it, since ended_ is still
    // to be read. The slot is cleared only if it holds this object, so a late end from a replaced
    // menu leaves its successor in place. Clearing comes before the callback, so a menu opened
    // from within ended_ is not wiped out afterwards.
    void end(const std::string& action, bool success) {
        auto keep = shown();
        if (keep.get() == this) shown() = nullptr;
        if (ended_) ended_(action, success);
    }

    KZMediaButtonPopupMenuPtr menu_;
    Began began_;
    Ended ended_;
};
}  // namespace

// The flow manager and the resolver each get a complete new table, while the browsing flows and
// the player services are changed member by member. Members not assigned here, such as the cast
// ones, keep what they had.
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
    // A cloud link is resolved by the cloud device.
    resolver.resolveMediaItemForSharedURL = [](const KZDevicePtr& device, const NSURL& url,
                                               KZMediaPlayerSharedURLResolverViewController::ItemCompletion completion) {
        auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(device);
        if (!cloud) {
            // A device of another type is answered at once with neither item nor error, so the
            // caller's completion still runs.
            if (completion) completion(nullptr, nullptr);
            return;
        }
        cloud->resolveMediaItemForSharedURL(url, std::move(completion));
    };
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

    // The video player's tools button opens the item's action menu.
    auto& services = KZPlayerScreenServices::shared();
    // Builds a menu only to ask which actions it could present, then drops it. It is never shown,
    // which is why it gets no anchor and no screen.
    services.toolsMenuHasActions = [](const KZMediaItemPtr& item) {
        auto menu = KZMediaButtonPopupMenu::initWithMediaItem(item, nullptr, nullptr, {}, playerAllowedActions());
        return menu && !menu->presentableActions().empty();
    };
    services.showToolsMenu = [](const KZMediaItemPtr& item, const UIViewPtr& anchor, const UIViewControllerPtr& screen,
                                const std::vector<std::string>& actions, PlayerToolsMenu::Began began, PlayerToolsMenu::Ended ended) {
        PlayerToolsMenu::show(item, anchor, screen, {actions.begin(), actions.end()}, std::move(began), std::move(ended));
    };
    services.dismissToolsMenu = [] { PlayerToolsMenu::dismissShown(); };

    // The share button runs the share flow of the sharing screens (trigger 4: the player).
    services.shareMediaItem = [](const KZMediaItemPtr& item, const UIViewControllerPtr& screen) {
        // Read at the time of the tap, so a share flow set after this installation is the one that
        // runs. With no flow or no item the tap does nothing.
        const auto& share = KZBrowsingActionFlows::shared().performShareAction;
        if (!share || !item) return;
        const ValueDictionary tracking{{KZDeviceTrackingTriggerKey, Value(static_cast<std::int64_t>(kPlayerShareTrigger))},
                                       {KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(screen))}};
        share(KZMediaEntityActionSet::actionSetWithEntities({item}), nullptr, screen, tracking, nullptr);
    };
    // Streaming holds the transfer manager's transfers.
    services.pauseAllTransfers = [] { KZDeviceMediaTransferManager::sharedManager()->pause(); };
    services.resumeAllTransfers = [] { KZDeviceMediaTransferManager::sharedManager()->resume(); };
    services.reportInstallAttributionAction = [](const std::string& action) {
        InstallAttributionTracker::sharedTracker()->measureAction(action);
    };
    services.isHostReachable = [](const std::string& host) {
        // Any status but NotReachable counts, so a cellular link answers true just as Wi-Fi does.
        return Reachability::reachabilityWithHostName(host)->currentReachabilityStatus() != NotReachable;
    };
}
