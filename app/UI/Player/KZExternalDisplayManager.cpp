#include "app/UI/Player/KZExternalDisplayManager.h"

#include <algorithm>

#include "platform/foundation/ns_notification_center.h"

KZExternalDisplayManager::KZExternalDisplayManager() {
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, UIScreenDidConnectNotification, Value(), [this](const NSNotification& note) {
        if (shouldAcquireExternalDisplay_) coverScreen(note.object.asObjectOf<UIScreen>());
    });
    center.addObserver(this, UIScreenDidDisconnectNotification, Value(),
                       [this](const NSNotification& note) { uncoverScreen(note.object.asObjectOf<UIScreen>()); });
}

KZExternalDisplayManager::~KZExternalDisplayManager() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    uncoverAllExternalScreens();
}

void KZExternalDisplayManager::coverExternalDisplays() {
    shouldAcquireExternalDisplay_ = true;
    coverAllExternalScreens();
}

void KZExternalDisplayManager::uncoverExternalDisplays() {
    shouldAcquireExternalDisplay_ = false;
    uncoverAllExternalScreens();
}

UIWindowPtr KZExternalDisplayManager::blankingWindowForScreen(const std::shared_ptr<UIScreen>& screen) const {
    auto it = std::find_if(blankingWindows_.begin(), blankingWindows_.end(),
                           [&](const UIWindowPtr& window) { return window->screen() == screen; });
    return it == blankingWindows_.end() ? nullptr : *it;
}

void KZExternalDisplayManager::coverScreen(const std::shared_ptr<UIScreen>& screen) {
    auto window = blankingWindowForScreen(screen);
    if (!window) {
        window = std::make_shared<UIWindow>();
        window->setUserInteractionEnabled(false);
        window->setScreen(screen);
        window->setBackgroundColor(UIColor::blackColor());
        window->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        blankingWindows_.push_back(window);
    }
    window->setFrame(screen ? screen->bounds() : CGRectZero);
    // Shown, but the keyboard stays with the main screen's key window.
    window->setHidden(false);
}

void KZExternalDisplayManager::uncoverScreen(const std::shared_ptr<UIScreen>& screen) {
    auto window = blankingWindowForScreen(screen);
    if (!window) return;
    window->setHidden(true);
    std::erase(blankingWindows_, window);
}

void KZExternalDisplayManager::coverAllExternalScreens() {
    const auto main = UIScreen::mainScreen();
    for (const auto& screen : UIScreen::screens())
        if (screen != main) coverScreen(screen);
}

void KZExternalDisplayManager::uncoverAllExternalScreens() {
    const auto main = UIScreen::mainScreen();
    for (const auto& screen : UIScreen::screens())
        if (screen != main) uncoverScreen(screen);
}
