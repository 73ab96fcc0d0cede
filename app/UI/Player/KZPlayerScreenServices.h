#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/ChromeCast/KZChromeCastController.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

class KZMediaPlayerViewController;

// What the player screens need of neighbours: the cast controller and its receivers, the embedded web
// player, the tools menu and the share flow, pausing all transfers, the web-video history, the
// install-attribution tracker and host reachability. The app's launch installs the real ones
// (KZInstallPlayerScreens, KZInstallPlayerScreenCastServices, KZInstallPlayerScreenWebServices); each
// member's default behaves as a phone without any of them (no receivers, no web player, nothing to
// pause) for the player screens' own tests, which install what they watch through setShared. Main
// thread only.
struct KZPlayerScreenServices {
    // The cast receivers known to the cast controller's device manager.
    std::function<int()> castReceiverCount = [] { return 0; };
    // The receiver selected in the cast controller; none for local playback.
    std::function<NSObjectPtr()> selectedCastDevice = [] { return NSObjectPtr(); };
    std::function<std::string(const NSObjectPtr& device)> castDeviceFriendlyName = [](const NSObjectPtr&) {
        return std::string();
    };
    // Selects another receiver (none: casting stops); the cast controller posts its notifications.
    std::function<void(const NSObjectPtr& device)> selectCastDevice = [](const NSObjectPtr&) {};
    // Tells the cast controller the item to load on the receiver.
    std::function<void(const KZMediaItemPtr& item, int videoOrientation)> loadCastMediaItem = [](const KZMediaItemPtr&, int) {};
    // Whether the item can be cast; the handler gets nil or a cast error (codes -2, -3, -4).
    std::function<void(const KZMediaItemPtr& item, std::function<void(const NSErrorPtr& error)> handler)> isCastableMediaItem =
        [](const KZMediaItemPtr&, std::function<void(const NSErrorPtr&)> handler) { handler(nullptr); };

    // The embedded web player: whether it can play the item (may block), and the screen that plays it.
    std::function<bool(const KZMediaItemPtr& item)> webPlayerCanPlayMediaItem = [](const KZMediaItemPtr&) { return false; };
    std::function<std::shared_ptr<KZMediaPlayerViewController>(const KZMediaItemPtr& item)> makeWebPlayerViewController =
        [](const KZMediaItemPtr&) { return std::shared_ptr<KZMediaPlayerViewController>(); };

    // The item's action menu: whether it has actions to show, and showing it anchored at the tools button
    // with the actions the screen allows now; the menu reports the start of each action (its name) and its
    // end (and whether it was performed).
    std::function<bool(const KZMediaItemPtr& item)> toolsMenuHasActions = [](const KZMediaItemPtr&) { return false; };
    std::function<void(const KZMediaItemPtr& item, const UIViewPtr& anchor, const UIViewControllerPtr& screen,
                       const std::vector<std::string>& allowedActions, std::function<void(const std::string& action)> actionWillBegin,
                       std::function<void(const std::string& action, bool success)> actionEnded)>
        showToolsMenu = [](const KZMediaItemPtr&, const UIViewPtr&, const UIViewControllerPtr&, const std::vector<std::string>&,
                           std::function<void(const std::string&)>, std::function<void(const std::string&, bool)>) {};
    // Dismisses the menu shown from the tools button, if one shows.
    std::function<void()> dismissToolsMenu = [] {};
    // The share flow for an item, from the screen.
    std::function<void(const KZMediaItemPtr& item, const UIViewControllerPtr& screen)> shareMediaItem =
        [](const KZMediaItemPtr&, const UIViewControllerPtr&) {};
    // Pauses and resumes every transfer of the transfer manager.
    std::function<void()> pauseAllTransfers = [] {};
    std::function<void()> resumeAllTransfers = [] {};
    // Tells the web-video device that an item was played.
    std::function<void(const KZMediaItemPtr& item)> handleVideoPlayedFromWebIfNeeded = [](const KZMediaItemPtr&) {};
    // Reports a named action to the install-attribution tracker.
    std::function<void(const std::string& action)> reportInstallAttributionAction = [](const std::string&) {};
    // Whether the host can be reached (the platform's reachability of a host name).
    std::function<bool(const std::string& host)> isHostReachable = [](const std::string&) { return true; };

    static KZPlayerScreenServices& shared();
    // Replaces the shared services (a default-made value brings the defaults back).
    static void setShared(KZPlayerScreenServices services);
};

// Notifications the player screen follows, posted by the cast controller (object: the controller) and
// the transfer layer (object: the transfer).
inline constexpr const char* KZChromeCastSelectedDeviceKey = "selectedDevice";
inline constexpr const char* KZChromeCastOldStreamPositionKey = "oldStreamPosition";
inline constexpr const char* KZChromeCastErrorDomain = "KZChromeCast";
