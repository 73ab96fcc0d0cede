#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_window.h"

// Decides what fills the main window and routes the app's own URLs to a player.
class KZUIFlowManager : public NSObject {
public:
    enum State { StateNone = 0, StateFirstRun = 1, StateMain = 2 };

    static std::shared_ptr<KZUIFlowManager> sharedInstance();

    // Takes the main window, fills it with the first-run or the main flow and shows a player for the
    // launch URL, if any.
    void loadInitialStoryboardInWindow(const UIWindowPtr& window, const NSURL& launchURL);
    // "kzcloud" and "kzweb" URLs go to a player; any other URL to the social-network manager.
    bool handleOpenURL(const NSURL& url);
    void showPlayerForURL(const NSURL& url);
    // True while a window lies over the main window.
    bool isAlternateFlowActive() const;

    const UIWindowPtr& mainWindow() const { return mainWindow_; }
    int state() const { return state_; }
    // The URL most recently handed to the player; the player screens take it from here once they exist.
    const NSURL& lastPlayerURL() const { return lastPlayerURL_; }

private:
    void loadFirstRunStoryboardAndUpdateWindowRootViewController();
    void loadMainStoryboardAndUpdateWindowRootViewController();

    mutable std::recursive_mutex mutex_;
    bool initialUISet_ = false;
    std::vector<UIWindowPtr> windows_;
    UIWindowPtr mainWindow_;
    int state_ = StateNone;
    NSURL lastPlayerURL_;
};
