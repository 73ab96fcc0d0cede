#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_window.h"

// Layouts the flow manager fills the main window from, by device idiom, and the first-run screen of an
// account that waits for approval.
inline const char* const KZFirstRunStoryboardNamePhone = "FirstRunIntro_iPhone";
inline const char* const KZFirstRunStoryboardNameTablet = "FirstRunIntro_iPad";
inline const char* const KZMainStoryboardNamePhone = "MainStoryboard_iPhone";
inline const char* const KZMainStoryboardNameTablet = "MainStoryboard_iPad";
inline const char* const KZPendingAccountViewControllerIdentifier = "KZPendingAccountViewController";

// Decides what fills the main window (the first-run or the main layout of the idiom) and shows a player
// for the app's own links in a window over everything else, so playback from a link never disturbs the
// screens underneath.
class KZUIFlowManager : public NSObject {
public:
    enum State { StateNone = 0, StateFirstRun = 1, StateMain = 2 };

    // What the flow manager needs of the player screens; they install it (installPlayerScreens).
    struct PlayerScreens {
        // Whether the topmost screen presented in the window is a player (or the shared-URL resolver).
        std::function<bool(const UIWindowPtr& window)> isPlayerViewControllerPresentedInWindow;
        // Finishes playback and dismisses that player; the completion may be empty.
        std::function<void(const UIWindowPtr& window, bool animated, std::function<void()> completion)>
            dismissCurrentPresentedPlayerViewControllerInWindow;
        // Shows the player of a link in the screen; `dismissed` runs once the player is dismissed.
        std::function<void(const NSURL& url, const UIViewControllerPtr& presenter, bool animated, std::function<void()> dismissed)>
            showPlayerViewControllerForShareURL;
    };
    // What else the flow manager works with; an empty member takes the app's own.
    struct Environment {
        // Asks the camera-roll importer for a library sync.
        std::function<void()> requestCameraRollLibrarySync;
    };

    static std::shared_ptr<KZUIFlowManager> sharedInstance();
    // A flow manager of its own (tests).
    static std::shared_ptr<KZUIFlowManager> managerWithEnvironment(Environment environment);
    explicit KZUIFlowManager(Environment environment);

    // Installs the player screens (empty members: none). Without them no player window is shown.
    static void installPlayerScreens(PlayerScreens screens);

    // Takes the main window, fills it with the first-run flow (reporting an install) or the main flow
    // (reporting an update), and shows a player for the launch URL, if any.
    void loadInitialStoryboardInWindow(const UIWindowPtr& window, const NSURL& launchURL);
    // The first-run layout's initial screen, or its pending-account screen for a pending cloud account,
    // presented by a splash screen that fills the main window.
    void loadFirstRunStoryboardAndUpdateWindowRootViewController();
    // Once only: the main layout's initial screen fills the main window and the camera roll is synced.
    void loadMainStoryboardAndUpdateWindowRootViewController();
    // Fades the view out over half a second, then loads the main layout (the first-run screens' end).
    void loadMainStoryboardFromView(const UIViewPtr& view);
    // "kzcloud" and "kzweb" links (case-sensitive) go to a player; any other URL to the social-network
    // manager, whose answer is returned.
    bool handleOpenURL(const NSURL& url);
    // Replaces a player window on top by a new one that plays the URL.
    void showPlayerForURL(const NSURL& url);
    void showPlayerIfPendingURLExists();

    // True while a player window lies over the main window.
    bool isAlternateFlowActive() const;
    UIWindowPtr topWindow() const;
    // A clear window over the whole screen with a clear screen as root, shown and put on top.
    UIWindowPtr addPlayerWindow();
    // Takes a player window off the stack and makes the window below key; the main window stays.
    void removePlayerWindow(const UIWindowPtr& window);

    UIWindowPtr mainWindow() const;
    int state() const;
    NSURL pendingURLToPlay() const;
    void setPendingURLToPlay(const NSURL& url);

private:
    const Environment environment_;
    mutable std::recursive_mutex mutex_;
    bool initialUISet_ = false;
    std::vector<UIWindowPtr> windows_;
    UIWindowPtr mainWindow_;
    int state_ = StateNone;
    NSURL pendingURLToPlay_;
};
