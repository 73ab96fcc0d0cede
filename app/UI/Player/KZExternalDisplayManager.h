#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

// Keeps the screens other than the main one black while playback must not show on them: one black
// window per covered screen. While covering is on, screens that connect are covered too.
class KZExternalDisplayManager {
public:
    KZExternalDisplayManager();
    // Uncovers every screen but the main one.
    ~KZExternalDisplayManager();
    KZExternalDisplayManager(const KZExternalDisplayManager&) = delete;
    KZExternalDisplayManager& operator=(const KZExternalDisplayManager&) = delete;

    void coverExternalDisplays();
    void uncoverExternalDisplays();
    void coverScreen(const std::shared_ptr<UIScreen>& screen);
    void uncoverScreen(const std::shared_ptr<UIScreen>& screen);
    void coverAllExternalScreens();
    void uncoverAllExternalScreens();
    // The black window on the screen; null when it is not covered.
    UIWindowPtr blankingWindowForScreen(const std::shared_ptr<UIScreen>& screen) const;

    bool shouldAcquireExternalDisplay() const { return shouldAcquireExternalDisplay_; }
    const std::vector<UIWindowPtr>& blankingWindows() const { return blankingWindows_; }

private:
    std::vector<UIWindowPtr> blankingWindows_;
    bool shouldAcquireExternalDisplay_ = false;
};
